#ifndef nsISupports_h__
#define nsISupports_h__

// The root interface of every component object: interface discovery by
// 128-bit identifier and counted references. The last Release destroys
// the object. Including this header also gives the implementation macros
// (nsISupportsImpl.h) and the AddRef/Release helpers.

#include "nsID.h"
#include "nscore.h"

// {00000000-0000-0000-c000-000000000046}
#define NS_ISUPPORTS_IID \
  { 0x00000000, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } }

class nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISUPPORTS_IID)

  // On success stores a counted reference to the object as the asked
  // interface in *aInstancePtr and returns NS_OK; otherwise stores null
  // and returns NS_NOINTERFACE (NS_ERROR_NULL_POINTER when aInstancePtr
  // is null).
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) = 0;
  // Return the new count.
  NS_IMETHOD_(nsrefcnt) AddRef() = 0;
  NS_IMETHOD_(nsrefcnt) Release() = 0;

 protected:
  // Objects are destroyed by their last Release, never through an
  // interface pointer; the destructor is virtual so that every concrete
  // class destroys itself completely.
  virtual ~nsISupports() = default;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsISupports, NS_ISUPPORTS_IID)

#define NS_ADDREF(_ptr) (_ptr)->AddRef()
#define NS_IF_ADDREF(_ptr) \
  do {                     \
    if (_ptr) (_ptr)->AddRef(); \
  } while (0)
#define NS_RELEASE(_ptr) \
  do {                   \
    (_ptr)->Release();   \
    (_ptr) = nullptr;    \
  } while (0)
#define NS_IF_RELEASE(_ptr) \
  do {                      \
    if (_ptr) {             \
      (_ptr)->Release();    \
      (_ptr) = nullptr;     \
    }                       \
  } while (0)

// Queries src (may be null) for the interface of *dest.
template <class T, class D>
[[nodiscard]] inline nsresult CallQueryInterface(T* src, D** dest) {
  if (!dest) return NS_ERROR_NULL_POINTER;
  if (!src) {
    *dest = nullptr;
    return NS_ERROR_NULL_POINTER;
  }
  return src->QueryInterface(NS_GET_IID(D), reinterpret_cast<void**>(dest));
}

#include "nsISupportsImpl.h"

#endif  // nsISupports_h__
