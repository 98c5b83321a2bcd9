// Local files and the directory service.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "nsCOMPtr.h"
#include "nsComponentManagerUtils.h"
#include "nsDirectoryServiceDefs.h"
#include "nsIDirectoryService.h"
#include "nsILocalFile.h"
#include "nsIProperties.h"
#include "nsOrvex.h"
#include "nsReadableUtils.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/unprivileged.h"

namespace {

// The expectation is non-fatal because gtest's ASSERT macros need a function that returns void;
// after a failure the caller compares whatever path holds. Copying by length keeps an embedded NUL
// in the comparison instead of stopping at it.
std::string NativePath(nsIFile* aFile) {
  nsCString path;
  EXPECT_EQ(aFile->GetNativePath(path), NS_OK);
  return std::string(path.get(), path.Length());
}

// The object is made to follow symbolic links (PR_TRUE). A refused path gives a null pointer, so
// callers that omit aStatus must pass a path they know is accepted, as they use the result
// unchecked.
nsCOMPtr<nsILocalFile> MakeFile(const std::string& aPath, nsresult* aStatus = nullptr) {
  nsCOMPtr<nsILocalFile> file;
  nsresult rv = NS_NewNativeLocalFile(nsDependentCString(aPath.c_str(), static_cast<PRUint32>(aPath.size())),
                                      PR_TRUE, getter_AddRefs(file));
  if (aStatus) *aStatus = rv;
  return file;
}

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned count. An error
  // (-1) or an empty result gives "" instead of a path.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// A fresh directory under the temporary directory, removed afterwards.
class FileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test builds paths on an empty
  // root, where "/sub/dir" would land in the real root directory.
  void SetUp() override { ASSERT_FALSE(mRoot.empty()); }
  testsupport::ScratchDir mScratch;
  // Initialised from mScratch, so it must stay declared after it: members are constructed in
  // declaration order.
  const std::string mRoot = mScratch.path();
};

TEST(LocalFile, PathsAreCheckedAndNormalised) {
  struct Case {
    const char* path;
    nsresult status;
    // Null when the path is refused, in which case no object may come back either.
    const char* stored;
  };
  static const Case kCases[] = {
      {"", NS_OK, ""},
      {"/", NS_OK, "/"},
      {"/tmp", NS_OK, "/tmp"},
      {"/tmp/", NS_OK, "/tmp"},
      {"/tmp///", NS_OK, "/tmp"},
      {"relative/path", NS_ERROR_FILE_UNRECOGNIZED_PATH, nullptr},
      {"./here", NS_ERROR_FILE_UNRECOGNIZED_PATH, nullptr},
  };
  for (const Case& c : kCases) {
    nsresult rv = NS_OK;
    nsCOMPtr<nsILocalFile> file = MakeFile(c.path, &rv);
    EXPECT_EQ(rv, c.status) << c.path;
    if (c.stored) {
      // Fatal, because NativePath dereferences the pointer.
      ASSERT_TRUE(file) << c.path;
      EXPECT_EQ(NativePath(file), c.stored) << c.path;
    } else {
      EXPECT_FALSE(file) << c.path;
    }
  }
  // An embedded NUL would cut the path short at the system call.
  nsCOMPtr<nsILocalFile> file;
  // The explicit length of 7 counts "/tmp", the NUL and "/x". A length found by strlen would be 4,
  // and the test would pass in the acceptable path "/tmp".
  EXPECT_EQ(NS_NewNativeLocalFile(nsDependentCString("/tmp\0/x", 7), PR_TRUE, getter_AddRefs(file)),
            NS_ERROR_FILE_UNRECOGNIZED_PATH);
  EXPECT_FALSE(file);
}

// Only the exact names "." and ".." are refused as dot components, so "..hidden" passes, while a
// slash anywhere in the component is an error.
TEST(LocalFile, AppendTakesOneComponentAtATime) {
  struct Case {
    const char* node;
    nsresult status;
  };
  static const Case kCases[] = {
      {"child", NS_OK},
      {"with space", NS_OK},
      {"..hidden", NS_OK},
      {"", NS_ERROR_FILE_UNRECOGNIZED_PATH},
      {".", NS_ERROR_FILE_UNRECOGNIZED_PATH},
      {"..", NS_ERROR_FILE_UNRECOGNIZED_PATH},
      {"a/b", NS_ERROR_FILE_UNRECOGNIZED_PATH},
      {"/etc", NS_ERROR_FILE_UNRECOGNIZED_PATH},
  };
  for (const Case& c : kCases) {
    // A new object for each case, so that an accepted component does not become part of the next
    // case's base path.
    nsCOMPtr<nsILocalFile> file = MakeFile("/base");
    EXPECT_EQ(file->AppendNative(nsDependentCString(c.node)), c.status) << c.node;
    EXPECT_EQ(NativePath(file), c.status == NS_OK ? std::string("/base/") + c.node : "/base")
        << "a refused component must leave the path alone: " << c.node;
  }

  // The root already ends in a slash, so the join must not give "//etc".
  nsCOMPtr<nsILocalFile> root = MakeFile("/");
  EXPECT_EQ(root->AppendNative(NS_LITERAL_CSTRING("etc")), NS_OK);
  EXPECT_EQ(NativePath(root), "/etc");

  // An empty path is accepted at creation but leaves nothing to append to, which is reported
  // differently from a bad component.
  nsCOMPtr<nsILocalFile> empty = MakeFile("");
  EXPECT_EQ(empty->AppendNative(NS_LITERAL_CSTRING("x")), NS_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(NativePath(empty), "");
}

TEST(LocalFile, RelativeAppendIsAllOrNothing) {
  nsCOMPtr<nsILocalFile> file = MakeFile("/base");
  EXPECT_EQ(file->AppendRelativeNativePath(NS_LITERAL_CSTRING("a/b/c")), NS_OK);
  EXPECT_EQ(NativePath(file), "/base/a/b/c");
  // The first component, "d", is acceptable by itself. Appending piece by piece and stopping at
  // ".." would leave "/base/a/b/c/d", which the path check below would catch.
  EXPECT_EQ(file->AppendRelativeNativePath(NS_LITERAL_CSTRING("d/../../x")), NS_ERROR_FILE_UNRECOGNIZED_PATH);
  EXPECT_EQ(file->AppendRelativeNativePath(NS_LITERAL_CSTRING("/abs")), NS_ERROR_FILE_UNRECOGNIZED_PATH);
  EXPECT_EQ(NativePath(file), "/base/a/b/c");
}

TEST(LocalFile, UTF16PathsAndComponents) {
  nsCOMPtr<nsILocalFile> file = MakeFile("/base");
  // "größe" in UTF-16.
  static const PRUnichar kNode[] = {0x67, 0x72, 0xF6, 0xDF, 0x65, 0};
  ASSERT_EQ(file->Append(nsDependentString(kNode)), NS_OK);
  // The literal is split before the "e" because a hex escape takes every hex digit that follows:
  // "\x9Fe" would be read as one escape. The bytes C3 B6 and C3 9F are U+00F6 and U+00DF in UTF-8.
  EXPECT_EQ(NativePath(file), "/base/gr\xC3\xB6\xC3\x9F" "e");
  nsString path;
  ASSERT_EQ(file->GetPath(path), NS_OK);
  nsString expected;
  ASSERT_TRUE(expected.AssignLiteral("/base/"));
  ASSERT_TRUE(expected.Append(kNode));
  EXPECT_TRUE(path.Equals(expected));
  nsString leaf;
  ASSERT_EQ(file->GetLeafName(leaf), NS_OK);
  EXPECT_TRUE(leaf.Equals(kNode));

  nsCOMPtr<nsILocalFile> fromUTF16;
  // The UTF-16 path read back above goes in again, so this checks that both conversions together
  // return to the same file path.
  ASSERT_EQ(NS_NewLocalFile(path, PR_TRUE, getter_AddRefs(fromUTF16)), NS_OK);
  // Starts as false, so the check below passes only if Equals really writes its answer.
  PRBool same = PR_FALSE;
  EXPECT_EQ(file->Equals(fromUTF16, &same), NS_OK);
  EXPECT_TRUE(same);
}

TEST(LocalFile, ParentsAndClones) {
  struct Case {
    const char* path;
    const char* parent;  // null: no parent
  };
  static const Case kCases[] = {
      {"/a/b/c", "/a/b"},
      {"/a", "/"},
      {"/", nullptr},
  };
  for (const Case& c : kCases) {
    nsCOMPtr<nsILocalFile> file = MakeFile(c.path);
    nsCOMPtr<nsIFile> parent;
    // Having no parent is not an error: for "/" the call succeeds and leaves the pointer null.
    EXPECT_EQ(file->GetParent(getter_AddRefs(parent)), NS_OK) << c.path;
    if (c.parent) {
      ASSERT_TRUE(parent) << c.path;
      EXPECT_EQ(NativePath(parent), c.parent);
    } else {
      EXPECT_FALSE(parent) << c.path;
    }
  }

  nsCOMPtr<nsILocalFile> original = MakeFile("/a");
  nsCOMPtr<nsIFile> copy;
  ASSERT_EQ(original->Clone(getter_AddRefs(copy)), NS_OK);
  ASSERT_EQ(copy->AppendNative(NS_LITERAL_CSTRING("b")), NS_OK);
  EXPECT_EQ(NativePath(original), "/a") << "a clone is independent";
  EXPECT_EQ(NativePath(copy), "/a/b");
  // Clone returns an nsIFile, but the copy must still offer the nsILocalFile interface of its
  // original.
  nsCOMPtr<nsILocalFile> asLocal = do_QueryInterface(copy);
  EXPECT_TRUE(asLocal);
}

TEST_F(FileTest, CreateQueryAndRemove) {
  nsCOMPtr<nsILocalFile> file = MakeFile(mRoot + "/sub/dir/file.txt");
  // Starts as the opposite of the expected answer, so that an Exists that leaves it untouched
  // fails the test.
  PRBool flag = PR_TRUE;
  EXPECT_EQ(file->Exists(&flag), NS_OK);
  EXPECT_FALSE(flag);
  // A missing file is an ordinary answer for Exists but an error for the queries about its kind.
  EXPECT_EQ(file->IsFile(&flag), NS_ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(file->Create(nsIFile::NORMAL_FILE_TYPE, 0644), NS_OK) << "parents are made too";
  EXPECT_EQ(file->Create(nsIFile::NORMAL_FILE_TYPE, 0644), NS_ERROR_FILE_ALREADY_EXISTS);
  EXPECT_EQ(file->Exists(&flag), NS_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(file->IsFile(&flag), NS_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(file->IsDirectory(&flag), NS_OK);
  EXPECT_FALSE(flag);
  // Written behind the object's back, after it has already answered queries. The size must
  // therefore come from the disk now, not from anything remembered when the file was empty.
  mScratch.Write("sub/dir/file.txt", "12345");
  PRInt64 size = 0;
  EXPECT_EQ(file->GetFileSize(&size), NS_OK);
  EXPECT_EQ(size, 5);

  nsCOMPtr<nsIFile> dir;
  ASSERT_EQ(file->GetParent(getter_AddRefs(dir)), NS_OK);
  EXPECT_EQ(dir->IsDirectory(&flag), NS_OK);
  EXPECT_TRUE(flag);
  // The directory still holds file.txt, so a non-recursive removal must refuse it. Once the file
  // is gone the same call succeeds, and a further one finds nothing to remove.
  EXPECT_EQ(dir->Remove(PR_FALSE), NS_ERROR_FILE_DIR_NOT_EMPTY);
  EXPECT_EQ(file->Remove(PR_FALSE), NS_OK);
  EXPECT_EQ(dir->Remove(PR_FALSE), NS_OK);
  EXPECT_EQ(dir->Exists(&flag), NS_OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(dir->Remove(PR_FALSE), NS_ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, RecursiveRemoveDoesNotFollowLinks) {
  const std::string outside = mRoot + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  mScratch.Write("outside/keep.txt", "keep");
  nsCOMPtr<nsILocalFile> tree = MakeFile(mRoot + "/tree");
  ASSERT_EQ(tree->Create(nsIFile::DIRECTORY_TYPE, 0755), NS_OK);
  ASSERT_EQ(mkdir((mRoot + "/tree/inner").c_str(), 0755), 0);
  mScratch.Write("tree/inner/f", "x");
  // The link inside the tree points to a sibling directory outside it. A removal that descended
  // through the link would delete keep.txt, while a correct one removes just the link.
  ASSERT_EQ(symlink(outside.c_str(), (mRoot + "/tree/link").c_str()), 0);

  ASSERT_EQ(tree->Remove(PR_TRUE), NS_OK);
  PRBool flag = PR_TRUE;
  EXPECT_EQ(tree->Exists(&flag), NS_OK);
  EXPECT_FALSE(flag);
  struct stat info;
  EXPECT_EQ(stat((outside + "/keep.txt").c_str(), &info), 0) << "the link's target survives";
}

TEST_F(FileTest, SymlinkQueriesFollowOrNotAsAsked) {
  const std::string target = mRoot + "/target";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  ASSERT_EQ(symlink(target.c_str(), (mRoot + "/link").c_str()), 0);
  nsCOMPtr<nsILocalFile> link = MakeFile(mRoot + "/link");
  PRBool flag = PR_FALSE;
  // MakeFile asks for links to be followed, so this describes the target directory. IsSymlink
  // looks at the link itself even in that mode.
  EXPECT_EQ(link->IsDirectory(&flag), NS_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(link->IsSymlink(&flag), NS_OK);
  EXPECT_TRUE(flag);
  ASSERT_EQ(link->SetFollowLinks(PR_FALSE), NS_OK);
  // The same query on the same object now describes the link, which is not a directory.
  EXPECT_EQ(link->IsDirectory(&flag), NS_OK);
  EXPECT_FALSE(flag);
}

TEST_F(FileTest, CreateInADirectoryWithoutWriteAccessIsRefused) {
  // The scratch folder is root's and not writable by others.
  TESTSUPPORT_SKIP_UNLESS_ROOT();
  const std::string path = mRoot + "/denied";
  // Root is not held back by directory permissions, so the refusal can only be seen as another
  // user, and switching to that user needs root. The status is judged inside the callback, since
  // just an int comes back.
  int result = testsupport::RunAsNobody([&path]() {
    nsCOMPtr<nsILocalFile> file = MakeFile(path);
    nsresult rv = file->Create(nsIFile::NORMAL_FILE_TYPE, 0644);
    return rv == NS_ERROR_FILE_ACCESS_DENIED ? 0 : 1;
  });
  EXPECT_EQ(result, 0) << "-1: could not run as nobody; 1: wrong status";
}

// Each test starts the runtime itself, because the start arguments differ. The shutdown sits in
// TearDown so that it also runs after a fatal assertion, and by then the test body's smart
// pointers have released their objects.
class DirectoryServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { NS_ShutdownORVEX(nullptr); }
};

TEST_F(DirectoryServiceTest, CurrentProcessDirectoryIsTheExecutablesDirectory) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsresult rv = NS_ERROR_FAILURE;
  nsCOMPtr<nsIProperties> dirs = do_GetService(NS_DIRECTORY_SERVICE_CONTRACTID, &rv);
  ASSERT_EQ(rv, NS_OK);
  nsCOMPtr<nsILocalFile> dir;
  ASSERT_EQ(dirs->Get(NS_ORVEX_CURRENT_PROCESS_DIR, NS_GET_IID(nsILocalFile), getter_AddRefs(dir)), NS_OK);
  ASSERT_TRUE(dir);
  EXPECT_EQ(NativePath(dir), ExecutableDirectory());
  nsString path;
  EXPECT_EQ(dir->GetPath(path), NS_OK);
  EXPECT_FALSE(path.IsEmpty());

  // Each answer is a fresh object: changing one does not change the next.
  ASSERT_EQ(dir->AppendNative(NS_LITERAL_CSTRING("x")), NS_OK);
  nsCOMPtr<nsIFile> again;
  // The literal key must give the same directory as the constant used above, and without the "x"
  // appended to the first answer.
  ASSERT_EQ(dirs->Get("XCurProcD", NS_GET_IID(nsIFile), getter_AddRefs(again)), NS_OK);
  EXPECT_EQ(NativePath(again), ExecutableDirectory());

  nsCOMPtr<nsIFile> unknown;
  // An unknown key and a null key are told apart by status, and the unknown one leaves the result
  // null.
  EXPECT_EQ(dirs->Get("NoSuchKey", NS_GET_IID(nsIFile), getter_AddRefs(unknown)), NS_ERROR_FAILURE);
  EXPECT_FALSE(unknown);
  EXPECT_EQ(dirs->Get(nullptr, NS_GET_IID(nsIFile), getter_AddRefs(unknown)), NS_ERROR_INVALID_ARG);
}

TEST_F(DirectoryServiceTest, TemporaryDirectoryFollowsTMPDIR) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsCOMPtr<nsIProperties> dirs = do_GetService(NS_DIRECTORY_SERVICE_CONTRACTID);
  ASSERT_TRUE(dirs);
  struct Case {
    const char* value;  // null: unset
    const char* expected;
  };
  // Only an absolute path is taken from the variable; a relative or empty value counts as unset.
  // The runtime is already started when the values change, so the service has to look at the
  // environment on each request.
  static const Case kCases[] = {
      {nullptr, "/tmp"},
      {"/var/tmp", "/var/tmp"},
      {"relative", "/tmp"},
      {"", "/tmp"},
  };
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv and unsetenv may invalidate the string that getenv returned. Afterwards
  // saved serves only to tell an unset variable from an empty one.
  std::string savedValue = saved ? saved : "";
  for (const Case& c : kCases) {
    if (c.value) {
      setenv("TMPDIR", c.value, 1);
    } else {
      unsetenv("TMPDIR");
    }
    nsCOMPtr<nsIFile> tmp;
    ASSERT_EQ(dirs->Get(NS_OS_TEMP_DIR, NS_GET_IID(nsIFile), getter_AddRefs(tmp)), NS_OK);
    EXPECT_EQ(NativePath(tmp), c.expected) << (c.value ? c.value : "(unset)");
  }
  if (saved) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// Answers the single key "AppSpecial" and fails for others, so the test can tell the provider's
// answers from those of the service.
class testProvider final : public nsIDirectoryServiceProvider {
 public:
  NS_DECL_ISUPPORTS
  NS_IMETHOD GetFile(const char* aProp, PRBool* aPersistent, nsIFile** aResult) override {
    *aResult = nullptr;
    if (std::string(aProp) != "AppSpecial") return NS_ERROR_FAILURE;
    *aPersistent = PR_TRUE;
    // The raw pointer converts from nsILocalFile to nsIFile. The new smart pointer takes its own
    // reference before the temporary returned by MakeFile is released at the end of the statement.
    nsCOMPtr<nsIFile> file = MakeFile("/special").get();
    // Hands the reference over to the caller without another AddRef, as an out parameter requires.
    file.forget(aResult);
    return NS_OK;
  }

 private:
  // Private, so that the object can be destroyed only through Release.
  ~testProvider() override = default;
};

NS_IMPL_ISUPPORTS1(testProvider, nsIDirectoryServiceProvider)

TEST_F(DirectoryServiceTest, StartArgumentsAndSetValuesAnswerFirst) {
  nsCOMPtr<nsILocalFile> appDir = MakeFile("/opt/app");
  nsCOMPtr<nsIDirectoryServiceProvider> provider = new testProvider();
  ASSERT_EQ(NS_InitORVEX2(nullptr, appDir, provider), NS_OK);
  // The runtime keeps its own copy of the application directory.
  ASSERT_EQ(appDir->AppendNative(NS_LITERAL_CSTRING("moved")), NS_OK);

  nsCOMPtr<nsIProperties> dirs = do_GetService(NS_DIRECTORY_SERVICE_CONTRACTID);
  ASSERT_TRUE(dirs);
  nsCOMPtr<nsIFile> file;
  ASSERT_EQ(dirs->Get("XCurProcD", NS_GET_IID(nsIFile), getter_AddRefs(file)), NS_OK);
  EXPECT_EQ(NativePath(file), "/opt/app");
  ASSERT_EQ(dirs->Get("AppSpecial", NS_GET_IID(nsIFile), getter_AddRefs(file)), NS_OK);
  EXPECT_EQ(NativePath(file), "/special");

  nsCOMPtr<nsILocalFile> custom = MakeFile("/custom");
  // A value that is set wins over the provider, even though the provider has already answered this
  // key and marked its answer as persistent.
  EXPECT_EQ(dirs->Set("AppSpecial", custom), NS_OK);
  ASSERT_EQ(dirs->Get("AppSpecial", NS_GET_IID(nsIFile), getter_AddRefs(file)), NS_OK);
  EXPECT_EQ(NativePath(file), "/custom");
  PRBool has = PR_FALSE;
  EXPECT_EQ(dirs->Has("AppSpecial", &has), NS_OK);
  EXPECT_TRUE(has);
  EXPECT_EQ(dirs->Undefine("AppSpecial"), NS_OK);
  // The first call removed the set value, so nothing is left to undefine. The provider's answer
  // does not count, and it shows again in the next Get.
  EXPECT_EQ(dirs->Undefine("AppSpecial"), NS_ERROR_FAILURE);
  ASSERT_EQ(dirs->Get("AppSpecial", NS_GET_IID(nsIFile), getter_AddRefs(file)), NS_OK);
  EXPECT_EQ(NativePath(file), "/special");
}

TEST_F(DirectoryServiceTest, LocalFileComponentStartsWithoutAPath) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  // The component manager creates the object without arguments, so it begins in the same empty
  // state as MakeFile("") and gets its path from a separate init call.
  nsCOMPtr<nsILocalFile> file = do_CreateInstance(NS_LOCAL_FILE_CONTRACTID);
  ASSERT_TRUE(file);
  EXPECT_EQ(NativePath(file), "");
  ASSERT_EQ(file->InitWithNativePath(NS_LITERAL_CSTRING("/etc")), NS_OK);
  EXPECT_EQ(NativePath(file), "/etc");
}

}  // namespace
