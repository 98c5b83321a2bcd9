#ifndef nscore_h__
#define nscore_h__

// Base types and declaration macros of the component runtime.

#include <prtypes.h>

#include "nsError.h"

#define nsnull nullptr

// PRUnichar, one 16-bit code unit of UTF-16 text, comes from <prtypes.h>.

// Reference counts are 32-bit unsigned.
typedef PRUint32 nsrefcnt;

// Interface methods return a status; the _ forms return another type.
#define NS_IMETHOD virtual nsresult
#define NS_IMETHOD_(type) virtual type
#define NS_IMETHODIMP nsresult
#define NS_IMETHODIMP_(type) type
#define NS_METHOD nsresult
#define NS_METHOD_(type) type
#define NS_COM
#define NS_HIDDEN
#define NS_EXPORT
#define NS_SCRIPTABLE

#define NS_PTR_TO_INT32(x) (static_cast<PRInt32>(reinterpret_cast<intptr_t>(x)))

#endif  // nscore_h__
