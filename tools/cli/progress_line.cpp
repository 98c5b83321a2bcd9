#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace toolcli {

namespace {

constexpr size_t kDefaultColumns = 80;

size_t TerminalColumns(int fd) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The text as it can stand on one line of `columns`: control bytes as "?",
// and when too long its end kept (the current file's name matters most)
// behind "...". Columns are counted as UTF-8 characters.
std::string FitLine(const std::string& text, size_t columns, size_t* width) {
  std::string line;
  size_t characters = 0;
  for (unsigned char c : text) {
    line.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    if (!IsContinuationByte(c)) characters++;
  }
  // The last column stays free: writing into it makes some terminals wrap.
  const size_t room = columns > 1 ? columns - 1 : 1;
  if (characters <= room) {
    *width = characters;
    return line;
  }
  const std::string marker = "...";
  size_t keep = room > marker.size() ? room - marker.size() : 0;
  size_t start = line.size();
  while (start > 0 && keep > 0) {
    --start;
    if (!IsContinuationByte(static_cast<unsigned char>(line[start]))) keep--;
  }
  *width = (room > marker.size() ? room - marker.size() : 0) + marker.size();
  return marker + line.substr(start);
}

}  // namespace

ProgressLine::ProgressLine(FILE* stream, std::chrono::milliseconds interval)
    : mStream(stream), mEnabled(isatty(fileno(stream)) == 1), mInterval(interval) {}

ProgressLine::~ProgressLine() { Clear(); }

bool ProgressLine::Due() const {
  return mEnabled &&
         (!mEverDrawn || std::chrono::steady_clock::now() - mLastDrawn >= mInterval);
}

void ProgressLine::Show(const std::string& text) {
  if (!Due()) return;
  size_t width = 0;
  const std::string line = FitLine(text, TerminalColumns(fileno(mStream)), &width);
  // Spaces over what is left of a longer earlier line.
  const std::string padding(mDrawnWidth > width ? mDrawnWidth - width : 0, ' ');
  fprintf(mStream, "\r%s%s", line.c_str(), padding.c_str());
  fflush(mStream);
  mDrawnWidth = width;
  mLastDrawn = std::chrono::steady_clock::now();
  mEverDrawn = true;
}

void ProgressLine::Clear() {
  if (!mEnabled || mDrawnWidth == 0) return;
  fprintf(mStream, "\r%s\r", std::string(mDrawnWidth, ' ').c_str());
  fflush(mStream);
  mDrawnWidth = 0;
}

std::string HumanBytes(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < sizeof(kUnits) / sizeof(kUnits[0])) {
    value /= 1024;
    unit++;
  }
  char text[32];
  snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace toolcli
