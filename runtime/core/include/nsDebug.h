#ifndef nsDebug_h__
#define nsDebug_h__

// Argument and result checks that return early with a status: the
// NS_ENSURE_ forms never abort, so callers always get a result code.
// NS_ASSERTION states an invariant; it is checked in debug builds only.

#include <cassert>

#define NS_ASSERTION(expr, msg) assert((expr) && (msg))
#define NS_WARNING(msg) ((void)0)

#define NS_ENSURE_TRUE(x, ret) \
  do {                         \
    if (!(x)) return ret;      \
  } while (0)
#define NS_ENSURE_FALSE(x, ret) NS_ENSURE_TRUE(!(x), ret)
#define NS_ENSURE_SUCCESS(res, ret) NS_ENSURE_TRUE(NS_SUCCEEDED(res), ret)
#define NS_ENSURE_ARG(arg) NS_ENSURE_TRUE(arg, NS_ERROR_INVALID_ARG)
#define NS_ENSURE_ARG_POINTER(arg) NS_ENSURE_TRUE(arg, NS_ERROR_NULL_POINTER)

#endif  // nsDebug_h__
