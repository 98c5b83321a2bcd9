#include "journal_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 64 << 10;

// Reads `size` bytes at `offset` whole. False on a failure or an early end.
bool ReadAt(int fd, char* buffer, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t got = pread(fd, buffer, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// The part of a line that lies outside the chunk in hand, kept up to the
// longest line (beyond it the line is only marked too long).
class Pending {
 public:
  void Add(const char* data, size_t size, bool atFront) {
    if (mTooLong || mText.size() + size > kMaxJournalLine) {
      mTooLong = true;
      mText.clear();
      return;
    }
    mText.insert(atFront ? mText.begin() : mText.end(), data, data + size);
  }
  bool TooLong() const { return mTooLong; }
  const std::string& Text() const { return mText; }
  void Clear() {
    mText.clear();
    mTooLong = false;
  }

 private:
  std::string mText;
  bool mTooLong = false;
};

off_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

}  // namespace

bool JournalLines::Forward(const Visit& visit) const {
  const off_t size = FileSize(mFd);
  if (size < 0) return false;
  std::vector<char> buffer(kChunk);
  Pending pending;
  for (off_t at = 0; at < size;) {
    const size_t count = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kChunk), size - at));
    if (!ReadAt(mFd, buffer.data(), count, at)) return false;
    at += static_cast<off_t>(count);
    size_t start = 0;
    for (const char* feed;
         (feed = static_cast<const char*>(memchr(buffer.data() + start, '\n', count - start)));) {
      const size_t i = static_cast<size_t>(feed - buffer.data());
      if (pending.Text().empty() && !pending.TooLong()) {
        if (i - start <= kMaxJournalLine) visit(std::string_view(buffer.data() + start, i - start));
      } else {
        pending.Add(buffer.data() + start, i - start, false);
        if (!pending.TooLong()) visit(pending.Text());
        pending.Clear();
      }
      start = i + 1;
    }
    pending.Add(buffer.data() + start, count - start, false);
  }
  return true;
}

bool JournalLines::Backward(const Visit& visit) const {
  const off_t size = FileSize(mFd);
  if (size < 0) return false;
  std::vector<char> buffer(kChunk);
  Pending pending;
  bool lineFeedSeen = false;  // the bytes after the last one are no line
  for (off_t end = size; end > 0;) {
    const size_t count = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kChunk), end));
    end -= static_cast<off_t>(count);
    if (!ReadAt(mFd, buffer.data(), count, end)) return false;
    size_t lineEnd = count;  // the line in hand ends here in this chunk
    for (size_t i = count; i-- > 0;) {
      if (buffer[i] != '\n') continue;
      if (lineFeedSeen) {
        pending.Add(buffer.data() + i + 1, lineEnd - i - 1, true);
        if (!pending.TooLong()) visit(pending.Text());
      }
      pending.Clear();
      lineFeedSeen = true;
      lineEnd = i;
    }
    if (lineFeedSeen) pending.Add(buffer.data(), lineEnd, true);
  }
  // The first line of the file has no line feed before it.
  if (lineFeedSeen && !pending.TooLong()) visit(pending.Text());
  return true;
}
