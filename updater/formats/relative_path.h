#ifndef updater_formats_relative_path_h__
#define updater_formats_relative_path_h__

// Paths below a root directory, as the manifest and the archive's item names
// write them: relative, with "/" separators.

// True when the NUL-terminated `path` stays inside the directory it is taken
// relative to: not empty, not absolute, and without a ".." component. Used
// for every manifest path and every item name that becomes a file, so that
// an update never reaches outside the installation root.
bool IsSafeRelativePath(const char* path);

#endif  // updater_formats_relative_path_h__
