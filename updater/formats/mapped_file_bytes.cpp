#include "mapped_file_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "file_read.h"
#include "status.h"

namespace {

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

bool FileBytes::Map(int fd, size_t size, bool writable, bool populate) {
  Release();
  if (size == 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  const int protection = PROT_READ | (writable ? PROT_WRITE : 0);
  void* at = mmap(nullptr, size, protection, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
  if (at == MAP_FAILED) return false;
  if (!populate) (void)madvise(at, size, MADV_SEQUENTIAL);
  mData = static_cast<unsigned char*>(at);
  mSize = size;
  mMapped = true;
  mDevice = st.st_dev;
  mInode = st.st_ino;
  return true;
}

size_t FileBytes::sMapFrom = FileBytes::kDefaultMapFrom;

int FileBytes::Load(int fd, size_t size, bool writable) {
  // A file that cannot be mapped is read instead.
  if (size >= sMapFrom && Map(fd, size, writable)) return kStatusOk;
  Release();
  // One byte at least, so that an empty file still gets a buffer.
  mData = static_cast<unsigned char*>(malloc(size ? size : 1));
  if (!mData) return kStatusNoMemory;
  mSize = size;
  return ReadExactly(fd, mData, size);
}

void FileBytes::DropAll() {
  if (mMapped) (void)madvise(mData, mSize, MADV_DONTNEED);
}

void FileBytes::DropRange(const unsigned char* from, const unsigned char* to) const {
  if (!mMapped || to <= from) return;
  const uintptr_t page = PageSize();
  const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void FileBytes::Populate() const {
#ifdef MADV_POPULATE_READ
  if (mMapped) (void)madvise(mData, mSize, MADV_POPULATE_READ);
#endif
}

void FileBytes::Release() {
  if (mMapped) {
    munmap(mData, mSize);
  } else {
    free(mData);
  }
  mData = nullptr;
  mSize = 0;
  mMapped = false;
}
