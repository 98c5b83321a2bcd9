/*
 * Ties the lifetime of a counted object to the pointers that hold it. Every assignment ends in
 * assign(), which adopts a reference that is already counted, so the raw pointer form calls AddRef
 * first while moves and already_AddRefed hand theirs over. getter_AddRefs lets a callee write a
 * counted pointer straight into the slot that StartAssignment() exposes.
 */
#ifndef nsAutoPtr_h__
#define nsAutoPtr_h__

// nsRefPtr<T>: a counted reference to a concrete class (anything with
// AddRef and Release), the counterpart of nsCOMPtr for classes rather
// than interfaces. Copyable (a copy takes its own reference) and movable.

#include <utility>

#include "nsCOMPtr.h"

template <class T>
class nsRefPtr {
 public:
  nsRefPtr() : mRawPtr(nullptr) {}
  nsRefPtr(decltype(nullptr)) : mRawPtr(nullptr) {}
  nsRefPtr(T* rawPtr) : mRawPtr(rawPtr) {
    if (mRawPtr) mRawPtr->AddRef();
  }
  nsRefPtr(const nsRefPtr& other) : nsRefPtr(other.mRawPtr) {}
  nsRefPtr(nsRefPtr&& other) noexcept : mRawPtr(other.mRawPtr) { other.mRawPtr = nullptr; }
  template <class U>
  nsRefPtr(already_AddRefed<U>&& ref) : mRawPtr(ref.take()) {}
  ~nsRefPtr() {
    if (mRawPtr) mRawPtr->Release();
  }

  nsRefPtr& operator=(T* rawPtr) {
    // AddRef comes before the old reference is dropped: assigning the same pointer at count 1 goes
    // 1, 2, 1 and never reaches 0.
    if (rawPtr) rawPtr->AddRef();
    assign(rawPtr);
    return *this;
  }
  nsRefPtr& operator=(decltype(nullptr)) {
    assign(nullptr);
    return *this;
  }
  nsRefPtr& operator=(const nsRefPtr& other) { return operator=(other.mRawPtr); }
  nsRefPtr& operator=(nsRefPtr&& other) noexcept {
    if (this != &other) {
      T* p = other.mRawPtr;
      other.mRawPtr = nullptr;
      assign(p);
    }
    return *this;
  }
  template <class U>
  nsRefPtr& operator=(already_AddRefed<U>&& ref) {
    assign(ref.take());
    return *this;
  }

  T* get() const { return mRawPtr; }
  operator T*() const { return mRawPtr; }
  T* operator->() const { return mRawPtr; }
  T& operator*() const { return *mRawPtr; }

  already_AddRefed<T> forget() {
    T* p = mRawPtr;
    mRawPtr = nullptr;
    return already_AddRefed<T>(p);
  }
  void swap(nsRefPtr& other) { std::swap(mRawPtr, other.mRawPtr); }

  // Empties the slot first, since a callee overwrites it without a Release. What it writes must
  // already be counted, because the destructor will release it.
  T** StartAssignment() {
    assign(nullptr);
    return &mRawPtr;
  }

 private:
  void assign(T* newPtr) {
    T* old = mRawPtr;
    // The new value is stored before Release, which may run a destructor that reaches this pointer
    // again.
    mRawPtr = newPtr;
    if (old) old->Release();
  }

  T* mRawPtr;
};

template <class T>
class nsRefPtrGetterAddRefs {
 public:
  explicit nsRefPtrGetterAddRefs(nsRefPtr<T>& target) : mTarget(target) {}
  operator T**() { return mTarget.StartAssignment(); }
  operator void**() { return reinterpret_cast<void**>(mTarget.StartAssignment()); }

 private:
  nsRefPtr<T>& mTarget;
};

template <class T>
inline nsRefPtrGetterAddRefs<T> getter_AddRefs(nsRefPtr<T>& target) {
  return nsRefPtrGetterAddRefs<T>(target);
}

#endif  // nsAutoPtr_h__
