/*
 * Runs the update thread's body on the calling thread and returns the lines it logged. The body
 * takes its input from globals, so SetUp resets what an earlier test left and RunThread sets the
 * source path just before the call. That path points into the string of mUpdate, hence TearDown
 * clears it while the directory object still exists.
 */
#include "update_fixture.h"

#include "actions.h"
#include "progress/progress_state.h"
#include "update_globals.h"
#include "update_thread.h"

void UpdateFixture::SetUp() {
  ASSERT_FALSE(mInstall.path().empty());
  ASSERT_FALSE(mUpdate.path().empty());
  PatchFile::sPatchIndex = 0;
  sQuit.store(false);
  sProgressVal.store(0.0f);
}

void UpdateFixture::TearDown() {
  gSourcePath = nullptr;
  gArchiveReader.Close();
}

void UpdateFixture::AddItem(const std::string& name, const Bytes& content, uint32_t mode) {
  mItems.push_back({name, content, mode});
}

std::string UpdateFixture::Install(const std::string& name, const Bytes& content, mode_t mode) {
  return mInstall.Write(name, content, mode);
}

std::vector<std::string> UpdateFixture::Run(const std::string& manifest, bool withManifest) {
  // The manifest goes into a copy: mItems stays as the test filled it, and a second Run does not
  // pack two manifests.
  std::vector<TestItem> items = mItems;
  if (withManifest) items.push_back({"update.manifest", manifest, 0644});
  EXPECT_TRUE(WriteArchive(mUpdate.File("update.upk"), items, mStaging.path()));
  return RunThread();
}

std::vector<std::string> UpdateFixture::RunWithoutArchive() {
  return RunThread();
}

std::vector<std::string> UpdateFixture::RunAgain(void (*before)(), void (*after)()) {
  return RunThread(before, after);
}

std::vector<std::string> UpdateFixture::RunThread(void (*before)(), void (*after)()) {
  gSourcePath = mUpdate.path().c_str();
  CapturedLog log;
  {
    ScopedCwd cwd(mInstall.path());
    if (before) before();
    UpdateThreadFunc(nullptr);
    if (after) after();
  }
  EXPECT_TRUE(sQuit.load()) << "the quit flag is set on every path";
  return Lines(log.Text());
}
