#ifndef updater_formats_pending_output_h__
#define updater_formats_pending_output_h__

// A file that takes the place of another only once it is complete: it is
// written beside its final path, as "<path>.part", and renamed over the
// path by Commit. A failure before then leaves whatever was at the path
// untouched, and the part file is removed when the object goes. The tools
// that write update archives use it for their output.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class PendingOutput {
 public:
  // Whether Commit makes the bytes durable (flushed and synced to the disk)
  // before the rename, so that a crash cannot leave a renamed file whose
  // bytes never reached it.
  enum class Sync { kNone, kBeforeRename };

  explicit PendingOutput(const std::string& path, Sync sync = Sync::kNone);
  // Closes the part file and removes it unless Commit succeeded.
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Creates (or truncates) the part file. False with errno set when it
  // cannot be made.
  bool Open();

  // Appends `size` bytes; false when they cannot be written. Offset() counts
  // the bytes appended.
  bool Write(const void* data, size_t size);

  // Overwrites `size` bytes at `offset` (an earlier placeholder, such as a
  // header field known only at the end). Later appends go on from there.
  bool WriteAt(long offset, const void* data, size_t size);

  // Closes the part file (syncing first when asked) and renames it over the
  // path. False, with errno set, when any step fails; the part file is then
  // removed by the destructor. Called at most once.
  bool Commit();

  uint64_t Offset() const { return mOffset; }

 private:
  std::string mPath;
  std::string mPartPath;
  Sync mSync;
  FILE* mStream = nullptr;
  uint64_t mOffset = 0;
  bool mCommitted = false;
};

#endif  // updater_formats_pending_output_h__
