// Set-up and tear-down: refusals, cycles, the environment switches, the
// report client path, failed set-ups and the dump directory.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "faultpost_fixture.h"
#include "google_breakpad/exception_handler.h"

namespace {

using Faultpost::SetExceptionHandler;
using Faultpost::UnsetExceptionHandler;

// The refused call passes another server URL so that a partial second set-up would show. An
// unchanged handler pointer rules out a replaced handler, the surviving "kept" rules out a new
// table, and the missing ServerURL shows that the refused URL was not stored.
TEST_F(FaultpostTest, SecondSetUpIsRefusedAndChangesNothing) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  ASSERT_EQ(Faultpost::AnnotateCrashReport(C("kept"), C("1")), NS_OK);
  google_breakpad::ExceptionHandler* handler = Faultpost::gExceptionHandler;
  EXPECT_EQ(SetUpClient("https://other"), NS_ERROR_ALREADY_INITIALIZED);
  EXPECT_EQ(Faultpost::gExceptionHandler, handler);
  nsCString value;
  EXPECT_TRUE(Faultpost::GetAnnotation(C("kept"), value));
  EXPECT_FALSE(Faultpost::GetAnnotation(C("ServerURL"), value));
}

TEST_F(FaultpostTest, EachSetUpStartsWithAFreshTable) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(SetUpClient(), NS_OK) << cycle;
    nsCString value;
    // "old" was added in the previous cycle, so from the second cycle on this fails if the table
    // outlives its tear-down.
    EXPECT_FALSE(Faultpost::GetAnnotation(C("old"), value)) << cycle;
    ASSERT_EQ(Faultpost::AnnotateCrashReport(C("old"), C("x")), NS_OK);
    ASSERT_EQ(Faultpost::AppendAppNotesToCrashReport(C("n")), NS_OK);
    EXPECT_EQ(UnsetExceptionHandler(), NS_OK);
    EXPECT_EQ(Faultpost::faultpostAPIData, nullptr);
    EXPECT_EQ(Faultpost::faultpostAPIData_Hash, nullptr);
    EXPECT_EQ(Faultpost::notesField, nullptr);
    EXPECT_EQ(Faultpost::faultpostPath, nullptr);
    // Tear-down is not idempotent in its result: with the handler gone, a repeat reports
    // NS_ERROR_NOT_INITIALIZED.
    EXPECT_EQ(UnsetExceptionHandler(), NS_ERROR_NOT_INITIALIZED);
  }
}

// One row of the table: the two variables' values and the state expected after set-up. doReport is
// compared only when setUp is true, so its value in the DisableOne row decides nothing.
struct EnvCase {
  const char* what;
  const char* disable;  // null: unset
  const char* noReport;
  bool setUp;
  bool doReport;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.what; }

class EnvironmentSwitch : public FaultpostTest, public ::testing::WithParamInterface<EnvCase> {};

TEST_P(EnvironmentSwitch, DecidesSetUpAndReporting) {
  const EnvCase& p = GetParam();
  // A null skips setenv, while "" defines the variable with an empty value. The rows need both, as
  // the two must lead to the same result.
  if (p.disable) setenv("VNT_FAULTPOST_DISABLE", p.disable, 1);
  if (p.noReport) setenv("VNT_FAULTPOST_NO_REPORT", p.noReport, 1);
  // A disabled client also returns NS_OK, so success does not prove that a handler exists;
  // gExceptionHandler tells the two apart.
  EXPECT_EQ(SetUpClient(), NS_OK);
  EXPECT_EQ(Faultpost::gExceptionHandler != nullptr, p.setUp);
  EXPECT_EQ(Faultpost::AnnotateCrashReport(C("k"), C("v")), p.setUp ? NS_OK : NS_ERROR_NOT_INITIALIZED);
  if (p.setUp) {
    EXPECT_EQ(Faultpost::doReport, p.doReport);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, EnvironmentSwitch,
    ::testing::Values(EnvCase{"Neither", nullptr, nullptr, true, true},
                      EnvCase{"DisableOne", "1", nullptr, false, true},
                      EnvCase{"DisableEmptyCountsAsUnset", "", nullptr, true, true},
                      EnvCase{"NoReport", nullptr, "1", true, false},
                      EnvCase{"NoReportEmptyCountsAsUnset", nullptr, "", true, true}),
    CaseName());

TEST_F(FaultpostTest, ReportClientIsFaultpostInTheXreFolder) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  EXPECT_STREQ(Faultpost::faultpostPath, (xre_ / "faultpost").c_str());
}

TEST_F(FaultpostTest, ReportClientPathStaysEmptyWithoutAnAbsoluteFolder) {
  ASSERT_EQ(SetExceptionHandler(Folder(""), nullptr), NS_OK);
  // A set-up without a usable folder leaves a pointer to an empty string, while null is the state
  // after tear-down.
  ASSERT_NE(Faultpost::faultpostPath, nullptr);
  EXPECT_STREQ(Faultpost::faultpostPath, "");
}

TEST_F(FaultpostTest, NullXreFolderIsRefused) {
  EXPECT_EQ(SetExceptionHandler(nullptr, nullptr), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(Faultpost::gExceptionHandler, nullptr);
}

TEST_F(FaultpostTest, DumpsGoToThePerUserTemporaryFolder) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  // The name carries the effective user id: for id 1000 the folder is "orvex-1000" under scratch_.
  const std::string expected = scratch_ / ("orvex-" + std::to_string(geteuid()));
  EXPECT_EQ(Faultpost::gExceptionHandler->dump_path(), expected);
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a suitable folder would not pass for the
  // folder itself.
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be exactly
  // 0700, with nothing for group or others.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// A temporary folder that cannot be used fails the set-up; the objects
// made before are released by the next set-up or tear-down, never leaked
// (the sanitizer build checks) or made twice.
TEST_F(FaultpostTest, FailedSetUpThenSetUpAgain) {
  // A regular file under the folder's own name keeps the set-up from getting its dump folder.
  const std::string blocker = scratch_ / ("orvex-" + std::to_string(geteuid()));
  testsupport::WriteFile(blocker, "not a folder");
  EXPECT_EQ(SetUpClient(), NS_ERROR_FAILURE);
  EXPECT_EQ(Faultpost::gExceptionHandler, nullptr);
  EXPECT_EQ(Faultpost::AnnotateCrashReport(C("k"), C("v")), NS_ERROR_NOT_INITIALIZED);
  // The second failure in a row starts with the objects left by the first, the case in which they
  // could be made twice.
  EXPECT_EQ(SetUpClient(), NS_ERROR_FAILURE);
  unlink(blocker.c_str());
  ASSERT_EQ(SetUpClient(), NS_OK);
  EXPECT_EQ(testsupport::Lines(AnnotationText()).size(), 1u);
}

TEST_F(FaultpostTest, TearDownAfterFailedSetUpReleasesItsObjects) {
  const std::string blocker = scratch_ / ("orvex-" + std::to_string(geteuid()));
  // The link leads to an existing folder, yet set-up must fail: being able to reach a folder
  // through the name is not enough.
  ASSERT_EQ(symlink("/tmp", blocker.c_str()), 0);
  EXPECT_EQ(SetUpClient(), NS_ERROR_FAILURE);
  // The failed set-up leaves its table in place. Tear-down therefore has to release the objects
  // even though it returns NS_ERROR_NOT_INITIALIZED for the missing handler.
  EXPECT_NE(Faultpost::faultpostAPIData, nullptr);
  EXPECT_EQ(UnsetExceptionHandler(), NS_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(Faultpost::faultpostAPIData, nullptr);
  EXPECT_EQ(Faultpost::faultpostAPIData_Hash, nullptr);
  EXPECT_EQ(Faultpost::notesField, nullptr);
  EXPECT_EQ(Faultpost::faultpostPath, nullptr);
}

// A handler that is not in place would leave crashes unrecorded while the
// set-up reported success.
TEST_F(FaultpostTest, HandlerThatCannotBeInstalledFailsTheSetUp) {
  std::vector<std::unique_ptr<google_breakpad::ExceptionHandler>> others;
  for (int i = 0; i < 8; ++i) {
    // The last argument asks for installation at once. With eight such handlers alive, the
    // client's own cannot be installed.
    others.push_back(std::make_unique<google_breakpad::ExceptionHandler>("/tmp", nullptr, nullptr, nullptr, true));
  }
  EXPECT_EQ(SetUpClient(), NS_ERROR_FAILURE);
  EXPECT_EQ(Faultpost::gExceptionHandler, nullptr);
  // Destroying the handlers makes room again, and the same call then succeeds, so the earlier
  // failure leaves no lasting state.
  others.clear();
  EXPECT_EQ(SetUpClient(), NS_OK);
}

TEST_F(FaultpostTest, SetMinidumpPathMovesTheDumpsAndPicksANewName) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  const std::string firstName = Faultpost::gExceptionHandler->next_minidump_id();
  // The id is a GUID in text form: 32 hexadecimal digits and 4 hyphens make 36 characters.
  EXPECT_EQ(firstName.size(), 36u);
  // The folder does not exist, and the call still succeeds.
  ASSERT_EQ(Faultpost::SetMinidumpPath(NS_LITERAL_STRING("/not/yet/there")), NS_OK);
  EXPECT_EQ(Faultpost::gExceptionHandler->dump_path(), "/not/yet/there");
  EXPECT_NE(Faultpost::gExceptionHandler->next_minidump_id(), firstName);
}

TEST_F(FaultpostTest, SetMinidumpPathConvertsFromUtf16) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  nsString path;
  ASSERT_TRUE(path.Append(u"/tmp/d\u00e9j\u00e0"));
  ASSERT_EQ(Faultpost::SetMinidumpPath(path), NS_OK);
  EXPECT_EQ(Faultpost::gExceptionHandler->dump_path(), "/tmp/d\xc3\xa9j\xc3\xa0");
}

// The files a crash would leave, as crash-demo announces them: the dump and
// its annotation file share the handler's next name in its folder.
TEST_F(FaultpostTest, NextCrashFilesAreTheHandlersNextNameInItsFolder) {
  std::string folder = "unset", dump = "unset", extra = "unset";
  EXPECT_FALSE(Faultpost::GetNextCrashFiles(&folder, &dump, &extra));
  EXPECT_EQ(folder + dump + extra, "unsetunsetunset");
  ASSERT_EQ(SetUpClient(), NS_OK);
  ASSERT_EQ(Faultpost::SetMinidumpPath(NS_LITERAL_STRING("/not/yet/there")), NS_OK);
  ASSERT_TRUE(Faultpost::GetNextCrashFiles(&folder, &dump, &extra));
  const std::string base = std::string("/not/yet/there/") + Faultpost::gExceptionHandler->next_minidump_id();
  EXPECT_EQ(folder, "/not/yet/there");
  EXPECT_EQ(dump, base + ".dmp");
  EXPECT_EQ(extra, base + ".extra");
  ASSERT_EQ(Faultpost::UnsetExceptionHandler(), NS_OK);
  EXPECT_FALSE(Faultpost::GetNextCrashFiles(&folder, &dump, &extra));
}

}  // namespace
