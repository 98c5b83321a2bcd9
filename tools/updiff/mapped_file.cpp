/*
 * Provides a file's bytes by mapping, or by a heap read where mapping fails, and handles the
 * SIGBUS that a shortened mapping raises. The guard's state is global because a signal handler
 * receives no object: the constructor saves the previous action, and the destructor restores it
 * and forgets the output path.
 */
#include "mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "file_bytes.h"
#include "status.h"

int MappedFile::Open(const std::string& path, mode_t* mode, std::string* error) {
  int fd;
  size_t size;
  const int opened = OpenFileToRead(path, &fd, &size, mode, error);
  if (opened != kStatusOk) return opened;
  const int status = Map(fd, size, path, error);
  // A mapping outlives the descriptor it was made from.
  close(fd);
  return status;
}

int MappedFile::Map(int fd, size_t size, const std::string& path, std::string* error) {
  mBytes.Release();
  // mmap rejects a length of zero, so an empty file is simply the released state.
  if (size == 0) return kStatusOk;
  if (mBytes.Map(fd, size, false)) return kStatusOk;
  // Some file systems cannot map: read the bytes instead.
  const int status = lseek(fd, 0, SEEK_SET) < 0 ? kStatusRead : mBytes.Load(fd, size, false);
  if (status == kStatusOk) return kStatusOk;
  mBytes.Release();
  if (status == kStatusNoMemory) {
    if (error) *error = path + ": not enough memory to read it";
    return kStatusNoMemory;
  }
  if (error) *error = path + ": read failed";
  return kStatusRead;
}

namespace {

// The output file to remove on a fault, kept where a signal handler may
// read it.
char gRemoveOnFault[4096];
struct sigaction gPreviousBusAction;

// Restricted to calls allowed in a signal handler; _exit skips destructors, so the output file
// must be unlinked here.
void OnBusFault(int) {
  static const char kText[] = "updiff: a file was cut short while it was read\n";
  if (write(STDERR_FILENO, kText, sizeof kText - 1) < 0) {
    // Nothing more can be done about a lost message here.
  }
  if (gRemoveOnFault[0] != '\0') unlink(gRemoveOnFault);
  _exit(1);
}

}  // namespace

TruncationGuard::TruncationGuard() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnBusFault;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &gPreviousBusAction);
}

TruncationGuard::~TruncationGuard() {
  sigaction(SIGBUS, &gPreviousBusAction, nullptr);
  gRemoveOnFault[0] = '\0';
}

void TruncationGuard::RemoveOnFault(const std::string& path) {
  // The terminator needs a byte too, so the longest path kept has 4095 characters.
  if (path.size() >= sizeof gRemoveOnFault) {
    gRemoveOnFault[0] = '\0';
    return;
  }
  memcpy(gRemoveOnFault, path.c_str(), path.size() + 1);
}
