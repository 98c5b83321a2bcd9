/*
 * Formats a one-line text progress bar and redraws it on standard error while an update runs. The
 * loop reads the shared quit flag, label and progress value, builds a line, writes it after a
 * carriage return and sleeps before the next round. It remembers the widest line drawn so far, so
 * that leftovers can be covered with spaces and the line blanked at the end.
 */
#include "console_progress.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "label_text.h"
#include "progress/progress_state.h"

namespace {

constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);

float ClampProgress(float value) {
  // NaN compares false with both limits, so it needs its own test before the value is cast to int.
  if (std::isnan(value) || value < 0.0f) return 0.0f;
  if (value > 100.0f) return 100.0f;
  return value;
}

// Writes all of `text` to standard error; a failing terminal is ignored.
void WriteToStderr(const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = write(STDERR_FILENO, data, left);
    // A signal that interrupts the write before any byte went out is no failure, so the same bytes
    // are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string FormatConsoleProgressLine(const char* title, float value) {
  float clamped = ClampProgress(value);
  // The cast rounds down: 42 gives 42 * 30 / 100 = 12.6, so 12 '#' and 18 '-'.
  int filled = static_cast<int>(clamped * kConsoleBarWidth / 100.0f);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(clamped));

  // Order matters: ToTerminalText expects valid UTF-8, so the raw label is repaired first.
  std::string line = ToTerminalText(ToValidUtf8(title), kConsoleTitleChars);
  if (!line.empty()) line += ' ';
  line += '[';
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kConsoleBarWidth - filled), '-');
  line += "] ";
  line += percent;
  return line;
}

void RunConsoleProgress() {
  std::size_t drawn_chars = 0;
  while (!sQuit.load()) {
    std::string line = FormatConsoleProgressLine(sLabels.title, DisplayedProgress());
    std::size_t chars = Utf8Length(line);
    // Pad over what a longer earlier line left behind.
    std::string frame = "\r" + line;
    if (drawn_chars > chars) frame.append(drawn_chars - chars, ' ');
    WriteToStderr(frame);
    if (chars > drawn_chars) drawn_chars = chars;
    std::this_thread::sleep_for(kRedrawPeriod);
  }
  if (drawn_chars > 0) {
    // Two extra places hold the carriage returns, which leaves exactly drawn_chars spaces between
    // them.
    std::string blank(drawn_chars + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    WriteToStderr(blank);
  }
}
