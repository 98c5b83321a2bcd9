#ifndef orvex_nsLocalFile_h__
#define orvex_nsLocalFile_h__

// nsILocalFile over POSIX calls. The path is kept as native bytes,
// absolute, without a trailing slash (except "/" itself), or empty for a
// file object without a location. Thread-safe count; the path itself is
// not guarded, so one object is used by one thread at a time. Not
// copyable (Clone makes copies).

#include <string>

#include "nsILocalFile.h"

class nsLocalFile final : public nsILocalFile {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  // nsIFile
  NS_IMETHOD Append(const nsAString_internal& aNode) override;
  NS_IMETHOD AppendNative(const nsACString_internal& aNode) override;
  NS_IMETHOD GetLeafName(nsAString_internal& aLeafName) override;
  NS_IMETHOD GetNativeLeafName(nsACString_internal& aLeafName) override;
  NS_IMETHOD GetPath(nsAString_internal& aPath) override;
  NS_IMETHOD GetNativePath(nsACString_internal& aPath) override;
  NS_IMETHOD Create(PRUint32 aType, PRUint32 aPermissions) override;
  NS_IMETHOD Remove(PRBool aRecursive) override;
  NS_IMETHOD Exists(PRBool* aResult) override;
  NS_IMETHOD IsDirectory(PRBool* aResult) override;
  NS_IMETHOD IsFile(PRBool* aResult) override;
  NS_IMETHOD IsSymlink(PRBool* aResult) override;
  NS_IMETHOD GetFileSize(PRInt64* aFileSize) override;
  NS_IMETHOD GetParent(nsIFile** aParent) override;
  NS_IMETHOD Clone(nsIFile** aResult) override;
  NS_IMETHOD Equals(nsIFile* aOther, PRBool* aResult) override;

  // nsILocalFile
  NS_IMETHOD InitWithPath(const nsAString_internal& aPath) override;
  NS_IMETHOD InitWithNativePath(const nsACString_internal& aPath) override;
  NS_IMETHOD AppendRelativeNativePath(const nsACString_internal& aRelativePath) override;
  NS_IMETHOD GetFollowLinks(PRBool* aFollowLinks) override;
  NS_IMETHOD SetFollowLinks(PRBool aFollowLinks) override;

  nsLocalFile() = default;
  nsLocalFile(const std::string& aPath, bool aFollowLinks)
      : mPath(aPath), mFollowLinks(aFollowLinks) {}
  nsLocalFile(const nsLocalFile&) = delete;
  nsLocalFile& operator=(const nsLocalFile&) = delete;

  // Sets the path from native bytes; the same checks as InitWithNativePath.
  nsresult SetNativePath(const std::string& aPath);

 private:
  ~nsLocalFile() override = default;
  // stat or lstat, as mFollowLinks says; errno mapped.
  nsresult Stat(struct stat* aInfo) const;
  // Whether the file is of aFileType (S_IFDIR, S_IFREG); false with the
  // failure when it cannot be examined.
  nsresult IsOfType(unsigned aFileType, PRBool* aResult) const;
  // The last component of the path (the whole path when it has no slash).
  std::string LeafName() const;

  std::string mPath;
  bool mFollowLinks = true;
};

// Constructor for the files module's table (files_module.cpp).
nsresult nsLocalFileConstructor(nsISupports* aOuter, REFNSIID aIID, void** aResult);

#endif  // orvex_nsLocalFile_h__
