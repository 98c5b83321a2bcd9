#ifndef nsCOMPtr_h__
#define nsCOMPtr_h__

// Counted references to interfaces.
//
// nsCOMPtr<T> holds one reference to a T (or null): it AddRefs what it is
// given and Releases what it drops. It can be filled by an interface
// query or a service / instance lookup through a helper:
//   nsCOMPtr<nsIFoo> foo = do_QueryInterface(bar, &rv);
//   nsCOMPtr<nsIFoo> foo = do_GetService("@orvex/foo;1", &rv);
//   nsCOMPtr<nsIFoo> foo = do_CreateInstance("@orvex/foo;1", &rv);
// and as an out parameter through getter_AddRefs(foo). A helper that
// fails leaves the pointer null and reports its status through rv.
// Copyable (a copy takes its own reference) and movable.

#include <type_traits>
#include <utility>

#include "nsISupports.h"

// A pointer whose reference has already been taken; the receiver adopts
// it without another AddRef. Move-only.
template <class T>
class already_AddRefed {
 public:
  already_AddRefed() : mRawPtr(nullptr) {}
  explicit already_AddRefed(T* rawPtr) : mRawPtr(rawPtr) {}
  already_AddRefed(already_AddRefed&& other) noexcept : mRawPtr(other.take()) {}
  template <class U>
  already_AddRefed(already_AddRefed<U>&& other) : mRawPtr(other.take()) {}
  already_AddRefed(const already_AddRefed&) = delete;
  already_AddRefed& operator=(const already_AddRefed&) = delete;
  // A reference that nobody adopted is dropped, never leaked.
  ~already_AddRefed() {
    if (mRawPtr) mRawPtr->Release();
  }

  T* get() const { return mRawPtr; }
  T* take() {
    T* p = mRawPtr;
    mRawPtr = nullptr;
    return p;
  }

 private:
  T* mRawPtr;
};

template <class T>
inline already_AddRefed<T> dont_AddRef(T* rawPtr) {
  return already_AddRefed<T>(rawPtr);
}

// A deferred lookup that fills an nsCOMPtr: asked for an interface, it
// stores a counted pointer (or null) and returns a status.
class nsCOMPtr_helper {
 public:
  virtual nsresult operator()(REFNSIID aIID, void** aResult) const = 0;

 protected:
  ~nsCOMPtr_helper() = default;
};

class nsQueryInterface final : public nsCOMPtr_helper {
 public:
  nsQueryInterface(nsISupports* rawPtr, nsresult* error) : mRawPtr(rawPtr), mErrorPtr(error) {}
  nsresult operator()(REFNSIID aIID, void** aResult) const override {
    nsresult rv = mRawPtr ? mRawPtr->QueryInterface(aIID, aResult) : NS_ERROR_NULL_POINTER;
    if (NS_FAILED(rv)) *aResult = nullptr;
    if (mErrorPtr) *mErrorPtr = rv;
    return rv;
  }

 private:
  nsISupports* mRawPtr;
  nsresult* mErrorPtr;
};

inline nsQueryInterface do_QueryInterface(nsISupports* rawPtr, nsresult* error = nullptr) {
  return nsQueryInterface(rawPtr, error);
}

template <class T>
class nsCOMPtr;
template <class T>
class nsGetterAddRefs;

template <class T>
class nsCOMPtr {
 public:
  typedef T element_type;

  nsCOMPtr() : mRawPtr(nullptr) {}
  nsCOMPtr(decltype(nullptr)) : mRawPtr(nullptr) {}
  nsCOMPtr(T* rawPtr) : mRawPtr(rawPtr) {
    if (mRawPtr) mRawPtr->AddRef();
  }
  nsCOMPtr(const nsCOMPtr& other) : nsCOMPtr(other.mRawPtr) {}
  nsCOMPtr(nsCOMPtr&& other) noexcept : mRawPtr(other.mRawPtr) { other.mRawPtr = nullptr; }
  // From a pointer to a derived interface (e.g. to nsISupports).
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  nsCOMPtr(const nsCOMPtr<U>& other) : nsCOMPtr(static_cast<T*>(other.get())) {}
  template <class U>
  nsCOMPtr(already_AddRefed<U>&& ref) : mRawPtr(ref.take()) {}
  template <class U>
  nsCOMPtr(already_AddRefed<U>& ref) : mRawPtr(ref.take()) {}
  nsCOMPtr(const nsCOMPtr_helper& helper) : mRawPtr(nullptr) { assign_from_helper(helper); }
  ~nsCOMPtr() {
    if (mRawPtr) mRawPtr->Release();
  }

  nsCOMPtr& operator=(T* rawPtr) {
    if (rawPtr) rawPtr->AddRef();
    assign_assuming_AddRef(rawPtr);
    return *this;
  }
  nsCOMPtr& operator=(decltype(nullptr)) {
    assign_assuming_AddRef(nullptr);
    return *this;
  }
  nsCOMPtr& operator=(const nsCOMPtr& other) { return operator=(other.mRawPtr); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  nsCOMPtr& operator=(const nsCOMPtr<U>& other) {
    return operator=(static_cast<T*>(other.get()));
  }
  nsCOMPtr& operator=(nsCOMPtr&& other) noexcept {
    if (this != &other) {
      T* p = other.mRawPtr;
      other.mRawPtr = nullptr;
      assign_assuming_AddRef(p);
    }
    return *this;
  }
  template <class U>
  nsCOMPtr& operator=(already_AddRefed<U>&& ref) {
    assign_assuming_AddRef(ref.take());
    return *this;
  }
  template <class U>
  nsCOMPtr& operator=(already_AddRefed<U>& ref) {
    assign_assuming_AddRef(ref.take());
    return *this;
  }
  nsCOMPtr& operator=(const nsCOMPtr_helper& helper) {
    assign_from_helper(helper);
    return *this;
  }

  T* get() const { return mRawPtr; }
  operator T*() const { return mRawPtr; }
  T* operator->() const { return mRawPtr; }
  T& operator*() const { return *mRawPtr; }

  void swap(nsCOMPtr& other) { std::swap(mRawPtr, other.mRawPtr); }
  void swap(T*& rawPtr) { std::swap(mRawPtr, rawPtr); }

  // Gives up the reference without releasing it.
  already_AddRefed<T> forget() {
    T* p = mRawPtr;
    mRawPtr = nullptr;
    return already_AddRefed<T>(p);
  }
  void forget(T** out) {
    *out = mRawPtr;
    mRawPtr = nullptr;
  }

  // Used by getter_AddRefs: drops the current reference and exposes the
  // slot for an out parameter.
  T** StartAssignment() {
    assign_assuming_AddRef(nullptr);
    return &mRawPtr;
  }

 private:
  void assign_assuming_AddRef(T* newPtr) {
    T* old = mRawPtr;
    mRawPtr = newPtr;
    if (old) old->Release();
  }
  void assign_from_helper(const nsCOMPtr_helper& helper) {
    void* result = nullptr;
    if (NS_FAILED(helper(NS_GET_IID(T), &result))) result = nullptr;
    assign_assuming_AddRef(static_cast<T*>(result));
  }

  T* mRawPtr;
};

template <class T>
inline nsQueryInterface do_QueryInterface(const nsCOMPtr<T>& ptr, nsresult* error = nullptr) {
  return nsQueryInterface(ptr.get(), error);
}

template <class T, class U>
inline bool operator==(const nsCOMPtr<T>& a, const nsCOMPtr<U>& b) {
  return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}
template <class T, class U>
inline bool operator==(const nsCOMPtr<T>& a, const U* b) {
  return static_cast<const void*>(a.get()) == static_cast<const void*>(b);
}
template <class T>
inline bool operator==(const nsCOMPtr<T>& a, decltype(nullptr)) {
  return a.get() == nullptr;
}

// Out-parameter adapter: foo->GetBar(getter_AddRefs(bar)).
template <class T>
class nsGetterAddRefs {
 public:
  explicit nsGetterAddRefs(nsCOMPtr<T>& target) : mTarget(target) {}
  operator T**() { return mTarget.StartAssignment(); }
  operator void**() { return reinterpret_cast<void**>(mTarget.StartAssignment()); }

 private:
  nsCOMPtr<T>& mTarget;
};

template <class T>
inline nsGetterAddRefs<T> getter_AddRefs(nsCOMPtr<T>& target) {
  return nsGetterAddRefs<T>(target);
}

template <class T, class D>
[[nodiscard]] inline nsresult CallQueryInterface(const nsCOMPtr<T>& src, D** dest) {
  return CallQueryInterface(src.get(), dest);
}

#endif  // nsCOMPtr_h__
