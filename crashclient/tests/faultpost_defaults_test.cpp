// The "OSFaultpost" user default as the client reads it, and a settings
// file that the toolkit cannot read.
#include <sys/stat.h>

#include "faultpost_fixture.h"
#include "nsIComponentRegistrar.h"
#include "nsIFactory.h"
#include "crashclient/nsIFaultpost.h"
#include "nsISupportsImpl.h"
#include "nsOrvex.h"
#include "toolkit/exception.h"

namespace {

// What the stand-in crash-reporter service was told.
int sReportedExceptions = 0;
std::string sReportedName;

// Stands in for the service that receives toolkit exceptions and notes each call in the two
// globals above. Its destructor is private because reference counting ends its life.
class RecordingFaultpost final : public nsIFaultpost {
 public:
  NS_DECL_ISUPPORTS
  NS_IMETHOD AppendToolkitExceptionInfo(const ToolkitException* aException) override {
    ++sReportedExceptions;
    // The name is copied into a string, so the test can check it after the call has ended.
    sReportedName = aException->name;
    return NS_OK;
  }

 private:
  ~RecordingFaultpost() = default;
};
NS_IMPL_ISUPPORTS1(RecordingFaultpost, nsIFaultpost)

class RecordingFactory final : public nsIFactory {
 public:
  NS_DECL_ISUPPORTS
  NS_IMETHOD CreateInstance(nsISupports* aOuter, REFNSIID aIID, void** aResult) override {
    return NS_ConstructComponent<RecordingFaultpost>(aOuter, aIID, aResult);
  }
  NS_IMETHOD LockFactory(PRBool) override { return NS_OK; }

 private:
  ~RecordingFactory() = default;
};
NS_IMPL_ISUPPORTS1(RecordingFactory, nsIFactory)

const nsCID kRecordingCID = {0x0b9e31c2, 0x7d44, 0x4f0a, {0x91, 0x2e, 0x5c, 0x33, 0x80, 0x1d, 0x6a, 0x47}};

class DefaultsTest : public FaultpostTest {
 protected:
  void WriteDefaults(const std::string& text) {
    mkdir((scratch_ / "config").c_str(), 0700);
    mkdir((scratch_ / "config/orvex").c_str(), 0700);
    testsupport::WriteFile(scratch_ / "config/orvex/user-defaults.conf", text);
  }
  bool ReadWithService(std::string* logged) {
    sReportedExceptions = 0;
    sReportedName.clear();
    NS_InitORVEX2(nullptr, nullptr, nullptr);
    nsCOMPtr<nsIComponentRegistrar> registrar;
    EXPECT_EQ(NS_GetComponentRegistrar(getter_AddRefs(registrar)), NS_OK);
    nsCOMPtr<nsIFactory> factory = new RecordingFactory();
    registrar->RegisterFactory(kRecordingCID, "recording faultpost", NS_FAULTPOST_CONTRACTID, factory);
    ::testing::internal::CaptureStderr();
    const bool value = Faultpost::PassToOSFaultpost();
    *logged = ::testing::internal::GetCapturedStderr();
    registrar = nullptr;
    NS_ShutdownORVEX(nullptr);
    return value;
  }
};

struct DefaultsCase {
  const char* what;
  const char* file;  // null: no settings file
  bool value;
};

void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.what; }

class DefaultsValue : public DefaultsTest, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(DefaultsValue, ReadsWithoutException) {
  // A null file leaves the settings file missing, while the Empty case writes one of zero bytes.
  // Neither counts as an error.
  if (GetParam().file) WriteDefaults(GetParam().file);
  std::string logged;
  EXPECT_EQ(ReadWithService(&logged), GetParam().value);
  EXPECT_EQ(logged, "");
  EXPECT_EQ(sReportedExceptions, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultsValue,
    ::testing::Values(DefaultsCase{"NoFile", nullptr, false},
                      DefaultsCase{"True", "[Defaults]\nOSFaultpost=true\n", true},
                      DefaultsCase{"False", "[Defaults]\nOSFaultpost=false\n", false},
                      DefaultsCase{"OtherKeyOnly", "[Defaults]\nSomething=true\n", false},
                      DefaultsCase{"OtherGroupOnly", "[Other]\nOSFaultpost=true\n", false},
                      DefaultsCase{"Empty", "", false}),
    CaseName());

struct BrokenCase {
  const char* what;
  const char* file;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

class BrokenDefaults : public DefaultsTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenDefaults, IsAToolkitExceptionLoggedAndPassedOn) {
  WriteDefaults(GetParam().file);
  std::string logged;
  EXPECT_FALSE(ReadWithService(&logged));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_TRUE(logged.rfind("Faultpost: caught a toolkit exception [UserDefaultsReadException: ", 0) == 0)
      << logged;
  EXPECT_EQ(logged.back(), '\n');
  // Together with the check of the last character, this requires the whole message to be one
  // complete line, whatever text the exception carries.
  EXPECT_EQ(testsupport::Lines(logged).size(), 1u);
  EXPECT_EQ(sReportedExceptions, 1);
  EXPECT_EQ(sReportedName, "UserDefaultsReadException");
}

// The first file cannot be parsed at all; the second parses but holds a value that is not a
// boolean. Both must arrive under the same exception name.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenDefaults,
    ::testing::Values(BrokenCase{"NotAKeyFile", "this is not a key file\n"},
                      BrokenCase{"NotABoolean", "[Defaults]\nOSFaultpost=perhaps\n"}),
    CaseName());

// The component system is not started here, so no recording service is registered. The log line
// and the false result must not depend on one.
TEST_F(DefaultsTest, BrokenFileWithoutServiceIsStillLoggedAndFalse) {
  WriteDefaults("[Defaults\n");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Faultpost::PassToOSFaultpost());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("UserDefaultsReadException"), std::string::npos);
}

TEST_F(DefaultsTest, SetUpTakesTheDefault) {
  WriteDefaults("[Defaults]\nOSFaultpost=true\n");
  ASSERT_EQ(SetUpClient(), NS_OK);
  // TearDown resets this global to false after each test, so a true value here comes from the
  // settings file through set-up.
  EXPECT_TRUE(Faultpost::showOSFaultpost);
}

}  // namespace
