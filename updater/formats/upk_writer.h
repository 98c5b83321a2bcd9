#ifndef updater_formats_upk_writer_h__
#define updater_formats_upk_writer_h__

// Writer of "UPK1" update archives (the reader is upk.h).
// Each item is compressed on its own with bzip2 at level 9. The archive is
// laid out as header, item data in entry order, then the index.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct UpkWriterEntry {
  std::string name;         // item name: relative, "/" separators
  std::string source_path;  // file whose bytes become the item
  uint32_t mode = 0644;     // permission bits stored in the item's flags
};

// True when `name` is a usable item name: no NUL, and a safe relative path
// (IsSafeRelativePath: not empty, not absolute, no ".." component), so that
// extracting it below a directory stays inside that directory.
bool UpkIsSafeItemName(const std::string& name);

// Hears, while the archive is written, which entry is being compressed
// and how many of its source bytes have been read.
using UpkWriteProgress = std::function<void(size_t entry, uint64_t bytes_read)>;

// Writes the archive at `path` (replacing any file there) from `entries`.
// Returns a status code (status.h): kStatusOk; kStatusSyntax for no
// entries (the format has no empty archive) or an unsafe or duplicate name;
// kStatusRead when a source file cannot be read;
// kStatusWrite when the archive cannot be written, or an existing file at
// its path is not a regular file (OutputPathProblem, output_file.h);
// kStatusBadData when the
// archive would exceed the format's 2 GiB offsets. The archive is written to
// `path` + ".part" and renamed to `path` when complete. On failure `error`
// (when not null) gets a one-line reason, the ".part" file is removed and a
// file already at `path` is left as it was. `progress`, when set, is called
// at the start of each entry and after each chunk read.
int UpkWriteArchive(const std::string& path, const std::vector<UpkWriterEntry>& entries,
                    std::string* error, const UpkWriteProgress& progress = nullptr);

#endif  // updater_formats_upk_writer_h__
