#ifndef nsILocalFile_h__
#define nsILocalFile_h__

// A file of the local file system, made from a path.
//
//   nsCOMPtr<nsILocalFile> file;
//   rv = NS_NewNativeLocalFile(NS_LITERAL_CSTRING("/tmp"), PR_TRUE,
//                              getter_AddRefs(file));
//
// An empty path makes a file object without a location (it can be set
// later with InitWith*Path); otherwise the path must be absolute
// (NS_ERROR_FILE_UNRECOGNIZED_PATH). Trailing slashes are dropped.

#include "nsIFile.h"

#define NS_ILOCALFILE_IID \
  { 0x20901908, 0x05af, 0x455b, { 0x94, 0x42, 0xc2, 0x08, 0xb8, 0x07, 0xe6, 0x95 } }

#define NS_LOCAL_FILE_CONTRACTID "@orvex/file/local;1"
#define NS_LOCAL_FILE_CID \
  { 0xc6dba87c, 0x3215, 0x4a02, { 0xb0, 0x4b, 0x6a, 0x36, 0xac, 0x3f, 0x4f, 0x64 } }

class nsILocalFile : public nsIFile {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ILOCALFILE_IID)

  NS_IMETHOD InitWithPath(const nsAString_internal& aPath) = 0;
  NS_IMETHOD InitWithNativePath(const nsACString_internal& aPath) = 0;
  // Appends a relative path of several components, each checked as by
  // AppendNative.
  NS_IMETHOD AppendRelativeNativePath(const nsACString_internal& aRelativePath) = 0;
  // Whether the type queries look through a symbolic link at its end.
  NS_IMETHOD GetFollowLinks(PRBool* aFollowLinks) = 0;
  NS_IMETHOD SetFollowLinks(PRBool aFollowLinks) = 0;
};

[[nodiscard]] nsresult NS_NewNativeLocalFile(const nsACString_internal& aPath, PRBool aFollowLinks,
                               nsILocalFile** aResult);
[[nodiscard]] nsresult NS_NewLocalFile(const nsAString_internal& aPath, PRBool aFollowLinks,
                         nsILocalFile** aResult);

#endif  // nsILocalFile_h__
