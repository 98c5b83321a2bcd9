// The progress line on a pseudo-terminal and on a file, and byte counts
// for people.
#include "progress_line.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// A pseudo-terminal of `columns` columns whose far side is read back.
class Terminal {
 public:
  explicit Terminal(unsigned short columns) {
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    if (openpty(&mMaster, &mSlave, nullptr, nullptr, &size) != 0) return;
    // Raw, so that what is written arrives unchanged.
    struct termios mode;
    tcgetattr(mSlave, &mode);
    cfmakeraw(&mode);
    tcsetattr(mSlave, TCSANOW, &mode);
    mStream = fdopen(mSlave, "w");
    fcntl(mMaster, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    if (mStream) fclose(mStream);
    if (mMaster >= 0) close(mMaster);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  FILE* stream() const { return mStream; }
  // What reached the far side. The kernel passes the bytes on
  // asynchronously: wait up to a second for the first ones, then until
  // none come for a while.
  std::string Written() const {
    std::string text;
    char buffer[1024];
    struct pollfd ready = {mMaster, POLLIN, 0};
    while (poll(&ready, 1, text.empty() ? 1000 : 50) > 0) {
      const ssize_t got = read(mMaster, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    return text;
  }

 private:
  int mMaster = -1;
  int mSlave = -1;
  FILE* mStream = nullptr;
};

TEST(ProgressLine, CutToTheWidthKeepingTheEndAndWholeCharacters) {
  Terminal terminal(12);
  ASSERT_NE(terminal.stream(), nullptr);
  toolcli::ProgressLine line(terminal.stream());
  ASSERT_TRUE(line.enabled());
  // 14 characters ("é" two bytes each) in 11 columns (the last one stays
  // free): "..." and the last 8.
  line.Show("ab\x1b" "cdéééééfghi");
  EXPECT_EQ(terminal.Written(), "\r...\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "fghi");
  line.Clear();
  EXPECT_EQ(terminal.Written(), "\r" + std::string(11, ' ') + "\r");
  line.Clear();
  EXPECT_EQ(terminal.Written(), "") << "a blank line is not blanked again";
}

TEST(ProgressLine, ControlBytesAreShownAsQuestionMarks) {
  Terminal terminal(80);
  ASSERT_NE(terminal.stream(), nullptr);
  toolcli::ProgressLine line(terminal.stream());
  line.Show("a\x1b[2Jb\n");
  EXPECT_EQ(terminal.Written(), "\ra?[2Jb?");
}

TEST(ProgressLine, DrawsTheFirstAtOnceThenAtMostEveryInterval) {
  Terminal terminal(80);
  ASSERT_NE(terminal.stream(), nullptr);
  toolcli::ProgressLine line(terminal.stream(), std::chrono::hours(1));
  EXPECT_TRUE(line.Due());
  line.Show("first");
  EXPECT_FALSE(line.Due());
  line.Show("too soon");
  EXPECT_EQ(terminal.Written(), "\rfirst");
}

TEST(ProgressLine, AShorterLineCoversTheLongerOne) {
  Terminal terminal(80);
  ASSERT_NE(terminal.stream(), nullptr);
  toolcli::ProgressLine line(terminal.stream(), std::chrono::milliseconds(0));
  line.Show("longer line");
  line.Show("short");
  EXPECT_EQ(terminal.Written(), "\rlonger line\rshort      ");
}

TEST(ProgressLine, WritesNothingWhereThereIsNoTerminal) {
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  {
    toolcli::ProgressLine line(file);
    EXPECT_FALSE(line.enabled());
    EXPECT_FALSE(line.Due());
    line.Show("nothing");
    line.Clear();
  }
  EXPECT_EQ(ftell(file), 0L);
  fclose(file);
}

TEST(HumanBytes, UnitsForPeople) {
  const struct {
    uint64_t bytes;
    const char* text;
  } kCases[] = {
      {0, "0 bytes"},          {1, "1 byte"},           {1023, "1023 bytes"},
      {1024, "1.0 KiB"},       {1536, "1.5 KiB"},       {uint64_t{5} << 20, "5.0 MiB"},
      {uint64_t{3} << 30, "3.0 GiB"}, {uint64_t{2048} << 40, "2048.0 TiB"},
  };
  for (const auto& c : kCases) EXPECT_EQ(toolcli::HumanBytes(c.bytes), c.text) << c.bytes;
}

}  // namespace
