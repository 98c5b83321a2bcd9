// End-to-end tests of the updiff program: exit status, messages and files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "binary_like.h"
#include "elf_samples.h"
#include "testsupport/files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<unsigned char>;

// Puts the program's path before the arguments, so a test lists just what follows it on the
// command line. The options of RunProgram keep their defaults, so file names are best given as
// full paths in a scratch directory.
RunResult Updiff(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {UPDIFF_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// The first newline must also be the last character: "a\n" passes, while "a\nb\n" fails because
// its first newline is at 1 and not at 3. The check for empty text has to come first, as back() on
// an empty string is undefined.
bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// A sparse file of `size` bytes: no data is written.
bool MakeSparse(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ftruncate(fd, size) == 0;
  // close() stands on the left of && so that the descriptor is closed even when ftruncate()
  // failed.
  return close(fd) == 0 && ok;
}

TEST(updiff_cli, MakesAndAppliesAPatch) {
  ScratchDir dir;
  const Bytes old_bytes = MakeBinaryLike(11, 100000, {});
  const Bytes new_bytes = MakeBinaryLike(11, 100000, MakeScatteredEdits(12, 5));
  // 0750 differs from the 0644 that updiff's apply command starts from, so the mode check at the
  // end can tell copied bits from that default.
  ASSERT_TRUE(WriteFile(dir / "old", old_bytes, 0750));
  ASSERT_TRUE(WriteFile(dir / "new", new_bytes));

  RunResult made = Updiff({dir / "old", dir / "new", dir / "patch"});
  EXPECT_EQ(0, made.exit_status);
  EXPECT_EQ("", made.out);
  EXPECT_EQ("", made.err);
  EXPECT_EQ("UPDIFF10", ReadFile(dir / "patch").substr(0, 8));

  RunResult applied = Updiff({"--apply", dir / "old", dir / "patch", dir / "out"});
  EXPECT_EQ(0, applied.exit_status);
  EXPECT_EQ("", applied.err);
  EXPECT_TRUE(ReadBytes(dir / "out") == new_bytes);
  struct stat st;
  ASSERT_EQ(0, stat((dir / "out").c_str(), &st));
  // The mask drops the file type from st_mode and leaves the permission, set-id and sticky bits.
  EXPECT_EQ(0750u, st.st_mode & 07777) << "the patched file keeps the old file's bits";
}

// A plain patch whose output is several 1 MiB pieces, made on more than one
// thread, and the same patch cut short or with a triple damaged in its
// middle: the output is whole, or there is no output file at all.
TEST(updiff_cli, AppliesAPatchOfManyPiecesWholeOrNotAtAll) {
  ScratchDir dir;
  // 3,500,000 bytes make three full pieces of 1,048,576 bytes and a fourth of 354,272, so the case
  // of a short last piece is covered too.
  const Bytes old_bytes = MakeBinaryLike(21, 3500000, {});
  const Bytes new_bytes = MakeBinaryLike(21, 3500000, MakeScatteredEdits(22, 40));
  ASSERT_TRUE(WriteFile(dir / "old", old_bytes));
  ASSERT_TRUE(WriteFile(dir / "new", new_bytes));
  ASSERT_EQ(0, Updiff({dir / "old", dir / "new", dir / "patch"}).exit_status);
  const std::string patch = ReadFile(dir / "patch");
  // The offsets used below hold for the plain format, so a patch of the other kind has to stop the
  // test here.
  ASSERT_EQ("UPDIFF10", patch.substr(0, 8));

  RunResult applied = Updiff({"--apply", dir / "old", dir / "patch", dir / "out"});
  EXPECT_EQ(0, applied.exit_status) << applied.err;
  EXPECT_TRUE(ReadBytes(dir / "out") == new_bytes);

  // The control block's size, then its middle triple's diff count made huge.
  const size_t control = (static_cast<unsigned char>(patch[20]) << 24) |
                         (static_cast<unsigned char>(patch[21]) << 16) |
                         (static_cast<unsigned char>(patch[22]) << 8) | static_cast<unsigned char>(patch[23]);
  // Two triples of 12 bytes are the least that puts the middle one after the first: 24 / 12 / 2 =
  // 1.
  ASSERT_GE(control, 24u);
  std::string damaged = patch;
  // The control block follows a header of 32 bytes. The divisions round down to a whole triple: a
  // block of 60 bytes has five, 60 / 12 / 2 = 2, and the damage starts at 32 + 24 = 56.
  const size_t middle = 32 + (control / 12 / 2) * 12;
  // Four equal bytes read the same in either byte order. With the top bit clear, 0x7f7f7f7f stays
  // positive as a signed 32-bit number, and at over two billion it is far beyond the 3,500,000
  // bytes of either file.
  for (size_t i = 0; i < 4; ++i) damaged[middle + i] = '\x7f';
  ASSERT_TRUE(WriteFile(dir / "damaged", damaged));
  ASSERT_TRUE(WriteFile(dir / "cut", patch.substr(0, patch.size() - 1)));
  for (const char* name : {"damaged", "cut"}) {
    // The output is "out2" because "out" is left from the successful run above and would defeat
    // the check that no file exists.
    RunResult failed = Updiff({"--apply", dir / "old", dir / name, dir / "out2"});
    EXPECT_EQ(1, failed.exit_status) << name;
    EXPECT_TRUE(OneLine(failed.err)) << name << ": " << failed.err;
    EXPECT_NE(0, access((dir / "out2").c_str(), F_OK)) << name;
  }
}

TEST(updiff_cli, UsageErrorsExitWith2) {
  // "--apply a b" and "--bogus a b" have as many arguments as OLD NEW PATCH, so they show that a
  // leading dash keeps a line from being taken for that form.
  const std::vector<std::vector<std::string>> kBadLines = {
      {}, {"a"}, {"a", "b"}, {"a", "b", "c", "d"}, {"--apply", "a", "b"}, {"--bogus", "a", "b"}};
  for (const auto& args : kBadLines) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult result = Updiff(args);
    EXPECT_EQ(2, result.exit_status);
    // An unknown option is named on a line before the usage.
    EXPECT_NE(std::string::npos, result.err.find("usage: updiff OLD NEW PATCH\n")) << result.err;
  }
}

struct FailureCase {
  const char* name;
  std::function<void(const ScratchDir&)> setup;
  std::vector<std::string> args;  // relative names are taken in the scratch directory
  const char* message_part;
  const char* must_not_exist;
};

TEST(updiff_cli, FailuresGiveOneLineAndNoOutputFile) {
  // Serves as a setup by itself and as the first step of the setups that capture it by reference,
  // so it must outlive kCases.
  auto small_pair = [](const ScratchDir& dir) {
    WriteFile(dir / "old", "old contents of the file\n");
    WriteFile(dir / "new", "new contents of the file\n");
  };
  const FailureCase kCases[] = {
      {"missing old", [](const ScratchDir& dir) { WriteFile(dir / "new", "x"); },
       {"old", "new", "patch"}, "old: cannot open", "patch"},
      {"old is a directory", [](const ScratchDir& dir) { WriteFile(dir / "new", "x"); mkdir((dir / "d").c_str(), 0755); },
       {"d", "new", "patch"}, "d: not a regular file", "patch"},
      {"old of 2 GiB", [](const ScratchDir& dir) { MakeSparse(dir / "old", off_t{1} << 31); WriteFile(dir / "new", "x"); },
       {"old", "new", "patch"}, "old: file is 2 GiB or larger", "patch"},
      {"new of 2 GiB", [](const ScratchDir& dir) { WriteFile(dir / "old", "x"); MakeSparse(dir / "new", off_t{1} << 31); },
       {"old", "new", "patch"}, "new: file is 2 GiB or larger", "patch"},
      {"patch into a missing directory", small_pair, {"old", "new", "no/such/patch"}, "cannot create",
       "no/such/patch"},
      {"apply: not a patch",
       [](const ScratchDir& dir) { WriteFile(dir / "old", "x"); WriteFile(dir / "patch", std::string(40, 'p')); },
       {"--apply", "old", "patch", "out"}, "not a valid patch: malformed", "out"},
      {"apply: patch with a byte appended",
       [&](const ScratchDir& dir) {
         small_pair(dir);
         RunProgram({UPDIFF_PATH, dir / "old", dir / "new", dir / "patch"});
         // ReadFile runs while the argument is being built, before WriteFile opens the same path
         // for writing.
         WriteFile(dir / "patch", ReadFile(dir / "patch") + "!");
       },
       {"--apply", "old", "patch", "out"}, "not a valid patch", "out"},
      {"apply: wrong old file",
       [&](const ScratchDir& dir) {
         small_pair(dir);
         RunProgram({UPDIFF_PATH, dir / "old", dir / "new", dir / "patch"});
         // The new contents have the same 25 bytes in length and differ only in the case of three
         // letters. The size comparison therefore passes, and the checksum has to find the
         // difference.
         WriteFile(dir / "old", "OLD contents of the file\n");
       },
       {"--apply", "old", "patch", "out"}, "not the file that", "out"},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps an output or input of one case from deciding the next.
    ScratchDir dir;
    c.setup(dir);
    std::vector<std::string> args;
    // Options pass unchanged and names become full paths. The expected "old: cannot open"
    // therefore matches the end of a path and the text after it.
    for (const std::string& arg : c.args) args.push_back(arg[0] == '-' ? arg : dir / arg);
    RunResult result = Updiff(args);
    EXPECT_EQ(1, result.exit_status);
    EXPECT_TRUE(OneLine(result.err)) << result.err;
    EXPECT_EQ(0u, result.err.find("updiff: ")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.message_part)) << result.err;
    EXPECT_FALSE(Exists(dir / c.must_not_exist));
  }
}

// An output that is not a regular file (a FIFO, a device) is never
// replaced, and an output that is one of the inputs is refused.
TEST(updiff_cli, OutputsThatMustNotBeReplaced) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFile(dir / "old", "old contents of the file\n"));
  ASSERT_TRUE(WriteFile(dir / "new", "new contents of the file\n"));
  // With a valid patch at hand, the --apply cases below have nothing wrong but their output.
  ASSERT_EQ(0, Updiff({dir / "old", dir / "new", dir / "patch"}).exit_status);
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0644));
  // Making a device node needs privileges, so other users skip the device cases in the loop below.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)));
  }
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* output;
  } kCases[] = {
      {"patch to a FIFO", {"old", "new", "fifo"}, "fifo"},
      {"applied to a FIFO", {"--apply", "old", "patch", "fifo"}, "fifo"},
      {"patch to a device", {"old", "new", "full"}, "full"},
      {"applied to a device", {"--apply", "old", "patch", "full"}, "full"},
      {"patch over the old file", {"old", "new", "old"}, "old"},
      {"patch over the new file", {"old", "new", "new"}, "new"},
      {"applied over the patch", {"--apply", "old", "patch", "patch"}, "patch"},
      {"applied over the old file", {"--apply", "old", "patch", "old"}, "old"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!root && std::string(c.output) == "full") continue;
    struct stat was;
    // lstat() looks at the entry itself, so a symbolic link put in its place would show as well.
    ASSERT_EQ(0, lstat((dir / c.output).c_str(), &was));
    // A FIFO or device is not read (that would wait or never end).
    const std::string before = S_ISREG(was.st_mode) ? ReadFile(dir / c.output) : "";
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(arg[0] == '-' ? arg : dir / arg);
    RunResult result = Updiff(args);
    EXPECT_EQ(1, result.exit_status);
    EXPECT_TRUE(OneLine(result.err)) << result.err;
    struct stat is;
    ASSERT_EQ(0, lstat((dir / c.output).c_str(), &is));
    // A new file renamed over the old name would have another inode, even with equal contents.
    EXPECT_EQ(was.st_ino, is.st_ino) << "not replaced";
    EXPECT_EQ(was.st_mode, is.st_mode);
    if (S_ISREG(is.st_mode)) {
      // Writing in place would keep the inode and the mode, so the contents are compared too.
      EXPECT_EQ(before, ReadFile(dir / c.output));
    }
  }
}

// Programs get the executable patch where it is smaller; both kinds apply,
// and the patched program keeps the old one's bits and runs.
TEST(updiff_cli, MakesAndAppliesExecutablePatches) {
  // The builds share this directory, so from the second round on "patch" and "out" exist already
  // and are replaced as regular files. "out2" must stay absent through all the rounds.
  ScratchDir dir;
  for (const ElfSampleBuild& build : ElfSampleBuilds()) {
    SCOPED_TRACE(build.name);
    Bytes old_bytes;
    Bytes new_bytes;
    std::string error;
    ASSERT_TRUE(CompileElfSample(dir.path(), build, ElfSampleSource(1), "old.bin", &old_bytes, &error)) << error;
    ASSERT_TRUE(CompileElfSample(dir.path(), build, ElfSampleSource(2), "new.bin", &new_bytes, &error)) << error;
    ASSERT_EQ(0, chmod((dir / "old.bin").c_str(), 0751));
    RunResult made = Updiff({dir / "old.bin", dir / "new.bin", dir / "patch"});
    ASSERT_EQ(0, made.exit_status) << made;
    // For the "fixed" build either kind of patch is accepted; the checks after this hold for both.
    if (std::string(build.name) != "fixed") {
      EXPECT_EQ("UPDIFX10", ReadFile(dir / "patch").substr(0, 8));
    }
    RunResult applied = Updiff({"--apply", dir / "old.bin", dir / "patch", dir / "out"});
    EXPECT_EQ(0, applied.exit_status) << applied;
    EXPECT_TRUE(ReadBytes(dir / "out") == new_bytes);
    EXPECT_EQ(0751, ModeOf(dir / "out"));
    // Only this build's output is run; for the others the comparison of bytes has to do. Running
    // it also relies on the owner's execute bit, taken over from the 0751 set above.
    if (std::string(build.name) == "pie") {
      RunResult ran = RunProgram({dir / "out", "5"});
      EXPECT_EQ(0, ran.exit_status) << ran;
    }

    // Cut short, the patch is refused and no output is left.
    const std::string patch = ReadFile(dir / "patch");
    ASSERT_TRUE(WriteFile(dir / "cut", patch.substr(0, patch.size() / 2)));
    RunResult cut = Updiff({"--apply", dir / "old.bin", dir / "cut", dir / "out2"});
    EXPECT_EQ(1, cut.exit_status);
    EXPECT_TRUE(OneLine(cut.err)) << cut.err;
    EXPECT_NE(std::string::npos, cut.err.find("malformed")) << cut.err;
    EXPECT_FALSE(Exists(dir / "out2"));
  }
}

}  // namespace
