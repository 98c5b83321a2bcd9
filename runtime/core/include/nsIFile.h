#ifndef nsIFile_h__
#define nsIFile_h__

// A file system location. The path is held as native (8-bit, UTF-8 on
// this system) text; the UTF-16 forms convert. A file object may name a
// location that does not exist. Methods that read the file system report
// errno values through NS_ErrorFromErrno (NS_ERROR_FILE_NOT_FOUND, ...).

#include "nsISupports.h"
#include "nsStringFwd.h"

#define NS_IFILE_IID \
  { 0x5106904a, 0x794f, 0x4670, { 0xa3, 0xab, 0xb2, 0x52, 0xea, 0x04, 0xa1, 0xa7 } }

class nsIFile : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IFILE_IID)

  static constexpr PRUint32 NORMAL_FILE_TYPE = 0;
  static constexpr PRUint32 DIRECTORY_TYPE = 1;

  // Append one path component. A component that is empty, ".", "..", or
  // holds a '/' is refused with NS_ERROR_FILE_UNRECOGNIZED_PATH, so that a
  // name can never lead outside the directory it is appended to. On a
  // file object without a path: NS_ERROR_NOT_INITIALIZED.
  NS_IMETHOD Append(const nsAString_internal& aNode) = 0;
  NS_IMETHOD AppendNative(const nsACString_internal& aNode) = 0;

  // The last component ("" for "/" and for an empty path).
  NS_IMETHOD GetLeafName(nsAString_internal& aLeafName) = 0;
  NS_IMETHOD GetNativeLeafName(nsACString_internal& aLeafName) = 0;

  NS_IMETHOD GetPath(nsAString_internal& aPath) = 0;
  NS_IMETHOD GetNativePath(nsACString_internal& aPath) = 0;

  // Creates the file (exclusively) or the directory with the given
  // permission bits, making missing parent directories first.
  // NS_ERROR_FILE_ALREADY_EXISTS when something is there.
  NS_IMETHOD Create(PRUint32 aType, PRUint32 aPermissions) = 0;
  // Removes a file, or a directory: an empty one unless aRecursive.
  // Symbolic links are removed, never followed.
  NS_IMETHOD Remove(PRBool aRecursive) = 0;

  NS_IMETHOD Exists(PRBool* aResult) = 0;
  NS_IMETHOD IsDirectory(PRBool* aResult) = 0;
  NS_IMETHOD IsFile(PRBool* aResult) = 0;
  NS_IMETHOD IsSymlink(PRBool* aResult) = 0;
  NS_IMETHOD GetFileSize(PRInt64* aFileSize) = 0;

  // The containing directory; *aParent is null for "/".
  NS_IMETHOD GetParent(nsIFile** aParent) = 0;
  // An independent copy of this file object.
  NS_IMETHOD Clone(nsIFile** aResult) = 0;
  // Whether both name the same path (compared as text).
  NS_IMETHOD Equals(nsIFile* aOther, PRBool* aResult) = 0;
};

#endif  // nsIFile_h__
