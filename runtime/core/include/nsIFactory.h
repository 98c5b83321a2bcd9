#ifndef nsIFactory_h__
#define nsIFactory_h__

// A factory makes instances of one component class.

#include <new>

#include "nsISupports.h"

#define NS_IFACTORY_IID \
  { 0xe6aefa53, 0xc87e, 0x48fc, { 0x9b, 0xdf, 0xa1, 0xd4, 0xa1, 0x08, 0x07, 0x5a } }

class nsIFactory : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IFACTORY_IID)

  // Makes a new object and queries it for aIID. Aggregation is not
  // supported: a non-null aOuter gives NS_ERROR_NO_AGGREGATION.
  NS_IMETHOD CreateInstance(nsISupports* aOuter, REFNSIID aIID, void** aResult) = 0;
  NS_IMETHOD LockFactory(PRBool aLock) = 0;
};

// Constructor of a module component (nsModule.h): the shape of nsIFactory's
// CreateInstance as a plain function.
typedef nsresult (*NSConstructorProcPtr)(nsISupports* aOuter, REFNSIID aIID, void** aResult);

// The body of a generic constructor: makes a T with new (no aggregation),
// runs aInit on it when one is given, and queries the result for aIID. A
// failure of aInit is returned and the object dropped.
template <class T>
nsresult NS_ConstructComponent(nsISupports* aOuter, REFNSIID aIID, void** aResult,
                               nsresult (T::*aInit)() = nullptr) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  if (aOuter) return NS_ERROR_NO_AGGREGATION;
  T* inst = new (std::nothrow) T();
  if (!inst) return NS_ERROR_OUT_OF_MEMORY;
  inst->AddRef();
  nsresult rv = aInit ? (inst->*aInit)() : NS_OK;
  if (NS_SUCCEEDED(rv)) rv = inst->QueryInterface(aIID, aResult);
  inst->Release();
  return rv;
}

// Defines <class>Constructor, a NSConstructorProcPtr that news the class
// (and, in the _INIT form, calls its nsresult Init() before handing it out).
#define NS_GENERIC_FACTORY_CONSTRUCTOR(_class)                                        \
  static nsresult _class##Constructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) { \
    return NS_ConstructComponent<_class>(aOuter, aIID, aResult);                      \
  }

#define NS_GENERIC_FACTORY_CONSTRUCTOR_INIT(_class, _initMethod)                      \
  static nsresult _class##Constructor(nsISupports* aOuter, REFNSIID aIID, void** aResult) { \
    return NS_ConstructComponent<_class>(aOuter, aIID, aResult, &_class::_initMethod); \
  }

#endif  // nsIFactory_h__
