#ifndef tools_cli_progress_line_h__
#define tools_cli_progress_line_h__

// A status line that a long-running tool redraws in place on a terminal:
// each drawing starts with "\r" and overwrites the one before (cut to the
// terminal's width, so that it never wraps), drawings come at most every
// kRedrawInterval (the first at once), and Clear() blanks the line so that
// the tool's own output starts on a clean line. On a stream that is not a
// terminal nothing is ever written. Not copyable; one thread.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace toolcli {

class ProgressLine {
 public:
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  // Draws on `stream` only when it is a terminal, at most every `interval`.
  explicit ProgressLine(FILE* stream, std::chrono::milliseconds interval = kRedrawInterval);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return mEnabled; }
  // Whether Show() would draw now; lets a caller skip making the text.
  bool Due() const;
  // Draws `text` (control bytes shown as "?") when a drawing is due.
  void Show(const std::string& text);
  // Blanks a drawn line and puts the cursor at its start.
  void Clear();

 private:
  FILE* mStream;
  bool mEnabled;
  std::chrono::milliseconds mInterval;
  size_t mDrawnWidth = 0;  // columns of the line on screen, 0 when blank
  std::chrono::steady_clock::time_point mLastDrawn{};
  bool mEverDrawn = false;
};

// "1.5 MiB", "12 bytes": a byte count for people.
std::string HumanBytes(uint64_t bytes);

}  // namespace toolcli

#endif  // tools_cli_progress_line_h__
