// The patch actions with patches of x86-64 programs ("UPDIFX10"): a whole
// update patches a compiled program into its next version, and a damaged
// patch of that kind fails with 8 and leaves the program as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "any_patch.h"
#include "elf_samples.h"
#include "exe_patch_maker.h"
#include "mapped_file_bytes.h"
#include "patch_maker.h"
#include "status.h"
#include "update_fixture.h"

namespace {

using Log = std::vector<std::string>;

class updater_exe_patch : public UpdateFixture {
 protected:
  // The first sample build (a position-independent executable) in both
  // versions, and the executable patch between them.
  void SetUp() override {
    UpdateFixture::SetUp();
    const ElfSampleBuild& build = ElfSampleBuilds().front();
    std::vector<unsigned char> old_bytes, new_bytes;
    std::string error;
    ASSERT_TRUE(CompileElfSample(mStaging.path(), build, ElfSampleSource(1), "v1", &old_bytes, &error)) << error;
    ASSERT_TRUE(CompileElfSample(mStaging.path(), build, ElfSampleSource(2), "v2", &new_bytes, &error)) << error;
    std::vector<unsigned char> plain, exe;
    ASSERT_EQ(MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(), new_bytes.size(), 1, &plain),
              kStatusOk);
    ASSERT_EQ(MakeExePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(), new_bytes.size(), plain, 1, &exe),
              kStatusOk);
    ASSERT_TRUE(AnyPatchIsExecutable(exe.data(), exe.size()));
    mOld.assign(old_bytes.begin(), old_bytes.end());
    mNew.assign(new_bytes.begin(), new_bytes.end());
    mPatch.assign(exe.begin(), exe.end());
  }

  Bytes mOld, mNew, mPatch;
};

TEST_F(updater_exe_patch, PatchesAProgramIntoItsNextVersion) {
  Install("bin/prog", mOld, 0755);
  AddItem("prog.patch", mPatch);
  const Log log = Run("patch \"prog.patch\" \"bin/prog\"\n");
  const Log expected = {
      "PREPARE PATCH bin/prog", "EXECUTE PATCH bin/prog", "FINISH PATCH bin/prog", "succeeded",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_TRUE(ReadFile(InstallPath("bin/prog")) == mNew) << "the patched program is the new version";
  EXPECT_EQ(ModeOf(InstallPath("bin/prog")), 0755);
}

TEST_F(updater_exe_patch, DamagedPatchFailsWithBadDataAndChangesNothing) {
  struct Damage {
    const char* name;
    size_t offset;  // from the end of the patch
  };
  // The last bytes belong to the inner patch's data; the result's checksum
  // in the header is byte 20.
  const Damage kDamages[] = {{"inner patch data", 1}, {"result checksum", 0}};
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    Install("bin/prog", mOld, 0755);
    Bytes patch = mPatch;
    const size_t at = damage.offset == 0 ? 20 : patch.size() - damage.offset;
    patch[at] = static_cast<char>(patch[at] ^ 0x5a);
    mItems.clear();
    AddItem("prog.patch", patch);
    const Log log = Run("patch \"prog.patch\" \"bin/prog\"\n");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(StatusText(), "failed: 8\n");
    EXPECT_TRUE(ReadFile(InstallPath("bin/prog")) == mOld) << "the program is put back";
    EXPECT_EQ(ListDir(InstallPath("bin")), std::vector<std::string>{"prog"});
  }
}

// The same with the program mapped rather than read (as a large one is):
// its labelled pages are given back instead of unlabelled, and the result
// is the same, or, for a damaged patch, the program is put back.
TEST_F(updater_exe_patch, MappedProgramIsPatchedOrPutBack) {
  FileBytes::sMapFrom = 1;
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "whole");
    Install("bin/prog", mOld, 0755);
    Bytes patch = mPatch;
    if (damaged) patch[patch.size() - 1] = static_cast<char>(patch[patch.size() - 1] ^ 0x5a);
    mItems.clear();
    AddItem("prog.patch", patch);
    Run("patch \"prog.patch\" \"bin/prog\"\n");
    EXPECT_EQ(StatusText(), damaged ? "failed: 8\n" : "succeeded\n");
    EXPECT_TRUE(ReadFile(InstallPath("bin/prog")) == (damaged ? mOld : mNew));
  }
  FileBytes::sMapFrom = FileBytes::kDefaultMapFrom;
}

}  // namespace
