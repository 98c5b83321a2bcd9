// The per-user temporary folder: made when missing, refused when another
// user could have planted or could change it. Run as nobody, so that the
// ownership and permission checks mean something even when the tests run
// as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "folders/user_temporary_folder.h"
#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

namespace {

// Outcomes of the lookup in the child.
constexpr int kFound = 0;
constexpr int kRefused = 1;
constexpr int kWrongPath = 2;

// Looks the folder up as nobody with TMPDIR=base.
int LookUpAsNobody(const std::string& base) {
  return testsupport::RunAsNobody([&] {
    setenv("TMPDIR", base.c_str(), 1);
    char path[1024];
    if (!folders::FindUserTemporaryFolder(path, sizeof(path))) return kRefused;
    return std::string(path) == base + "/orvex-" + std::to_string(geteuid()) ? kFound : kWrongPath;
  });
}

std::string NobodysFolder(const std::string& base) {
  return base + "/orvex-" + std::to_string(testsupport::IsRoot() ? 65534u : geteuid());
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A shared base like /tmp: everybody may write, the sticky bit set.
    ASSERT_EQ(chmod(base_.path().c_str(), 01777), 0);
  }
  testsupport::ScratchDir base_;
};

TEST_F(FolderTest, MissingFolderIsCreatedPrivate) {
  EXPECT_EQ(LookUpAsNobody(base_.path()), kFound);
  EXPECT_EQ(testsupport::ModeOf(NobodysFolder(base_.path())), 0700);
  // And found again as it is.
  EXPECT_EQ(LookUpAsNobody(base_.path()), kFound);
}

struct Planted {
  const char* what;
  int mode;  // of a folder nobody owns
  bool accepted;
};

void PrintTo(const Planted& c, std::ostream* os) { *os << c.what; }

class OwnFolder : public FolderTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(OwnFolder, IsRefusedWhenOthersMayWrite) {
  const std::string folder = NobodysFolder(base_.path());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(GetParam().mode)), 0);
  ASSERT_TRUE(testsupport::GiveToNobody(folder));
  EXPECT_EQ(LookUpAsNobody(base_.path()), GetParam().accepted ? kFound : kRefused);
}

INSTANTIATE_TEST_SUITE_P(Modes, OwnFolder,
                         ::testing::Values(Planted{"Private", 0700, true}, Planted{"ReadableByAll", 0755, true},
                                           Planted{"GroupWritable", 0770, false},
                                           Planted{"WorldWritable", 0707, false},
                                           Planted{"WorldWritableSticky", 01777, false}),
                         [](const ::testing::TestParamInfo<Planted>& i) { return std::string(i.param.what); });

TEST_F(FolderTest, FolderOfAnotherUserIsRefused) {
  TESTSUPPORT_SKIP_UNLESS_ROOT();
  const std::string folder = NobodysFolder(base_.path());
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);  // root's, in nobody's place
  EXPECT_EQ(LookUpAsNobody(base_.path()), kRefused);
}

TEST_F(FolderTest, SymbolicLinkIsRefusedEvenToAGoodFolder) {
  testsupport::ScratchDir target;
  ASSERT_TRUE(testsupport::GiveToNobody(target.path()));
  ASSERT_EQ(chmod(target.path().c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.path().c_str(), NobodysFolder(base_.path()).c_str()), 0);
  EXPECT_EQ(LookUpAsNobody(base_.path()), kRefused);
}

TEST_F(FolderTest, FileInItsPlaceIsRefused) {
  ASSERT_TRUE(testsupport::WriteFile(NobodysFolder(base_.path()), "x", 0600));
  ASSERT_TRUE(testsupport::GiveToNobody(NobodysFolder(base_.path())));
  EXPECT_EQ(LookUpAsNobody(base_.path()), kRefused);
}

TEST_F(FolderTest, BaseThatCannotBeWrittenFails) {
  ASSERT_EQ(chmod(base_.path().c_str(), 0755), 0);  // root's, not writable by nobody
  if (!testsupport::IsRoot()) GTEST_SKIP() << "the owner can write its own folder";
  EXPECT_EQ(LookUpAsNobody(base_.path()), kRefused);
}

// A folder named by the user (a dump folder given on a command line) gets
// the same checks, as nobody; a missing one is told apart.
int CheckAsNobody(const std::string& path) {
  return testsupport::RunAsNobody([&] { return static_cast<int>(folders::CheckUserFolder(path.c_str())); });
}

struct Named {
  const char* what;
  int mode;       // of the folder nobody owns; 0: nothing made
  bool link;      // named through a symbolic link to it
  bool file;      // a file in its place
  folders::FolderCheck check;
};

void PrintTo(const Named& c, std::ostream* os) { *os << c.what; }

class NamedFolder : public FolderTest, public ::testing::WithParamInterface<Named> {};

TEST_P(NamedFolder, GetsTheTemporaryFoldersChecks) {
  const Named& c = GetParam();
  const std::string folder = base_ / "dumps";
  if (c.file) {
    ASSERT_TRUE(testsupport::WriteFile(folder, "x", 0600));
  } else if (c.mode != 0) {
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(c.mode)), 0);
  }
  if (c.file || c.mode != 0) {
    ASSERT_TRUE(testsupport::GiveToNobody(folder));
  }
  std::string named = folder;
  if (c.link) {
    named = base_ / "link";
    ASSERT_EQ(symlink(folder.c_str(), named.c_str()), 0);
  }
  EXPECT_EQ(CheckAsNobody(named), static_cast<int>(c.check));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamedFolder,
    ::testing::Values(Named{"Private", 0700, false, false, folders::FolderCheck::kPrivate},
                      Named{"ReadableByAll", 0755, false, false, folders::FolderCheck::kPrivate},
                      Named{"GroupWritable", 0770, false, false, folders::FolderCheck::kRefused},
                      Named{"WorldWritableSticky", 01777, false, false, folders::FolderCheck::kRefused},
                      Named{"LinkToAPrivateOne", 0700, true, false, folders::FolderCheck::kRefused},
                      Named{"File", 0, false, true, folders::FolderCheck::kRefused},
                      Named{"Missing", 0, false, false, folders::FolderCheck::kMissing}),
    [](const ::testing::TestParamInfo<Named>& i) { return std::string(i.param.what); });

TEST_F(FolderTest, NamedFolderOfAnotherUserIsRefused) {
  TESTSUPPORT_SKIP_UNLESS_ROOT();
  const std::string folder = base_ / "dumps";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);  // root's
  EXPECT_EQ(CheckAsNobody(folder), static_cast<int>(folders::FolderCheck::kRefused));
}

TEST(UserTemporaryFolder, RelativeTmpdirMeansSlashTmp) {
  setenv("TMPDIR", "relative/dir", 1);
  char path[1024];
  const bool found = folders::FindUserTemporaryFolder(path, sizeof(path));
  unsetenv("TMPDIR");
  ASSERT_TRUE(found);
  EXPECT_EQ(std::string(path), "/tmp/orvex-" + std::to_string(geteuid()));
}

TEST(UserTemporaryFolder, PathThatDoesNotFitFails) {
  setenv("TMPDIR", "/tmp", 1);
  char path[12];
  EXPECT_FALSE(folders::FindUserTemporaryFolder(path, sizeof(path)));
  unsetenv("TMPDIR");
}

}  // namespace
