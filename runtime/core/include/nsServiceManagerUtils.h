/*
 * Defers service lookup until the wanted interface is known. do_GetService looks nothing up
 * itself; it returns a small helper holding the key and an optional status pointer. The helper's
 * operator() then receives the interface ID, calls CallGetService and passes the status on.
 */
#ifndef nsServiceManagerUtils_h__
#define nsServiceManagerUtils_h__

// Service lookup helpers:
//   nsCOMPtr<nsIFoo> foo = do_GetService(NS_FOO_CONTRACTID, &rv);
// The nsCOMPtr stays null and rv holds the status when the lookup fails
// (NS_ERROR_NOT_INITIALIZED when the runtime is not running).

#include "nsCOMPtr.h"

[[nodiscard]] nsresult CallGetService(const char* aContractID, REFNSIID aIID, void** aResult);
[[nodiscard]] nsresult CallGetService(REFNSCID aClass, REFNSIID aIID, void** aResult);

template <class T>
[[nodiscard]] inline nsresult CallGetService(const char* aContractID, T** aResult) {
  // The interface ID is taken from T, so the interface asked for matches the type of the caller's
  // pointer.
  return CallGetService(aContractID, NS_GET_IID(T), reinterpret_cast<void**>(aResult));
}

class nsGetServiceByContractID final : public nsCOMPtr_helper {
 public:
  nsGetServiceByContractID(const char* contractID, nsresult* error)
      : mContractID(contractID), mErrorPtr(error) {}
  nsresult operator()(REFNSIID aIID, void** aResult) const override {
    nsresult rv = CallGetService(mContractID, aIID, aResult);
    // Written on success too, so a stale status in the caller's variable is overwritten.
    if (mErrorPtr) *mErrorPtr = rv;
    return rv;
  }

 private:
  // Only the pointer is kept, so the text must outlive this helper.
  const char* mContractID;
  nsresult* mErrorPtr;
};

class nsGetServiceByCID final : public nsCOMPtr_helper {
 public:
  nsGetServiceByCID(const nsCID& cid, nsresult* error) : mCID(cid), mErrorPtr(error) {}
  nsresult operator()(REFNSIID aIID, void** aResult) const override {
    nsresult rv = CallGetService(mCID, aIID, aResult);
    if (mErrorPtr) *mErrorPtr = rv;
    return rv;
  }

 private:
  // Held by value, so the caller's ID may go away before the lookup.
  nsCID mCID;
  nsresult* mErrorPtr;
};

inline nsGetServiceByContractID do_GetService(const char* aContractID, nsresult* aError = nullptr) {
  return nsGetServiceByContractID(aContractID, aError);
}
inline nsGetServiceByCID do_GetService(const nsCID& aClass, nsresult* aError = nullptr) {
  return nsGetServiceByCID(aClass, aError);
}

#endif  // nsServiceManagerUtils_h__
