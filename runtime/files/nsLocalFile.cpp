// Local files over POSIX calls.

#include "nsLocalFile.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "nsIFactory.h"
#include "nsReadableUtils.h"
#include "nsString.h"

// A file object is a path string plus a choice whether to follow links; it keeps no descriptor
// open and caches nothing, so each query asks the file system afresh. An empty mPath means no
// location yet, and operations that need one return NS_ERROR_NOT_INITIALIZED. A path that is set
// is absolute, holds no NUL and has no trailing slash except for the root itself, which the append
// and parent code relies on. The UTF-16 methods convert to or from UTF-8 and share the native path
// code.
NS_IMPL_THREADSAFE_ISUPPORTS2(nsLocalFile, nsILocalFile, nsIFile)

namespace {

std::string ToStdString(const nsACString_internal& aText) {
  // The explicit length keeps embedded NULs in the copy, so that the path checks can find and
  // refuse them.
  return std::string(aText.BeginReading(), aText.Length());
}

// One component to append: no separator, no NUL, and nothing that walks
// up or stays in place.
bool IsValidComponent(const std::string& aNode) {
  if (aNode.empty() || aNode == "." || aNode == "..") return false;
  // A slash would add more than one level, and a NUL would make the POSIX calls, which take C
  // strings, stop early and act on a shorter path.
  return aNode.find('/') == std::string::npos && aNode.find('\0') == std::string::npos;
}

nsresult AssignNative(const std::string& aSource, nsACString_internal& aDest) {
  return aDest.Assign(aSource.data(), static_cast<PRUint32>(aSource.size())) ? NS_OK
                                                                           : NS_ERROR_OUT_OF_MEMORY;
}

nsresult AssignUTF16(const std::string& aSource, nsAString_internal& aDest) {
  nsDependentCString source(aSource.data(), static_cast<PRUint32>(aSource.size()));
  return CopyUTF8toUTF16(source, aDest) ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

int RemoveOne(const char* aPath, const struct stat*, int, struct FTW*) {
  // nftw stops at the first nonzero return and passes it on, so the errno value itself travels
  // back to Remove. std::remove handles both files and empty directories.
  return std::remove(aPath) == 0 ? 0 : errno;
}

}  // namespace

nsresult nsLocalFile::SetNativePath(const std::string& aPath) {
  // An empty path is accepted and puts the object back to having no location.
  if (aPath.empty()) {
    mPath.clear();
    return NS_OK;
  }
  // A refused path leaves the previous location in place.
  if (aPath[0] != '/' || aPath.find('\0') != std::string::npos) {
    return NS_ERROR_FILE_UNRECOGNIZED_PATH;
  }
  // Only trailing slashes are trimmed: "/a/b//" becomes "/a/b" and "///" becomes "/". Inner "//",
  // "." and ".." stay as given.
  std::string path = aPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  mPath = std::move(path);
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::InitWithNativePath(const nsACString_internal& aPath) {
  return SetNativePath(ToStdString(aPath));
}

NS_IMETHODIMP nsLocalFile::InitWithPath(const nsAString_internal& aPath) {
  nsCString native;
  if (!CopyUTF16toUTF8(aPath, native)) return NS_ERROR_OUT_OF_MEMORY;
  return InitWithNativePath(native);
}

NS_IMETHODIMP nsLocalFile::AppendNative(const nsACString_internal& aNode) {
  if (mPath.empty()) return NS_ERROR_NOT_INITIALIZED;
  std::string node = ToStdString(aNode);
  if (!IsValidComponent(node)) return NS_ERROR_FILE_UNRECOGNIZED_PATH;
  // The root already ends in a slash; adding another would turn "/" plus "tmp" into "//tmp".
  if (mPath != "/") mPath += '/';
  mPath += node;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::Append(const nsAString_internal& aNode) {
  nsCString native;
  if (!CopyUTF16toUTF8(aNode, native)) return NS_ERROR_OUT_OF_MEMORY;
  return AppendNative(native);
}

NS_IMETHODIMP nsLocalFile::AppendRelativeNativePath(const nsACString_internal& aRelativePath) {
  if (mPath.empty()) return NS_ERROR_NOT_INITIALIZED;
  std::string relative = ToStdString(aRelativePath);
  if (relative.empty()) return NS_OK;
  // Every component is checked before the path changes at all.
  std::string appended;
  // For "a/b" the first pass takes "a" and moves start to 2, the second takes "b" and ends,
  // leaving "/a/b" in appended.
  size_t start = 0;
  for (;;) {
    size_t slash = relative.find('/', start);
    std::string node = relative.substr(start, slash == std::string::npos ? std::string::npos
                                                                         : slash - start);
    // A leading, doubled or trailing slash produces an empty component, so "/a", "a//b" and "a/"
    // are refused.
    if (!IsValidComponent(node)) return NS_ERROR_FILE_UNRECOGNIZED_PATH;
    appended += '/';
    appended += node;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // appended already starts with a slash, so it replaces the root instead of following it.
  if (mPath == "/") {
    mPath = appended;
  } else {
    mPath += appended;
  }
  return NS_OK;
}

std::string nsLocalFile::LeafName() const {
  // "/a/b" gives "b"; the root and an object without a location give an empty name.
  size_t slash = mPath.rfind('/');
  return slash == std::string::npos ? mPath : mPath.substr(slash + 1);
}

NS_IMETHODIMP nsLocalFile::GetNativeLeafName(nsACString_internal& aLeafName) {
  return AssignNative(LeafName(), aLeafName);
}

NS_IMETHODIMP nsLocalFile::GetLeafName(nsAString_internal& aLeafName) {
  return AssignUTF16(LeafName(), aLeafName);
}

NS_IMETHODIMP nsLocalFile::GetNativePath(nsACString_internal& aPath) {
  return AssignNative(mPath, aPath);
}

NS_IMETHODIMP nsLocalFile::GetPath(nsAString_internal& aPath) { return AssignUTF16(mPath, aPath); }

nsresult nsLocalFile::Stat(struct stat* aInfo) const {
  if (mPath.empty()) return NS_ERROR_NOT_INITIALIZED;
  // This choice decides what the type and size queries describe. For a link whose target is
  // missing, stat fails while lstat succeeds, so Exists says no when following links and yes when
  // not.
  int rc = mFollowLinks ? stat(mPath.c_str(), aInfo) : lstat(mPath.c_str(), aInfo);
  return rc == 0 ? NS_OK : NS_ErrorFromErrno(errno);
}

NS_IMETHODIMP nsLocalFile::Exists(PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  struct stat info;
  *aResult = NS_SUCCEEDED(Stat(&info)) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

nsresult nsLocalFile::IsOfType(unsigned aFileType, PRBool* aResult) const {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = PR_FALSE;
  struct stat info;
  nsresult rv = Stat(&info);
  if (NS_FAILED(rv)) return rv;
  *aResult = (info.st_mode & S_IFMT) == aFileType ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::IsDirectory(PRBool* aResult) { return IsOfType(S_IFDIR, aResult); }

NS_IMETHODIMP nsLocalFile::IsFile(PRBool* aResult) { return IsOfType(S_IFREG, aResult); }

NS_IMETHODIMP nsLocalFile::IsSymlink(PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = PR_FALSE;
  if (mPath.empty()) return NS_ERROR_NOT_INITIALIZED;
  struct stat info;
  // Uses lstat whatever mFollowLinks says, because stat would describe the target and never report
  // a link.
  if (lstat(mPath.c_str(), &info) != 0) return NS_ErrorFromErrno(errno);
  *aResult = S_ISLNK(info.st_mode) ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::GetFileSize(PRInt64* aFileSize) {
  if (!aFileSize) return NS_ERROR_NULL_POINTER;
  *aFileSize = 0;
  struct stat info;
  nsresult rv = Stat(&info);
  // When links are not followed, a link's size is the length of the target path it stores.
  if (NS_FAILED(rv)) return rv;
  *aFileSize = static_cast<PRInt64>(info.st_size);
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::Create(PRUint32 aType, PRUint32 aPermissions) {
  if (mPath.empty()) return NS_ERROR_NOT_INITIALIZED;
  if (aType != NORMAL_FILE_TYPE && aType != DIRECTORY_TYPE) return NS_ERROR_INVALID_ARG;
  // Keeps the permission, set-id and sticky bits; the process umask still applies to the result.
  const mode_t mode = static_cast<mode_t>(aPermissions & 07777);

  // Missing parents first; ones that exist already are fine.
  for (size_t slash = mPath.find('/', 1); slash != std::string::npos;
       slash = mPath.find('/', slash + 1)) {
    std::string parent = mPath.substr(0, slash);
    // Parents get 0755 rather than aPermissions. Those made before a later failure are not removed
    // again.
    if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return NS_ErrorFromErrno(errno);
  }

  if (aType == DIRECTORY_TYPE) {
    // Unlike a parent, the final directory must be new: one that exists already fails with EEXIST.
    if (mkdir(mPath.c_str(), mode) != 0) return NS_ErrorFromErrno(errno);
    return NS_OK;
  }
  // O_EXCL makes the check and the creation one step, so an existing file, or a link at that name,
  // fails and is never opened or changed.
  int fd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return NS_ErrorFromErrno(errno);
  close(fd);
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::Remove(PRBool aRecursive) {
  if (mPath.empty()) return NS_ERROR_NOT_INITIALIZED;
  struct stat info;
  // lstat keeps a link to a directory out of the directory branch: the link is unlinked and its
  // target stays.
  if (lstat(mPath.c_str(), &info) != 0) return NS_ErrorFromErrno(errno);
  if (!S_ISDIR(info.st_mode)) {
    return unlink(mPath.c_str()) == 0 ? NS_OK : NS_ErrorFromErrno(errno);
  }
  // rmdir refuses a directory that still has entries, so a non-recursive call cannot lose
  // contents.
  if (!aRecursive) return rmdir(mPath.c_str()) == 0 ? NS_OK : NS_ErrorFromErrno(errno);
  // Depth first, without following links: a link inside the tree is
  // removed, never what it points to.
  int rc = nftw(mPath.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  if (rc == 0) return NS_OK;
  // A positive rc is the errno from RemoveOne; -1 is nftw's own failure, with the reason in errno.
  // Entries removed before the failure stay removed.
  return NS_ErrorFromErrno(rc > 0 ? rc : errno);
}

NS_IMETHODIMP nsLocalFile::GetParent(nsIFile** aParent) {
  if (!aParent) return NS_ERROR_NULL_POINTER;
  *aParent = nullptr;
  if (mPath.empty()) return NS_ERROR_NOT_INITIALIZED;
  // The root has no parent: the call succeeds with a null aParent, so callers walking upwards must
  // test the pointer and not just the result.
  if (mPath == "/") return NS_OK;
  size_t slash = mPath.rfind('/');
  // "/a/b" gives "/a", while "/a" gives "/" because its only slash is the root's. The link setting
  // carries over to the parent.
  std::string parent = slash == 0 ? std::string("/") : mPath.substr(0, slash);
  nsLocalFile* file = new (std::nothrow) nsLocalFile(parent, mFollowLinks);
  if (!file) return NS_ERROR_OUT_OF_MEMORY;
  file->AddRef();
  *aParent = file;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::Clone(nsIFile** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  // The copy has its own path string, so appending to it leaves this object unchanged.
  nsLocalFile* file = new (std::nothrow) nsLocalFile(mPath, mFollowLinks);
  *aResult = file;
  if (!file) return NS_ERROR_OUT_OF_MEMORY;
  file->AddRef();
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::Equals(nsIFile* aOther, PRBool* aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = PR_FALSE;
  if (!aOther) return NS_ERROR_INVALID_ARG;
  nsCString other;
  // Paths are compared as text and the disk is not consulted: "/a/b" differs from "/a/./b" and
  // from a link that leads to it.
  nsresult rv = aOther->GetNativePath(other);
  if (NS_FAILED(rv)) return rv;
  *aResult = ToStdString(other) == mPath ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::GetFollowLinks(PRBool* aFollowLinks) {
  if (!aFollowLinks) return NS_ERROR_NULL_POINTER;
  *aFollowLinks = mFollowLinks ? PR_TRUE : PR_FALSE;
  return NS_OK;
}

NS_IMETHODIMP nsLocalFile::SetFollowLinks(PRBool aFollowLinks) {
  // PRBool is an integer type, so any nonzero value is reduced to true here.
  mFollowLinks = aFollowLinks != PR_FALSE;
  return NS_OK;
}

nsresult NS_NewNativeLocalFile(const nsACString_internal& aPath, PRBool aFollowLinks,
                               nsILocalFile** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  nsLocalFile* file = new (std::nothrow) nsLocalFile();
  if (!file) return NS_ERROR_OUT_OF_MEMORY;
  // The reference is taken before the path is set, so that the Release on failure destroys the
  // object; on success the same reference goes to the caller.
  file->AddRef();
  file->SetFollowLinks(aFollowLinks);
  nsresult rv = file->InitWithNativePath(aPath);
  if (NS_FAILED(rv)) {
    file->Release();
    return rv;
  }
  *aResult = file;
  return NS_OK;
}

nsresult NS_NewLocalFile(const nsAString_internal& aPath, PRBool aFollowLinks,
                         nsILocalFile** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  nsCString native;
  // Only the conversion happens here; path checks and creation are left to the native function,
  // which also accepts an empty path.
  if (!CopyUTF16toUTF8(aPath, native)) return NS_ERROR_OUT_OF_MEMORY;
  return NS_NewNativeLocalFile(native, aFollowLinks, aResult);
}

// "@orvex/file/local;1": a file object without a location yet.
nsresult nsLocalFileConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) {
  return NS_ConstructComponent<nsLocalFile>(aOuter, aIID, aResult);
}
