/*
 * Creates component instances, either at once through CallCreateInstance or deferred through
 * do_CreateInstance. The latter creates nothing itself: it returns a small helper that records the
 * class, the delegate and where to put the status. An nsCOMPtr built or assigned from that helper
 * calls it with its own interface ID, and only then is the instance made and its reference
 * adopted.
 */
#ifndef nsComponentManagerUtils_h__
#define nsComponentManagerUtils_h__

// Instance creation helpers:
//   nsCOMPtr<nsITimer> timer = do_CreateInstance("@orvex/timer;1", &rv);
// The nsCOMPtr stays null and rv holds the status when creation fails
// (NS_ERROR_NOT_INITIALIZED when the runtime is not running).

#include "nsCOMPtr.h"

[[nodiscard]] nsresult CallCreateInstance(const char* aContractID, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult);
[[nodiscard]] nsresult CallCreateInstance(REFNSCID aClass, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult);

template <class T>
[[nodiscard]] inline nsresult CallCreateInstance(const char* aContractID, T** aResult) {
  // The interface ID is taken from T, so the pointer written through the void** matches the type
  // of aResult.
  return CallCreateInstance(aContractID, nullptr, NS_GET_IID(T), reinterpret_cast<void**>(aResult));
}

class nsCreateInstanceByContractID final : public nsCOMPtr_helper {
 public:
  nsCreateInstanceByContractID(const char* contractID, nsISupports* outer, nsresult* error)
      : mContractID(contractID), mOuter(outer), mErrorPtr(error) {}
  nsresult operator()(REFNSIID aIID, void** aResult) const override {
    // aResult is not cleared on failure here; nsCOMPtr discards the result itself when the status
    // is a failure.
    nsresult rv = CallCreateInstance(mContractID, mOuter, aIID, aResult);
    // Written on success too, so the caller's variable needs no initial value.
    if (mErrorPtr) *mErrorPtr = rv;
    return rv;
  }

 private:
  // Only the pointer is kept, so the string must outlive the helper; the class ID variant holds a
  // copy instead.
  const char* mContractID;
  nsISupports* mOuter;
  nsresult* mErrorPtr;
};

class nsCreateInstanceByCID final : public nsCOMPtr_helper {
 public:
  nsCreateInstanceByCID(const nsCID& cid, nsISupports* outer, nsresult* error)
      : mCID(cid), mOuter(outer), mErrorPtr(error) {}
  nsresult operator()(REFNSIID aIID, void** aResult) const override {
    nsresult rv = CallCreateInstance(mCID, mOuter, aIID, aResult);
    if (mErrorPtr) *mErrorPtr = rv;
    return rv;
  }

 private:
  nsCID mCID;
  // Not counted: the caller keeps the delegate alive until the helper has run.
  nsISupports* mOuter;
  nsresult* mErrorPtr;
};

inline nsCreateInstanceByContractID do_CreateInstance(const char* aContractID,
                                                      nsresult* aError = nullptr) {
  return nsCreateInstanceByContractID(aContractID, nullptr, aError);
}
inline nsCreateInstanceByContractID do_CreateInstance(const char* aContractID,
                                                      nsISupports* aDelegate,
                                                      nsresult* aError = nullptr) {
  return nsCreateInstanceByContractID(aContractID, aDelegate, aError);
}
inline nsCreateInstanceByCID do_CreateInstance(const nsCID& aClass, nsresult* aError = nullptr) {
  return nsCreateInstanceByCID(aClass, nullptr, aError);
}

#endif  // nsComponentManagerUtils_h__
