#ifndef crashclient_tests_faultpost_fixture_h__
#define crashclient_tests_faultpost_fixture_h__

// A clean client for each test: its own temporary and settings folders,
// none of the client's environment variables, torn down at the end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "report_client_stand_in.h"
#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "nsCOMPtr.h"
#include "nsError.h"
#include "crashclient/nsFaultpost.h"
#include "nsFaultpostInternal.h"
#include "nsILocalFile.h"
#include "nsString.h"

class FaultpostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TMPDIR", scratch_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    unsetenv("VNT_FAULTPOST_DISABLE");
    unsetenv("VNT_FAULTPOST_NO_REPORT");
  }
  void TearDown() override {
    // The result is ignored, since a test that never set up the client gets
    // NS_ERROR_NOT_INITIALIZED here.
    Faultpost::UnsetExceptionHandler();
    Faultpost::doReport = true;
    Faultpost::showOSFaultpost = false;
    unsetenv("TMPDIR");
    unsetenv("XDG_CONFIG_HOME");
  }

  static nsCOMPtr<nsILocalFile> Folder(const std::string& path) {
    nsCOMPtr<nsILocalFile> file;
    EXPECT_EQ(NS_NewNativeLocalFile(nsDependentCString(path.c_str()), PR_TRUE, getter_AddRefs(file)), NS_OK);
    return file;
  }
  nsresult SetUpClient(const char* serverURL = nullptr) {
    return Faultpost::SetExceptionHandler(Folder(xre_.path()), serverURL);
  }
  static std::string AnnotationText() {
    return Faultpost::faultpostAPIData ? std::string(Faultpost::faultpostAPIData->get(),
                                                     Faultpost::faultpostAPIData->Length())
                                       : std::string("<none>");
  }

  testsupport::ScratchDir scratch_;
  testsupport::ScratchDir xre_;
};

// Names parameterised cases after their "what" field.
struct CaseName {
  // GoogleTest needs these names to be unique within a table and made of letters and digits.
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& aInfo) const {
    return aInfo.param.what;
  }
};

inline nsCString C(const std::string& s) {
  nsCString out;
  EXPECT_TRUE(out.Assign(s.data(), static_cast<PRUint32>(s.size())));
  return out;
}

#endif  // crashclient_tests_faultpost_fixture_h__
