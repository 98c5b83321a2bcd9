#ifndef updater_progress_string_table_h__
#define updater_progress_string_table_h__

// The labels of the progress window, as the strings file "updater.ini"
// gives them (its reader is strings_file.h of the updater).

inline constexpr int kStringTableFieldSize = 200;

// The progress window's labels: each at most 199 bytes and a NUL, taken from
// the file unchanged (UTF-8 for the window). Plain data, copyable.
struct StringTable {
  char title[kStringTableFieldSize];
  char info[kStringTableFieldSize];
};

#endif  // updater_progress_string_table_h__
