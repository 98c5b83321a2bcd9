// Annotations and notes: the rules for keys and values, escaping, the
// annotation text, and what every call does before set-up.
#include <algorithm>
#include <regex>
#include <vector>

#include "faultpost_fixture.h"
#include "nsReadableUtils.h"

namespace {

using Faultpost::AnnotateCrashReport;
using Faultpost::AppendAppNotesToCrashReport;
using Faultpost::GetAnnotation;

// Checks annotations from two sides: the value GetAnnotation returns, and the text kept for the
// crash-time file. Stored gives the first, with "<absent>" standing for a key that is not there,
// so one string comparison covers both outcomes. The parameterised suites feed refused and
// accepted pairs through the same steps, and the single tests cover replacing, notes, set-up,
// ordering and memory failure. Apart from the test of calls before set-up, each test must call
// SetUpClient first.
std::string Stored(const std::string& key) {
  nsCString value;
  if (!GetAnnotation(C(key), value)) return "<absent>";
  return std::string(value.get(), value.Length());
}

TEST_F(FaultpostTest, EveryCallBeforeSetUpReportsNotInitialised) {
  EXPECT_EQ(AnnotateCrashReport(C("k"), C("v")), NS_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(AppendAppNotesToCrashReport(C("v")), NS_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(Faultpost::SetMinidumpPath(NS_LITERAL_STRING("/tmp")), NS_ERROR_NOT_INITIALIZED);
  // Filled beforehand, so that a failed lookup that clears or overwrites its output would show.
  nsCString untouched("kept");
  EXPECT_FALSE(GetAnnotation(C("k"), untouched));
  EXPECT_TRUE(untouched.Equals(NS_LITERAL_CSTRING("kept")));
  EXPECT_EQ(Faultpost::UnsetExceptionHandler(), NS_ERROR_NOT_INITIALIZED);
}

// Key and value are std::string, not char pointers, because some cases hold a NUL inside.
struct Refusal {
  const char* what;
  std::string key;
  std::string value;
};

// Makes googletest print the case's label instead of the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.what; }

class RefusedAnnotation : public FaultpostTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedAnnotation, IsRefusedAndChangesNothing) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  ASSERT_EQ(AnnotateCrashReport(C("before"), C("x")), NS_OK);
  // Taken after a successful annotation, so the comparison below also proves that a refusal leaves
  // earlier entries alone.
  const std::string text = AnnotationText();
  EXPECT_EQ(AnnotateCrashReport(C(GetParam().key), C(GetParam().value)), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(AnnotationText(), text);
  EXPECT_EQ(Stored(GetParam().key), "<absent>");
}

// The explicit lengths keep the NUL in the string: built from the bare literal, "a\0b" would stop
// at "a" and be a valid value. A line feed is refused only in keys; in values it is escaped.
INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedAnnotation,
    ::testing::Values(Refusal{"EqualsInKey", "test=something", "some data"},
                      Refusal{"LineFeedInKey", "test\nsomething", "some data"},
                      Refusal{"KeyIsEquals", "=", "v"}, Refusal{"KeyIsLineFeed", "\n", "v"},
                      Refusal{"NulInValue", "k", std::string("a\0b", 3)},
                      Refusal{"ValueIsNul", "k", std::string("\0", 1)}),
    CaseName());

// The last field is the value as it must read back, after escaping.
struct Stored_ {
  const char* what;
  std::string key;
  std::string value;
  std::string stored;
};

void PrintTo(const Stored_& c, std::ostream* os) { *os << c.what; }

class AcceptedAnnotation : public FaultpostTest, public ::testing::WithParamInterface<Stored_> {};

TEST_P(AcceptedAnnotation, IsStoredEscapedAndWrittenAsOneLine) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  const Stored_& p = GetParam();
  ASSERT_EQ(AnnotateCrashReport(C(p.key), C(p.value)), NS_OK);
  EXPECT_EQ(Stored(p.key), p.stored);
  // Only the value is escaped. The key goes into the line as given, so an empty key yields "=v".
  const std::string line = p.key + "=" + p.stored + "\n";
  EXPECT_NE(AnnotationText().find(line), std::string::npos) << AnnotationText();
}

// Backslashes are doubled and line feeds become a backslash and an n. Backslash then line feed,
// two characters, thus becomes four. Without the doubling, a value that already held a backslash
// and an n would look the same as an escaped line feed.
INSTANTIATE_TEST_SUITE_P(
    Rules, AcceptedAnnotation,
    ::testing::Values(Stored_{"Plain", "test", "some data", "some data"},
                      Stored_{"EqualsInValue", "k", "a=b", "a=b"},
                      Stored_{"LineFeedInValue", "k", "a\nb", "a\\nb"},
                      Stored_{"BackslashDoubled", "k", "a\\b", "a\\\\b"},
                      // An escaped-looking value is not escaped twice.
                      Stored_{"BackslashAndN", "k", "\\n", "\\\\n"},
                      Stored_{"BackslashThenLineFeed", "k", "\\\n", "\\\\\\n"},
                      Stored_{"CarriageReturnInKey", "a\rb", "v", "v"},
                      Stored_{"NulInKey", std::string("a\0b", 3), "v", "v"},
                      Stored_{"EmptyKey", "", "v", "v"}, Stored_{"EmptyValue", "k", "", ""}),
    CaseName());

TEST_F(FaultpostTest, SettingAKeyAgainReplacesItsValue) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  ASSERT_EQ(AnnotateCrashReport(C("test"), C("some data")), NS_OK);
  ASSERT_EQ(AnnotateCrashReport(C("test"), C("some other data")), NS_OK);
  EXPECT_EQ(Stored("test"), "some other data");
  const std::string text = AnnotationText();
  EXPECT_EQ(text.find("test=some data\n"), std::string::npos);
  // Equal first and last positions rule out a second line for the key.
  EXPECT_EQ(text.find("test="), text.rfind("test="));
}

TEST_F(FaultpostTest, NotesAccumulateWithoutSeparatorAndAreEscaped) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  ASSERT_EQ(AppendAppNotesToCrashReport(C("some data")), NS_OK);
  ASSERT_EQ(AppendAppNotesToCrashReport(C("some other data")), NS_OK);
  EXPECT_EQ(Stored("Notes"), "some datasome other data");
  // The new fragment holds a line feed and a final backslash; both are escaped as in ordinary
  // values.
  ASSERT_EQ(AppendAppNotesToCrashReport(C("\nend\\")), NS_OK);
  EXPECT_EQ(Stored("Notes"), "some datasome other data\\nend\\\\");
  EXPECT_EQ(AppendAppNotesToCrashReport(C(std::string("\0", 1))), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(Stored("Notes"), "some datasome other data\\nend\\\\");
}

TEST_F(FaultpostTest, SetUpAnnotatesStartupTimeOnly) {
  const long before = static_cast<long>(time(nullptr));
  ASSERT_EQ(SetUpClient(), NS_OK);
  const long after = static_cast<long>(time(nullptr));
  std::smatch m;
  const std::string text = AnnotationText();
  // The pattern must match the whole text, so any further annotation made by set-up fails here
  // too.
  ASSERT_TRUE(std::regex_match(text, m, std::regex("StartupTime=([0-9]+)\n"))) << text;
  const long startup = std::stol(m[1]);
  EXPECT_GE(startup, before);
  EXPECT_LE(startup, after);
}

TEST_F(FaultpostTest, SetUpWithServerUrlAnnotatesItToo) {
  ASSERT_EQ(SetUpClient("https://crash.example/submit"), NS_OK);
  EXPECT_EQ(Stored("ServerURL"), "https://crash.example/submit");
  // Two lines: StartupTime and ServerURL.
  EXPECT_EQ(testsupport::Lines(AnnotationText()).size(), 2u);
}

TEST_F(FaultpostTest, AnnotationTextFollowsTheTableNotTheCallOrder) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(AnnotateCrashReport(C("key" + std::to_string(i)), C(std::to_string(i))), NS_OK);
  }
  // Every pair exactly once, and in the table's enumeration order.
  std::string expected;
  // The expected text is built by walking the client's own table, so the test does not depend on
  // how keys hash. The lambda captures nothing, which lets it serve as a plain callback; the
  // output string travels through the last argument.
  PL_DHashTableEnumerate(
      Faultpost::faultpostAPIData_Hash->GetTable(),
      [](PLDHashTable*, PLDHashEntryHdr* h, PRUint32, void* arg) -> PLDHashOperator {
        auto* e = static_cast<Faultpost::AnnotationEntry*>(h);
        std::string& out = *static_cast<std::string*>(arg);
        out += std::string(e->GetKey().BeginReading(), e->GetKey().Length()) + "=" +
               std::string(e->mData.get(), e->mData.Length()) + "\n";
        return PL_DHASH_NEXT;
      },
      &expected);
  EXPECT_EQ(AnnotationText(), expected);
  // The 40 keys added here plus StartupTime from set-up.
  EXPECT_EQ(testsupport::Lines(expected).size(), 41u);
}

// Out of memory at any point of an annotation: either it is stored
// escaped, or the call says so; a line feed in the value never reaches
// the annotation text raw, where it would start a line of its own.
TEST_F(FaultpostTest, AnnotationThatRunsOutOfMemoryIsReportedNeverHalfEscaped) {
  ASSERT_EQ(SetUpClient(), NS_OK);
  // Each escape lengthens the copy: the line feeds outgrow its first room.
  const std::string value = std::string(60, '\n') + "Injected=1";
  // Built before the countdown is armed, so that the test's own strings cannot be what runs out of
  // memory.
  const nsCString key = C("Key"), data = C(value);
  // Stored once first, the key and the room for its escaped value exist:
  // a failure inside the escaping is then the only one the call can meet.
  ASSERT_EQ(AnnotateCrashReport(key, data), NS_OK);
  int failures = 0;
  // Each round starts the countdown one higher, moving the failure to a later allocation until the
  // call gets through.
  for (long after = 0; after < 40; ++after) {
    nsMemory::SetFailureCountdownForTesting(after);
    const nsresult rv = AnnotateCrashReport(key, data);
    // Switched off straight after the call, before the checks below allocate strings of their own.
    nsMemory::SetFailureCountdownForTesting(-1);
    if (rv != NS_OK) {
      EXPECT_EQ(rv, NS_ERROR_OUT_OF_MEMORY) << "after " << after;
      ++failures;
    } else {
      std::string escaped;
      // Sixty line feeds become 120 characters; with the ten of "Injected=1" the stored value is
      // 130 long.
      for (int i = 0; i < 60; ++i) escaped += "\\n";
      EXPECT_EQ(Stored("Key"), escaped + "Injected=1") << "after " << after;
      const std::vector<std::string> lines = testsupport::Lines(AnnotationText());
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "Key=" + escaped + "Injected=1"), 1) << "after " << after;
    }
    // Checked after failures as well: whatever text a failed call leaves behind must not hold the
    // tail of the value as a line of its own.
    for (const std::string& line : testsupport::Lines(AnnotationText())) {
      EXPECT_NE(line.rfind("Injected=", 0), 0u) << "after " << after;
    }
  }
  // Without this the test would pass even if no allocation had ever failed.
  EXPECT_GT(failures, 0) << "the countdown never reached the annotation";
}

}  // namespace
