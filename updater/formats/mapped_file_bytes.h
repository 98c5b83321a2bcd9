#ifndef updater_formats_mapped_file_bytes_h__
#define updater_formats_mapped_file_bytes_h__

// The whole content of an open file in memory: read onto the heap when it
// is small, mapped (private, so that nothing written through the mapping
// ever reaches the file) when it is large, so that a large file to patch
// or a large temporary patch file costs no heap and its pages can be given
// back while it waits for its turn. A mapping keeps the file's bytes
// reachable after the file is renamed or removed: the file to patch stays
// mapped when it becomes its backup. Used by one thread at a time, but its
// bytes may be read from several.

#include <sys/stat.h>

#include <cstddef>

class FileBytes {
 public:
  // Files at least this large are mapped (by default 64 KiB; tests set
  // another size).
  static constexpr size_t kDefaultMapFrom = 64 << 10;
  static size_t sMapFrom;

  FileBytes() = default;
  ~FileBytes() { Release(); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Takes the first `size` bytes of the open file `fd` (its size, checked
  // by the caller), writable in memory when `writable`. kStatusOk,
  // kStatusRead (a read fails), kStatusBadData (the file ends early) or
  // kStatusNoMemory.
  int Load(int fd, size_t size, bool writable);
  // Only maps them (whatever their size), the pages read in at once when
  // `populate`, else as they are touched: false when they cannot be.
  bool Map(int fd, size_t size, bool writable, bool populate = true);

  unsigned char* data() const { return mData; }
  size_t size() const { return mSize; }
  bool mapped() const { return mMapped; }
  // Whether `st` describes the file that is mapped (false for heap bytes).
  bool SameFile(const struct stat& st) const {
    return mMapped && st.st_dev == mDevice && st.st_ino == mInode;
  }

  // Gives back the pages of a mapping that nothing has written to (they are
  // read again from the file when next touched); nothing for heap bytes.
  void DropAll();
  // The same for the whole pages within [from, to) of the mapping.
  void DropRange(const unsigned char* from, const unsigned char* to) const;
  // Maps the pages in at once, ahead of a pass over them.
  void Populate() const;
  // Frees or unmaps the bytes.
  void Release();

 private:
  unsigned char* mData = nullptr;
  size_t mSize = 0;
  bool mMapped = false;
  dev_t mDevice = 0;  // of the mapped file
  ino_t mInode = 0;
};

#endif  // updater_formats_mapped_file_bytes_h__
