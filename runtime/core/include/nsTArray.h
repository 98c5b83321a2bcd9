#ifndef nsTArray_h__
#define nsTArray_h__

// nsTArray<E>: a growable array of E in one NS_Alloc'd block.
//
// Contract:
// - Elements are constructed, moved and destroyed as C++ objects: E may
//   be any type that is destructible and move-constructible (copy
//   constructible for the forms that copy). Growth moves the elements to
//   the new block; pointers to elements are valid until the next growth,
//   Compact, insertion or removal before them.
// - Every operation that needs more room reports when it cannot have it:
//   the element-returning forms give null, the others false, and the array
//   is then unchanged. Room that cannot be had is memory that NS_Alloc
//   refuses, or a block that would exceed kMaxBytes (checked before any
//   multiplication can overflow).
// - Capacity only grows by itself; Compact and Clear give memory back.
// - Indexes past the end: ElementAt/operator[] must not be given one (an
//   assertion in debug builds); SafeElementAt, RemoveElementsAt and
//   InsertElementAt clamp or refuse instead.
//
// Not copyable (a copy could not report failure): use AppendElements.
// Movable: the source is left empty. Not thread-safe.

#include <assert.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <type_traits>
#include <utility>

#include "nsMemory.h"
#include "nsStringTypes.h"

class nsTArray_base {
 public:
  typedef uint32_t size_type;
  typedef uint32_t index_type;
  static constexpr index_type NoIndex = UINT32_MAX;
  // The largest block an array may take.
  static constexpr size_t kMaxBytes = size_t(1) << 31;
};

template <class E>
class nsTArray : public nsTArray_base {
 public:
  typedef E elem_type;
  typedef nsTArray<E> self_type;

  // No constructor reserves room, since it could not report a failure:
  // reserve with SetCapacity, which does.
  nsTArray() = default;
  ~nsTArray() {
    DestroyRange(0, mLength);
    NS_Free(mElements);
  }
  nsTArray(const self_type&) = delete;
  self_type& operator=(const self_type&) = delete;
  nsTArray(self_type&& aOther) noexcept { SwapElements(aOther); }
  self_type& operator=(self_type&& aOther) noexcept {
    if (this != &aOther) {
      Clear();
      Compact();
      SwapElements(aOther);
    }
    return *this;
  }

  // ---- Reading -----------------------------------------------------------
  size_type Length() const { return mLength; }
  bool IsEmpty() const { return mLength == 0; }
  size_type Capacity() const { return mCapacity; }
  E* Elements() { return mElements; }
  const E* Elements() const { return mElements; }
  E& ElementAt(index_type i) { assert(i < mLength); return mElements[i]; }
  const E& ElementAt(index_type i) const { assert(i < mLength); return mElements[i]; }
  E& operator[](index_type i) { return ElementAt(i); }
  const E& operator[](index_type i) const { return ElementAt(i); }
  // The element at i, or aDefault when i is out of range.
  const E& SafeElementAt(index_type i, const E& aDefault) const {
    return i < mLength ? mElements[i] : aDefault;
  }
  E& LastElement() { assert(mLength > 0); return mElements[mLength - 1]; }
  const E& LastElement() const { assert(mLength > 0); return mElements[mLength - 1]; }
  E* begin() { return mElements; }
  E* end() { return mElements + mLength; }
  const E* begin() const { return mElements; }
  const E* end() const { return mElements + mLength; }

  // ---- Searching (with operator==) ----------------------------------------
  template <class Item>
  index_type IndexOf(const Item& aItem, index_type aStart = 0) const {
    for (index_type i = aStart; i < mLength; ++i) {
      if (mElements[i] == aItem) return i;
    }
    return NoIndex;
  }
  template <class Item>
  index_type LastIndexOf(const Item& aItem) const {
    for (index_type i = mLength; i > 0; --i) {
      if (mElements[i - 1] == aItem) return i - 1;
    }
    return NoIndex;
  }
  template <class Item>
  bool Contains(const Item& aItem) const { return IndexOf(aItem) != NoIndex; }

  // ---- Adding ------------------------------------------------------------
  // Each returns the first new element, or null when room cannot be had.
  [[nodiscard]] E* AppendElement() { return InsertElementAt(mLength); }
  template <class Item>
  [[nodiscard]] E* AppendElement(Item&& aItem) { return InsertElementAt(mLength, std::forward<Item>(aItem)); }
  // aCount copies of the items at aArray (which must not lie in this array).
  template <class Item>
  [[nodiscard]] E* AppendElements(const Item* aArray, size_type aCount) {
    return InsertElementsAt(mLength, aArray, aCount);
  }
  template <class Item>
  [[nodiscard]] E* AppendElements(const nsTArray<Item>& aArray) {
    return InsertElementsAt(mLength, aArray.Elements(), aArray.Length());
  }
  // aCount default-constructed elements.
  [[nodiscard]] E* AppendElements(size_type aCount) {
    if (!GrowBy(aCount)) return nullptr;
    E* first = NewElementsAt(mLength);
    for (size_type i = 0; i < aCount; ++i) new (first + i) E();
    mLength += aCount;
    return first;
  }

  // Inserts before aIndex (aIndex == Length() appends). Null when aIndex is
  // past the end or room cannot be had.
  [[nodiscard]] E* InsertElementAt(index_type aIndex) {
    if (aIndex > mLength || !GrowBy(1)) return nullptr;
    OpenGap(aIndex, 1);
    E* slot = mElements + aIndex;
    new (slot) E();
    ++mLength;
    return slot;
  }
  template <class Item>
  [[nodiscard]] E* InsertElementAt(index_type aIndex, Item&& aItem) {
    if (aIndex > mLength) return nullptr;
    // aItem may live in this array: build the new element before the block
    // can move.
    E tmp(std::forward<Item>(aItem));
    if (!GrowBy(1)) return nullptr;
    OpenGap(aIndex, 1);
    E* slot = mElements + aIndex;
    new (slot) E(std::move(tmp));
    ++mLength;
    return slot;
  }
  template <class Item>
  [[nodiscard]] E* InsertElementsAt(index_type aIndex, const Item* aArray, size_type aCount) {
    if (aIndex > mLength || !GrowBy(aCount)) return nullptr;
    OpenGap(aIndex, aCount);
    E* first = NewElementsAt(aIndex);
    for (size_type i = 0; i < aCount; ++i) new (first + i) E(aArray[i]);
    mLength += aCount;
    return first;
  }

  // ---- Removing ----------------------------------------------------------
  // Removes aCount elements from aStart on, clamped to the array; later
  // elements move down. The capacity is kept.
  void RemoveElementsAt(index_type aStart, size_type aCount) {
    if (aStart >= mLength) return;
    if (aCount > mLength - aStart) aCount = mLength - aStart;
    DestroyRange(aStart, aCount);
    CloseGap(aStart, aCount);
    mLength -= aCount;
  }
  void RemoveElementAt(index_type aIndex) { RemoveElementsAt(aIndex, 1); }
  template <class Item>
  bool RemoveElement(const Item& aItem) {
    index_type i = IndexOf(aItem);
    if (i == NoIndex) return false;
    RemoveElementAt(i);
    return true;
  }
  // Destroys every element; the capacity is kept.
  void Clear() { RemoveElementsAt(0, mLength); }

  // ---- Size --------------------------------------------------------------
  // Room for at least aCapacity elements; false when it cannot be had.
  [[nodiscard]] bool SetCapacity(size_type aCapacity) { return aCapacity <= mCapacity || Reallocate(aCapacity); }
  // Gives back the room beyond the length (all of it when empty).
  void Compact() {
    if (mCapacity == mLength) return;
    if (mLength == 0) {
      NS_Free(mElements);
      mElements = nullptr;
      mCapacity = 0;
      return;
    }
    (void)Reallocate(mLength);  // a failure keeps the larger block: still valid
  }
  // Grows with default-constructed elements or shrinks; false when room
  // cannot be had.
  [[nodiscard]] bool SetLength(size_type aNewLength) {
    if (aNewLength > mLength) return AppendElements(aNewLength - mLength) != nullptr;
    TruncateLength(aNewLength);
    return true;
  }
  void TruncateLength(size_type aNewLength) {
    if (aNewLength < mLength) RemoveElementsAt(aNewLength, mLength - aNewLength);
  }
  void SwapElements(self_type& aOther) {
    std::swap(mElements, aOther.mElements);
    std::swap(mLength, aOther.mLength);
    std::swap(mCapacity, aOther.mCapacity);
  }

 private:
  static constexpr size_type kMaxCapacity =
      kMaxBytes / sizeof(E) > NoIndex - 1 ? NoIndex - 1 : size_type(kMaxBytes / sizeof(E));

  // Makes room for aExtra more elements (amortised doubling).
  [[nodiscard]] bool GrowBy(size_type aExtra) {
    if (aExtra > kMaxCapacity - mLength) return false;
    size_type need = mLength + aExtra;
    if (need <= mCapacity) return true;
    size_type grown = mCapacity < 4 ? 4 : (mCapacity > kMaxCapacity / 2 ? kMaxCapacity : mCapacity * 2);
    if (grown < need) grown = need;
    if (Reallocate(grown)) return true;
    return Reallocate(need);  // the doubled block was refused; try the exact size
  }

  // Moves the elements into a block of exactly aCapacity (>= mLength).
  [[nodiscard]] bool Reallocate(size_type aCapacity) {
    if (aCapacity > kMaxCapacity) return false;
    E* block = static_cast<E*>(NS_Alloc(size_t(aCapacity) * sizeof(E) + (aCapacity == 0)));
    if (!block) return false;
    for (size_type i = 0; i < mLength; ++i) {
      new (block + i) E(std::move(mElements[i]));
      mElements[i].~E();
    }
    NS_Free(mElements);
    mElements = block;
    mCapacity = aCapacity;
    return true;
  }

  // Where new elements start at aIndex. Never null, so that null keeps
  // meaning "no room": adding no elements to an array that has no block
  // yet gets a stand-in that is never read.
  E* NewElementsAt(index_type aIndex) {
    if (mElements) return mElements + aIndex;
    alignas(E) static unsigned char sNoElements[sizeof(E)];
    return reinterpret_cast<E*>(sNoElements);
  }

  // Shifts [aIndex, mLength) up by aCount into raw room (capacity checked).
  void OpenGap(index_type aIndex, size_type aCount) {
    if (aCount == 0) return;
    for (index_type i = mLength; i > aIndex; --i) {
      new (mElements + i - 1 + aCount) E(std::move(mElements[i - 1]));
      mElements[i - 1].~E();
    }
  }
  // Moves [aStart + aCount, mLength) down by aCount into destroyed slots.
  void CloseGap(index_type aStart, size_type aCount) {
    for (index_type i = aStart + aCount; i < mLength; ++i) {
      new (mElements + i - aCount) E(std::move(mElements[i]));
      mElements[i].~E();
    }
  }
  void DestroyRange(index_type aStart, size_type aCount) {
    for (size_type i = 0; i < aCount; ++i) mElements[aStart + i].~E();
  }

  E* mElements = nullptr;
  size_type mLength = 0;
  size_type mCapacity = 0;
};

#endif  // nsTArray_h__
