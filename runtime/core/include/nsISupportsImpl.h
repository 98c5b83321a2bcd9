#ifndef nsISupportsImpl_h__
#define nsISupportsImpl_h__

// Implementation helpers for nsISupports.
//
// A class declares the three methods and its count with NS_DECL_ISUPPORTS
// (plain count: the object belongs to one thread) or
// NS_DECL_THREADSAFE_ISUPPORTS (atomic count: references may be taken and
// dropped on several threads). The .cpp then writes
//   NS_IMPL_ISUPPORTS2(nsFoo, nsIFoo, nsIBar)          (plain count)
//   NS_IMPL_THREADSAFE_ISUPPORTS2(nsFoo, nsIFoo, nsIBar) (atomic count;
//                                  refuses to compile with a plain count)
// QueryInterface answers the listed interfaces and nsISupports (through
// the first listed interface) by a table walk, NS_TableDrivenQI.

#include <atomic>
#include <type_traits>

#include "nsDebug.h"
#include "nsID.h"
#include "nscore.h"

class nsISupports;

// Plain (not atomic) reference count, 0 after construction. Copying an
// object must not copy its count, so copies start at 0 again.
class nsAutoRefCnt {
 public:
  nsAutoRefCnt() = default;
  nsAutoRefCnt(const nsAutoRefCnt&) : mValue(0) {}
  nsAutoRefCnt& operator=(const nsAutoRefCnt&) { return *this; }
  nsrefcnt operator++() { return ++mValue; }
  nsrefcnt operator--() { return --mValue; }
  nsrefcnt operator=(nsrefcnt value) { return mValue = value; }
  operator nsrefcnt() const { return mValue; }

 private:
  nsrefcnt mValue = 0;
};

// Atomic reference count for objects shared between threads.
class nsThreadSafeRefCnt {
 public:
  nsThreadSafeRefCnt() = default;
  nsThreadSafeRefCnt(const nsThreadSafeRefCnt&) : mValue(0) {}
  nsThreadSafeRefCnt& operator=(const nsThreadSafeRefCnt&) { return *this; }
  nsrefcnt operator++() { return mValue.fetch_add(1, std::memory_order_relaxed) + 1; }
  nsrefcnt operator--() { return mValue.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  nsrefcnt operator=(nsrefcnt value) {
    mValue.store(value, std::memory_order_release);
    return value;
  }
  operator nsrefcnt() const { return mValue.load(std::memory_order_acquire); }

 private:
  std::atomic<nsrefcnt> mValue{0};
};

// One row of a QueryInterface table: an interface and the byte offset of
// that interface's sub-object from the start of the object. A table ends
// with a row whose iid is null.
struct QITableEntry {
  const nsIID* iid;
  PRInt32 offset;
};

// Walks entries for aIID. nsISupports is answered by the first row. On a
// match, AddRefs and stores the interface pointer; otherwise stores null
// and returns NS_NOINTERFACE.
nsresult NS_TableDrivenQI(void* aThis, const QITableEntry* entries, REFNSIID aIID,
                          void** aInstancePtr);

template <class Class, class Interface>
inline PRInt32 NS_InterfaceOffset(Class* self) {
  return static_cast<PRInt32>(reinterpret_cast<char*>(static_cast<Interface*>(self)) -
                              reinterpret_cast<char*>(self));
}

// Builds the table for self's interfaces and runs NS_TableDrivenQI.
template <class Class, class... Interfaces>
inline nsresult NS_QueryInterfaceByTable(Class* self, REFNSIID aIID, void** aInstancePtr) {
  const QITableEntry table[] = {{&Interfaces::GetIID(), NS_InterfaceOffset<Class, Interfaces>(self)}...,
                                {nullptr, 0}};
  return NS_TableDrivenQI(self, table, aIID, aInstancePtr);
}

#define NS_DECL_ISUPPORTS_WITH_COUNT(_counttype)                               \
 public:                                                                       \
  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) override;      \
  NS_IMETHOD_(nsrefcnt) AddRef() override;                                     \
  NS_IMETHOD_(nsrefcnt) Release() override;                                    \
                                                                               \
 protected:                                                                    \
  _counttype mRefCnt;                                                          \
                                                                               \
 public:

#define NS_DECL_ISUPPORTS NS_DECL_ISUPPORTS_WITH_COUNT(nsAutoRefCnt)
#define NS_DECL_THREADSAFE_ISUPPORTS NS_DECL_ISUPPORTS_WITH_COUNT(nsThreadSafeRefCnt)

#define NS_IMPL_ADDREF(_class) \
  NS_IMETHODIMP_(nsrefcnt) _class::AddRef() { return ++mRefCnt; }

// The body of every Release. The count is set to 1 before the delete so
// that references taken and dropped by the destructor cannot destroy the
// object a second time.
#define NS_RELEASE_AND_DELETE_AT_ZERO \
  nsrefcnt count = --mRefCnt;         \
  if (count == 0) {                   \
    mRefCnt = 1;                      \
    delete this;                      \
    return 0;                         \
  }                                   \
  return count;

#define NS_IMPL_RELEASE(_class) \
  NS_IMETHODIMP_(nsrefcnt) _class::Release() { NS_RELEASE_AND_DELETE_AT_ZERO }

#define NS_IMPL_QUERY_INTERFACE(_class, ...)                                      \
  NS_IMETHODIMP _class::QueryInterface(REFNSIID aIID, void** aInstancePtr) {     \
    return NS_QueryInterfaceByTable<_class, __VA_ARGS__>(this, aIID, aInstancePtr); \
  }

#define NS_IMPL_ISUPPORTS(_class, ...)         \
  NS_IMPL_ADDREF(_class)                       \
  NS_IMPL_RELEASE(_class)                      \
  NS_IMPL_QUERY_INTERFACE(_class, __VA_ARGS__)

#define NS_IMPL_THREADSAFE_ADDREF(_class)                                        \
  NS_IMETHODIMP_(nsrefcnt) _class::AddRef() {                                    \
    static_assert(std::is_same_v<decltype(mRefCnt), nsThreadSafeRefCnt>,         \
                  #_class " needs NS_DECL_THREADSAFE_ISUPPORTS");                 \
    return ++mRefCnt;                                                            \
  }

#define NS_IMPL_THREADSAFE_ISUPPORTS(_class, ...) \
  NS_IMPL_THREADSAFE_ADDREF(_class)               \
  NS_IMPL_RELEASE(_class)                         \
  NS_IMPL_QUERY_INTERFACE(_class, __VA_ARGS__)

#define NS_IMPL_ISUPPORTS1(_class, ...) NS_IMPL_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_ISUPPORTS2(_class, ...) NS_IMPL_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_ISUPPORTS3(_class, ...) NS_IMPL_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_ISUPPORTS4(_class, ...) NS_IMPL_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_ISUPPORTS5(_class, ...) NS_IMPL_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_THREADSAFE_ISUPPORTS1(_class, ...) NS_IMPL_THREADSAFE_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_THREADSAFE_ISUPPORTS2(_class, ...) NS_IMPL_THREADSAFE_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_THREADSAFE_ISUPPORTS3(_class, ...) NS_IMPL_THREADSAFE_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_THREADSAFE_ISUPPORTS4(_class, ...) NS_IMPL_THREADSAFE_ISUPPORTS(_class, __VA_ARGS__)
#define NS_IMPL_THREADSAFE_ISUPPORTS5(_class, ...) NS_IMPL_THREADSAFE_ISUPPORTS(_class, __VA_ARGS__)

// Counting for a concrete class that is no component (held by nsRefPtr).
#define NS_INLINE_DECL_REFCOUNTING(_class)                      \
 public:                                                       \
  nsrefcnt AddRef() { return ++mRefCnt; }                      \
  nsrefcnt Release() { NS_RELEASE_AND_DELETE_AT_ZERO }         \
                                                               \
 protected:                                                    \
  nsAutoRefCnt mRefCnt;                                        \
                                                               \
 public:

#endif  // nsISupportsImpl_h__
