#ifndef updater_journal_lines_h__
#define updater_journal_lines_h__

// Reading a journal file (run_record.h) one line at a time, first to last
// or last to first, through a buffer of fixed size: a journal left behind
// by a killed run may be of any size or content, and reading it takes
// the same small memory whatever it holds.
//
// A line is the bytes before a line feed. The bytes after the last line
// feed are a line cut short by a kill and are never given. A line longer
// than kMaxJournalLine is no line the updater writes: it is skipped.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string_view>

// Longer than any line the updater writes (a path fits 1023 bytes).
inline constexpr size_t kMaxJournalLine = 4096;

class JournalLines {
 public:
  // Reads the open file `fd` (not owned) by position: the file offset is
  // left alone.
  explicit JournalLines(int fd) : mFd(fd) {}

  // Calls `visit` with each line (without its line feed) in file order, or
  // in reverse order. False when a read fails (the lines given so far were
  // read whole); true at the end otherwise.
  using Visit = std::function<void(std::string_view line)>;
  bool Forward(const Visit& visit) const;
  bool Backward(const Visit& visit) const;

 private:
  int mFd;
};

#endif  // updater_journal_lines_h__
