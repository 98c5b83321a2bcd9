#include "pending_output.h"

#include <unistd.h>

PendingOutput::PendingOutput(const std::string& path, Sync sync)
    : mPath(path), mPartPath(path + ".part"), mSync(sync) {}

PendingOutput::~PendingOutput() {
  if (mStream) fclose(mStream);
  if (!mCommitted) unlink(mPartPath.c_str());
}

bool PendingOutput::Open() {
  mStream = fopen(mPartPath.c_str(), "wb");
  return mStream != nullptr;
}

bool PendingOutput::Write(const void* data, size_t size) {
  if (size == 0) return true;
  if (fwrite(data, size, 1, mStream) != 1) return false;
  mOffset += size;
  return true;
}

bool PendingOutput::WriteAt(long offset, const void* data, size_t size) {
  return fseek(mStream, offset, SEEK_SET) == 0 && (size == 0 || fwrite(data, size, 1, mStream) == 1);
}

bool PendingOutput::Commit() {
  const bool synced =
      mSync == Sync::kNone || (fflush(mStream) == 0 && fsync(fileno(mStream)) == 0);
  const bool closed = fclose(mStream) == 0;
  mStream = nullptr;
  mCommitted = synced && closed && rename(mPartPath.c_str(), mPath.c_str()) == 0;
  return mCommitted;
}
