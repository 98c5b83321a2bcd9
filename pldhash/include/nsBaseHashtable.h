#ifndef nsBaseHashtable_h__
#define nsBaseHashtable_h__

// nsBaseHashtableET<KeyClass, DataType>: a hash entry pairing a key with a
// value: the entry header, the key class's fields, then mData.
//
// nsBaseHashtable<KeyClass, DataType, UserDataType>: a key -> value map
// over nsTHashtable of those entries. UserDataType is how values are handed
// out: for nsCString values a copy (nsCString), for pointers the pointer.
// Its s_EnumReadStub adapts a read-only walk for callers that enumerate the
// raw table themselves.
//
// Entries are relocated by byte copy: DataType must keep its contents
// behind pointers and never point into the entry (nsCString and plain
// pointers qualify). Neither class is copyable.

#include "nsTHashtable.h"

template <class KeyClass, class DataType>
class nsBaseHashtableET : public KeyClass {
 public:
  typedef typename KeyClass::KeyType KeyType;
  typedef typename KeyClass::KeyTypePointer KeyTypePointer;

  // The key is copied; the value is value-initialised (an empty string, a
  // null pointer) for the caller to assign.
  explicit nsBaseHashtableET(KeyTypePointer aKey) : KeyClass(aKey), mData() {}
  ~nsBaseHashtableET() = default;  // the value goes first, then the key
  nsBaseHashtableET(const nsBaseHashtableET&) = delete;
  nsBaseHashtableET& operator=(const nsBaseHashtableET&) = delete;

  DataType mData;
};

template <class KeyClass, class DataType, class UserDataType>
class nsBaseHashtable : protected nsTHashtable<nsBaseHashtableET<KeyClass, DataType>> {
  typedef nsTHashtable<nsBaseHashtableET<KeyClass, DataType>> base_type;

 public:
  typedef nsBaseHashtableET<KeyClass, DataType> EntryType;
  typedef typename KeyClass::KeyType KeyType;

  using base_type::Clear;
  using base_type::Count;
  using base_type::GetTable;
  using base_type::Init;
  using base_type::IsInitialized;

  // Copies the value for aKey into *aData (when aData is not null); false,
  // with *aData untouched, when the key is absent.
  [[nodiscard]] PRBool Get(KeyType aKey, UserDataType* aData) const {
    EntryType* entry = this->GetEntry(aKey);
    if (!entry) return PR_FALSE;
    if (aData) *aData = entry->mData;
    return PR_TRUE;
  }

  // Stores aData under aKey, replacing any earlier value; false when the
  // key cannot be added for lack of memory.
  [[nodiscard]] PRBool Put(KeyType aKey, UserDataType aData) {
    EntryType* entry = this->PutEntry(aKey);
    if (!entry) return PR_FALSE;
    entry->mData = aData;
    return PR_TRUE;
  }

  void Remove(KeyType aKey) { this->RemoveEntry(aKey); }

  // A read-only visitor: returns PL_DHASH_NEXT or PL_DHASH_STOP (a remove
  // request is ignored).
  typedef PLDHashOperator (*EnumReadFunction)(KeyType aKey, UserDataType aData, void* aUserArg);

  // What s_EnumReadStub expects as its argument.
  struct s_EnumReadArgs {
    EnumReadFunction func;
    void* userArg;
  };

  // Visits every pair in slot order; returns how many were visited.
  PRUint32 EnumerateRead(EnumReadFunction aEnumFunc, void* aUserArg) const {
    if (!IsInitialized()) return 0;
    s_EnumReadArgs args = {aEnumFunc, aUserArg};
    return PL_DHashTableEnumerate(const_cast<PLDHashTable*>(&this->mTable), s_EnumReadStub, &args);
  }

  // PLDHashTable enumerator for a read-only walk; aArg points to an
  // s_EnumReadArgs. The user function gets the key and the value as
  // UserDataType (a temporary copy for string values); only its stop bit
  // is passed on, so a read-only walk never removes.
  static PLDHashOperator s_EnumReadStub(PLDHashTable*, PLDHashEntryHdr* aEntry,
                                        PRUint32, void* aArg) {
    EntryType* entry = static_cast<EntryType*>(aEntry);
    s_EnumReadArgs* args = static_cast<s_EnumReadArgs*>(aArg);
    const PLDHashOperator result = args->func(entry->GetKey(), entry->mData, args->userArg);
    return static_cast<PLDHashOperator>(result & PL_DHASH_STOP);
  }
};

#endif  // nsBaseHashtable_h__
