// The one place that turns errno values into result codes.

#include <cerrno>

#include "nsError.h"

// Zero maps to success and a value without its own case to the general NS_ERROR_FAILURE, so an
// unlisted error is still reported as a failure.
nsresult NS_ErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return NS_OK;
    case ENOENT:
      return NS_ERROR_FILE_NOT_FOUND;
    case EEXIST:
      return NS_ERROR_FILE_ALREADY_EXISTS;
    case ENOTDIR:
      return NS_ERROR_FILE_NOT_DIRECTORY;
    case EISDIR:
      return NS_ERROR_FILE_IS_DIRECTORY;
    // Three causes share one result, so a caller cannot tell a read-only file system from missing
    // permission.
    case EACCES:
    case EPERM:
    case EROFS:
      return NS_ERROR_FILE_ACCESS_DENIED;
    case ENOTEMPTY:
      return NS_ERROR_FILE_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
      return NS_ERROR_FILE_NAME_TOO_LONG;
    case ELOOP:
      return NS_ERROR_FILE_UNRESOLVABLE_SYMLINK;
    case ENOMEM:
      return NS_ERROR_OUT_OF_MEMORY;
    case EINVAL:
      return NS_ERROR_INVALID_ARG;
    default:
      return NS_ERROR_FAILURE;
  }
}
