#ifndef nscore_h__
#define nscore_h__

// Base types and declaration macros of the component runtime.

// PRUnichar, one 16-bit code unit of UTF-16 text, is char16_t so that
// u"..." literals are 16-bit strings; NSPR is told not to declare its own
// (the orvex_core target also defines __PRUNICHAR__ for every user, so NSPR
// headers included before this one agree).
#ifndef __PRUNICHAR__
#define __PRUNICHAR__
#endif
#include <prtypes.h>
typedef char16_t PRUnichar;

#include "nsError.h"

#define nsnull nullptr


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
