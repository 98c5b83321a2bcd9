/*
 * Reads whole regular files into memory and replaces files through a temporary sibling. Input
 * passes through OpenFileToRead, which checks type and size before ReadFileBytes allocates
 * anything. Output needs Create, Write and Commit in that order on one PendingFile, which owns the
 * descriptor and the temporary name between calls. A failed Write leaves both in place for the
 * destructor, while Create and Commit discard them on their own failures.
 */
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "patch_maker.h"
#include "status.h"

namespace {

int Fail(std::string* error, const std::string& text, int status) {
  if (error) *error = text;
  return status;
}

std::string ErrnoText() { return strerror(errno); }

}  // namespace

int OpenFileToRead(const std::string& path, int* fd_out, size_t* size, mode_t* mode, std::string* error) {
  *fd_out = -1;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, path + ": cannot open: " + ErrnoText(), kStatusRead);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // The message is built before close, which may overwrite errno.
    const std::string text = path + ": cannot examine: " + ErrnoText();
    close(fd);
    return Fail(error, text, kStatusRead);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(error, path + ": not a regular file", kStatusRead);
  }
  if (static_cast<uint64_t>(st.st_size) > kPatchMaxFileSize) {
    close(fd);
    return Fail(error, path + ": file is 2 GiB or larger; updates carry only smaller files",
                kStatusBadData);
  }
  // Keeps the permission, set-id and sticky bits and drops the file type. Not reached on failure,
  // so `*mode` is then left as it was.
  if (mode) *mode = st.st_mode & 07777;
  *size = static_cast<size_t>(st.st_size);
  *fd_out = fd;
  return kStatusOk;
}

int ReadFileBytes(const std::string& path, std::vector<unsigned char>* bytes, mode_t* mode,
                  std::string* error) {
  bytes->clear();
  int fd;
  size_t size;
  const int opened = OpenFileToRead(path, &fd, &size, mode, error);
  if (opened != kStatusOk) return opened;
  try {
    bytes->resize(size);
  } catch (const std::bad_alloc&) {
    close(fd);
    return Fail(error, path + ": not enough memory to read it", kStatusNoMemory);
  }
  size_t done = 0;
  // One read may return less than asked: a 10-byte file may arrive as 6 and then 4 bytes. Bytes
  // appended after the size was taken are not read.
  while (done < bytes->size()) {
    const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string text = path + ": read failed: " + ErrnoText();
      close(fd);
      bytes->clear();
      return Fail(error, text, kStatusRead);
    }
    if (got == 0) {
      close(fd);
      bytes->clear();
      return Fail(error, path + ": file shrank while it was read", kStatusRead);
    }
    done += static_cast<size_t>(got);
  }
  close(fd);
  return kStatusOk;
}

PendingFile::~PendingFile() { Discard(); }

// May run repeatedly, since each field is reset once its resource is released.
void PendingFile::Discard() {
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (!mTempPath.empty()) unlink(mTempPath.c_str());
  mTempPath.clear();
}

int PendingFile::Create(const std::string& path, mode_t mode, std::string* error) {
  Discard();
  mPath = path;
  // Staying in the target's directory keeps the later rename within one file system. mkstemp
  // overwrites the X's in place, so `pattern` then holds the real name.
  std::string pattern = path + ".tmp-XXXXXX";
  mFd = mkstemp(pattern.data());
  if (mFd < 0) return Fail(error, path + ": cannot create: " + ErrnoText(), kStatusWrite);
  mTempPath = pattern;
  // The umask can only be read by setting it, so it is put back at once. mkstemp ignores `mode`,
  // hence the fchmod: 0666 under umask 022 becomes 0644.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(mFd, mode & ~mask) != 0) {
    const std::string text = path + ": cannot set permissions: " + ErrnoText();
    Discard();
    return Fail(error, text, kStatusWrite);
  }
  return kStatusOk;
}

int PendingFile::Write(const void* data, size_t size, std::string* error) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t put = write(mFd, p, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Fail(error, mPath + ": write failed: " + ErrnoText(), kStatusWrite);
    p += put;
    size -= static_cast<size_t>(put);
  }
  return kStatusOk;
}

int PendingFile::Commit(std::string* error) {
  if (mFd < 0) return Fail(error, mPath + ": nothing to commit", kStatusWrite);
  if (close(mFd) != 0) {
    // Cleared even though close failed, so that Discard does not close the same number again.
    mFd = -1;
    const std::string text = mPath + ": write failed: " + ErrnoText();
    Discard();
    return Fail(error, text, kStatusWrite);
  }
  mFd = -1;
  if (rename(mTempPath.c_str(), mPath.c_str()) != 0) {
    const std::string text = mPath + ": cannot create: " + ErrnoText();
    Discard();
    return Fail(error, text, kStatusWrite);
  }
  // The temporary name is gone after the rename; forgetting it keeps the destructor from unlinking
  // anything.
  mTempPath.clear();
  return kStatusOk;
}

int WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode,
                   std::string* error) {
  PendingFile file;
  int status = file.Create(path, mode, error);
  if (status == kStatusOk) status = file.Write(bytes.data(), bytes.size(), error);
  if (status == kStatusOk) status = file.Commit(error);
  return status;
}
