// The crash-time callback, called directly: the annotation file, the
// report client hand-off, the answer, and Concat.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "faultpost_fixture.h"

namespace {

using Faultpost::MinidumpCallback;

// Calls the callback directly in a running client, with no crash and no dump file. The recording
// script stands in the folder given to SetUpClient, so a test learns from the script's record what
// the callback started. The dumps_ folder receives the annotation files.
class CallbackTest : public FaultpostTest {
 protected:
  void SetUp() override {
    FaultpostTest::SetUp();
    crashtest::WriteRecordingReportClient(xre_.path());
    ASSERT_EQ(SetUpClient(), NS_OK);
  }
  std::string Record() { return crashtest::WaitForRecord(xre_ / "faultpost.args"); }
  bool NoRecordAfterAWhile() { return crashtest::NoRecordComes(xre_ / "faultpost.args"); }

  testsupport::ScratchDir dumps_;
  const char* kName = "2c7a8e0e-5b7e-4a61-9d0a-1f6f0c3e4b21";
};

// One row of settings and the expected return value. The answer is true just when the dump
// succeeded and the system reporter is not wanted; doReport has no influence on it. For example,
// showOS true with succeeded true still answers false.
struct AnswerCase {
  const char* what;
  bool showOS;
  bool succeeded;
  bool doReport;
  bool answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class CallbackAnswer : public CallbackTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CallbackAnswer, FollowsTheSettingsAndTheDumpResult) {
  const AnswerCase& p = GetParam();
  // Set after SetUpClient has run, because set-up itself assigns showOSFaultpost from the user
  // default. The fixture's TearDown puts both globals back.
  Faultpost::showOSFaultpost = p.showOS;
  Faultpost::doReport = p.doReport;
  EXPECT_EQ(MinidumpCallback(dumps_.path().c_str(), kName, nullptr, p.succeeded), p.answer);
  // The annotation file and the report client come whatever the answer.
  EXPECT_EQ(access((dumps_ / (std::string(kName) + ".extra")).c_str(), F_OK), 0);
  if (p.doReport) {
    // The record starts with the argument count, so this also proves that the dump path is the
    // sole argument.
    EXPECT_EQ(Record(), "1\n" + dumps_ / (std::string(kName) + ".dmp") + "\n");
  } else {
    EXPECT_TRUE(NoRecordAfterAWhile());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallbackAnswer,
    ::testing::Values(AnswerCase{"Written", false, true, true, true},
                      AnswerCase{"NotWritten", false, false, true, false},
                      AnswerCase{"WrittenButSystemReporterWanted", true, true, true, false},
                      AnswerCase{"NotWrittenSystemReporterWanted", true, false, true, false},
                      AnswerCase{"WrittenNoReport", false, true, false, true},
                      AnswerCase{"NotWrittenNoReport", false, false, false, false},
                      AnswerCase{"SystemReporterNoReport", true, true, false, false}),
    CaseName());

TEST_F(CallbackTest, AnnotationFileHoldsTheTextAndTheCrashTime) {
  // The line feed in the value is stored escaped, so this annotation still takes one line. That
  // gives the three lines counted below: StartupTime, Multi and CrashTime.
  ASSERT_EQ(Faultpost::AnnotateCrashReport(C("Multi"), C("a\nb")), NS_OK);
  const std::string text = AnnotationText();
  const long before = static_cast<long>(time(nullptr));
  MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true);
  const std::string extra = testsupport::ReadFile(dumps_ / (std::string(kName) + ".extra"));
  std::smatch m;
  // The class "[^]" matches every character including line feeds, which "." does not. The first
  // group therefore takes all lines before CrashTime.
  ASSERT_TRUE(std::regex_match(extra, m, std::regex("([^]*\n)CrashTime=([0-9]+)\n"))) << extra;
  EXPECT_EQ(m[1].str(), text);
  EXPECT_GE(std::stol(m[2]), before);
  EXPECT_EQ(testsupport::Lines(extra).size(), 3u);
}

TEST_F(CallbackTest, PlainSetUpGivesATwoLineAnnotationFile) {
  MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true);
  const std::string extra = testsupport::ReadFile(dumps_ / (std::string(kName) + ".extra"));
  EXPECT_TRUE(std::regex_match(extra, std::regex("StartupTime=[0-9]+\nCrashTime=[0-9]+\n"))) << extra;
}

TEST_F(CallbackTest, EmptyAnnotationTextWritesNoFileButStillReports) {
  // Emptied by hand, since set-up always leaves at least the StartupTime line.
  Faultpost::faultpostAPIData->Truncate();
  EXPECT_TRUE(MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true));
  EXPECT_EQ(testsupport::ListDir(dumps_.path()).size(), 0u);
  EXPECT_EQ(Record(), "1\n" + dumps_ / (std::string(kName) + ".dmp") + "\n");
}

TEST_F(CallbackTest, AnnotationFileReplacesAnOldOneButNeverFollowsALink) {
  const std::string extra = dumps_ / (std::string(kName) + ".extra");
  testsupport::WriteFile(extra, "old and much longer content than the new file\n");
  MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true);
  EXPECT_EQ(testsupport::ReadFile(extra).find("old"), std::string::npos);

  const std::string victim = dumps_ / "victim";
  testsupport::WriteFile(victim, "precious\n");
  // The name has to be free first, as symlink fails on an existing path.
  unlink(extra.c_str());
  ASSERT_EQ(symlink(victim.c_str(), extra.c_str()), 0);
  MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true);
  EXPECT_EQ(testsupport::ReadFile(victim), "precious\n");
}

// The annotations can hold what the dump holds: the file is the user's
// alone, like the dump, under an open umask and over an older file too.
TEST_F(CallbackTest, AnnotationFileIsTheUsersAloneWhateverTheUmask) {
  const std::string extra = dumps_ / (std::string(kName) + ".extra");
  const mode_t saved = umask(0);
  MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true);
  const int fresh = testsupport::ModeOf(extra);
  testsupport::WriteFile(extra, "older\n", 0666);
  MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true);
  const int replaced = testsupport::ModeOf(extra);
  umask(saved);
  EXPECT_EQ(fresh, 0600);
  EXPECT_EQ(replaced, 0600);
}

// Cut paths might name one file: the dump would be overwritten.
TEST_F(CallbackTest, LongDumpFolderCutsThePathAndWritesNoAnnotationFile) {
  // The slash, 1020 letters and the next slash take 1022 bytes, so of the 1023 that fit one is
  // left for the name, its leading "2". The ".dmp" ending is lost, and ".extra" would be lost the
  // same way.
  const std::string folder(1020, 'd');
  MinidumpCallback(("/" + folder).c_str(), kName, nullptr, true);
  const std::string cut = ("/" + folder + "/" + kName).substr(0, 1023);
  EXPECT_EQ(Record(), "1\n" + cut + "\n");
}

TEST_F(CallbackTest, PathsThatJustFitAreWhole) {
  // 1023 bytes exactly: "<dir>/<name>.extra".
  const std::string name(kName);
  std::string dir = dumps_.path();
  for (;;) {  // folder names are at most 255 bytes: several levels
    // What is still to be filled: 1023 less the slash before the name, the name itself, the 6
    // bytes of ".extra" and the folder so far.
    const size_t left = 1023 - 1 - name.size() - 6 - dir.size();
    if (left == 0) break;
    // Never leave one byte over: a folder level needs two.
    const size_t segment = left - 1 > 200 ? std::min<size_t>(200, left - 3) : left - 1;
    dir += "/" + std::string(segment, 'x');
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir.size();
  }
  ASSERT_EQ(dir.size() + 1 + name.size() + 6, 1023u);
  MinidumpCallback(dir.c_str(), kName, nullptr, true);
  EXPECT_EQ(access((dir + "/" + name + ".extra").c_str(), F_OK), 0);
}

TEST_F(CallbackTest, ReportClientGetsTheEnvironmentWithoutLibraryPath) {
  // Both variables are set after set-up, so the kept one can only arrive if the environment is
  // taken when the callback runs.
  setenv("LD_LIBRARY_PATH", "/planted/libs", 1);
  setenv("FAULTPOST_TEST_KEPT", "yes", 1);
  MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true);
  unsetenv("LD_LIBRARY_PATH");
  unsetenv("FAULTPOST_TEST_KEPT");
  // Waiting for the argument record comes first because the script writes it last; the environment
  // file is then whole.
  ASSERT_NE(Record(), "");
  const std::string env = testsupport::ReadFile(xre_ / "faultpost.env");
  EXPECT_EQ(env.find("LD_LIBRARY_PATH"), std::string::npos);
  EXPECT_NE(env.find("FAULTPOST_TEST_KEPT=yes\n"), std::string::npos);
}

TEST_F(CallbackTest, MissingReportClientStartsNothing) {
  // Removed after set-up, so the client finds out only when it tries to start the program. The
  // answer stays true all the same.
  unlink((xre_ / "faultpost").c_str());
  EXPECT_TRUE(MinidumpCallback(dumps_.path().c_str(), kName, nullptr, true));
  EXPECT_TRUE(NoRecordAfterAWhile());
}

// One chain of Concat calls. The size counts the whole buffer with its terminator, and so does
// remaining: "ab/cd" uses 5 of 16 bytes and leaves 11. A full buffer leaves 1, the byte that the
// terminator holds.
struct ConcatCase {
  const char* what;
  std::vector<std::string> parts;
  int size;
  std::string result;
  int remaining;
};

void PrintTo(const ConcatCase& c, std::ostream* os) { *os << c.what; }

class ConcatTable : public ::testing::TestWithParam<ConcatCase> {};

TEST_P(ConcatTable, FillsLeftToRightAndCutsAtSizeMinusOne) {
  const ConcatCase& p = GetParam();
  // Eight marker bytes follow the usable part, so a write past the end shows up as a changed "#".
  std::vector<char> buffer(p.size + 8, '#');
  int remaining = p.size;
  char* at = buffer.data();
  // Each call returns the place where the next part goes and lowers the shared count, which is how
  // the parts join up.
  for (const std::string& part : p.parts) at = Faultpost::Concat(at, part.c_str(), &remaining);
  EXPECT_EQ(std::string(buffer.data()), p.result);
  EXPECT_EQ(remaining, p.remaining);
  EXPECT_EQ(at, buffer.data() + p.result.size());
  EXPECT_EQ(buffer[p.size], '#');  // never past the buffer
}

// In CutInTheSecond, "abc" leaves 3 of 6 bytes, enough for "de" and the terminator. Once remaining
// is 1, as in NothingFitsAfterFull, later parts add nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ConcatTable,
    ::testing::Values(ConcatCase{"Fits", {"ab", "/", "cd"}, 16, "ab/cd", 11},
                      ConcatCase{"ExactlyFull", {"abc", "de"}, 6, "abcde", 1},
                      ConcatCase{"CutInTheSecond", {"abc", "defg"}, 6, "abcde", 1},
                      ConcatCase{"NothingFitsAfterFull", {"abcdef", "g"}, 4, "abc", 1},
                      ConcatCase{"Empty", {"", ""}, 4, "", 4},
                      ConcatCase{"SizeOne", {"abc"}, 1, "", 1}),
    CaseName());

}  // namespace
