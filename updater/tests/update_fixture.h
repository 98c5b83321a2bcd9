#ifndef updater_tests_update_fixture_h__
#define updater_tests_update_fixture_h__

// Runs whole updates in-process: an installation tree (the working
// directory during the run), an update directory with "update.upk" made
// from the items added, and the update thread's body run on the test's
// thread with the log captured.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

class UpdateFixture : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // An item of the archive made by Run.
  void AddItem(const std::string& name, const Bytes& content, uint32_t mode = 0644);
  // A file of the installation tree.
  std::string Install(const std::string& name, const Bytes& content, mode_t mode = 0644);
  std::string InstallPath(const std::string& name) const { return mInstall.File(name); }
  std::string UpdatePath(const std::string& name) const { return mUpdate.File(name); }

  // Writes the archive (with `manifest` as its "update.manifest" item unless
  // `withManifest` is false) and runs the update thread's body; returns the
  // log's lines.
  std::vector<std::string> Run(const std::string& manifest, bool withManifest = true);
  // Runs without any archive in the update directory.
  std::vector<std::string> RunWithoutArchive();
  // Runs again with the archive as it is, calling `before` just before the
  // update thread's body and `after` just after it.
  std::vector<std::string> RunAgain(void (*before)(), void (*after)());

  // Content of "update.status".
  std::string StatusText() const { return ReadFile(mUpdate.File("update.status")); }

  ScratchDir mInstall;
  ScratchDir mUpdate;
  ScratchDir mStaging;
  std::vector<TestItem> mItems;

 private:
  std::vector<std::string> RunThread(void (*before)() = nullptr, void (*after)() = nullptr);
};

#endif  // updater_tests_update_fixture_h__
