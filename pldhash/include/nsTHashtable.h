#ifndef nsTHashtable_h__
#define nsTHashtable_h__

// nsTHashtable<EntryType>: a typed layer over one PLDHashTable. EntryType
// is a key class (nsHashKeys.h) or a class derived from one, such as
// nsBaseHashtableET (nsBaseHashtable.h); one static operations table, sOps,
// exists per entry type.
//
// Lifecycle: constructed uninitialised (entryBytes 0); Init makes it usable;
// the destructor finishes it when it was initialised. On an uninitialised
// table GetEntry and PutEntry return null and RemoveEntry does nothing.
// Entry pointers stay valid until the next add, remove or enumeration that
// removes (any of them may replace the array).
//
// Look-ups, adds and removes run inline (pldhash_search.h), calling the
// entry type's own hash, match and construction without going through
// sOps; they do exactly what PL_DHashTableOperate does with sOps, so the
// embedded table may also be used through the PL_DHash functions.
//
// Not copyable. Not thread-safe.

#include <new>

#include "pldhash.h"
#include "pldhash_search.h"

template <class EntryType>
class nsTHashtable {
 public:
  typedef typename EntryType::KeyType KeyType;
  typedef typename EntryType::KeyTypePointer KeyTypePointer;

  nsTHashtable() { mTable.entryBytes = 0; }
  ~nsTHashtable() {
    if (IsInitialized()) PL_DHashTableFinish(&mTable);
  }
  nsTHashtable(const nsTHashtable&) = delete;
  nsTHashtable& operator=(const nsTHashtable&) = delete;

  // True at once when already initialised; otherwise initialises the table
  // with aInitSize slots (rounded up to a power of two, at least 16). False
  // when that fails, the table then staying uninitialised.
  [[nodiscard]] PRBool Init(PRUint32 aInitSize = PL_DHASH_MIN_SIZE) {
    if (IsInitialized()) return PR_TRUE;
    if (!PL_DHashTableInit(&mTable, &sOps, nullptr, sizeof(EntryType), aInitSize)) {
      mTable.entryBytes = 0;
      return PR_FALSE;
    }
    return PR_TRUE;
  }

  PRBool IsInitialized() const { return mTable.entryBytes != 0 ? PR_TRUE : PR_FALSE; }

  // Number of entries.
  PRUint32 Count() const { return IsInitialized() ? mTable.liveCount : 0; }
  // Changes whenever entries move to a new array.
  PRUint32 GetGeneration() const { return mTable.resizeCount; }

  // The entry holding aKey, or null.
  EntryType* GetEntry(KeyType aKey) const {
    if (!IsInitialized()) return nullptr;
    PLDHashTable* table = const_cast<PLDHashTable*>(&mTable);
    const void* key = EntryType::KeyToPointer(aKey);
    return static_cast<EntryType*>(
        pldhash_detail::FindEntry<Hooks>(table, key, pldhash_detail::PrepareHash<Hooks>(table, key)));
  }

  // The entry holding aKey, created when absent; null when memory runs out.
  [[nodiscard]] EntryType* PutEntry(KeyType aKey) {
    if (!IsInitialized()) return nullptr;
    const void* key = EntryType::KeyToPointer(aKey);
    return static_cast<EntryType*>(
        pldhash_detail::AddEntry<Hooks>(&mTable, key, pldhash_detail::PrepareHash<Hooks>(&mTable, key)));
  }

  // Removes aKey's entry if there is one (the table may shrink).
  void RemoveEntry(KeyType aKey) {
    if (!IsInitialized()) return;
    const void* key = EntryType::KeyToPointer(aKey);
    pldhash_detail::RemoveEntry<Hooks>(&mTable, key, pldhash_detail::PrepareHash<Hooks>(&mTable, key));
  }

  // Removes an entry obtained from this table, without searching or
  // shrinking.
  void RawRemoveEntry(EntryType* aEntry) { PL_DHashTableRawRemove(&mTable, aEntry); }

  // Called for each entry; returns PL_DHASH_NEXT, or PL_DHASH_STOP and/or
  // PL_DHASH_REMOVE. It must not add or remove entries itself.
  typedef PLDHashOperator (*Enumerator)(EntryType* aEntry, void* aUserArg);

  // Visits every entry in slot order; returns how many were visited.
  PRUint32 EnumerateEntries(Enumerator aEnumFunc, void* aUserArg) {
    if (!IsInitialized()) return 0;
    s_EnumArgs args = {aEnumFunc, aUserArg};
    return PL_DHashTableEnumerate(&mTable, s_EnumStub, &args);
  }

  // Removes every entry.
  void Clear() {
    if (!IsInitialized()) return;
    PL_DHashTableEnumerate(&mTable, s_ClearStub, nullptr);
  }

  // The embedded raw table, for callers that operate on it directly.
  PLDHashTable* GetTable() { return &mTable; }
  const PLDHashTable* GetTable() const { return &mTable; }

  // The hooks, public so that raw-table callers can name them.
  static const PLDHashTableOps sOps;

  static PLDHashNumber s_HashKey(PLDHashTable*, const void* aKey) {
    return EntryType::HashKey(static_cast<KeyTypePointer>(aKey));
  }

  static PRBool s_MatchEntry(PLDHashTable*, const PLDHashEntryHdr* aEntry,
                             const void* aKey) {
    return static_cast<const EntryType*>(aEntry)->KeyEquals(static_cast<KeyTypePointer>(aKey));
  }

  // Constructs the entry in place from the key. Fails (after undoing the
  // construction) only when the entry type says its key copy failed.
  static PRBool s_InitEntry(PLDHashTable*, PLDHashEntryHdr* aEntry, const void* aKey) {
    const PLDHashNumber header = aEntry->keyHash;
    EntryType* entry = new (aEntry) EntryType(static_cast<KeyTypePointer>(aKey));
    entry->keyHash = header;  // the table reads the slot's state after this
    if constexpr (requires(const EntryType& e) { e.KeyCopyFailed(); }) {
      if (entry->KeyCopyFailed()) {
        entry->~EntryType();
        return PR_FALSE;
      }
    }
    return PR_TRUE;
  }

  static void s_ClearEntry(PLDHashTable*, PLDHashEntryHdr* aEntry) {
    static_cast<EntryType*>(aEntry)->~EntryType();
  }

 protected:
  // The hooks of sOps, called directly by the inline operations.
  struct Hooks {
    static PLDHashNumber HashKey(PLDHashTable* aTable, const void* aKey) { return s_HashKey(aTable, aKey); }
    static bool MatchEntry(PLDHashTable* aTable, const PLDHashEntryHdr* aEntry, const void* aKey) {
      return s_MatchEntry(aTable, aEntry, aKey);
    }
    static bool InitEntry(PLDHashTable* aTable, PLDHashEntryHdr* aEntry, const void* aKey) {
      return s_InitEntry(aTable, aEntry, aKey);
    }
    static void ClearEntry(PLDHashTable* aTable, PLDHashEntryHdr* aEntry) { s_ClearEntry(aTable, aEntry); }
    static PRUint32 EntryBytes(const PLDHashTable*) { return sizeof(EntryType); }
  };

  struct s_EnumArgs {
    Enumerator userFunc;
    void* userArg;
  };

  static PLDHashOperator s_EnumStub(PLDHashTable*, PLDHashEntryHdr* aEntry,
                                    PRUint32, void* aArg) {
    s_EnumArgs* args = static_cast<s_EnumArgs*>(aArg);
    return args->userFunc(static_cast<EntryType*>(aEntry), args->userArg);
  }

  static PLDHashOperator s_ClearStub(PLDHashTable*, PLDHashEntryHdr*, PRUint32, void*) {
    return PL_DHASH_REMOVE;
  }

  PLDHashTable mTable;
};

template <class EntryType>
const PLDHashTableOps nsTHashtable<EntryType>::sOps = {
    PL_DHashAllocTable,
    PL_DHashFreeTable,
    nsTHashtable<EntryType>::s_HashKey,
    nsTHashtable<EntryType>::s_MatchEntry,
    PL_DHashMoveEntryStub,
    nsTHashtable<EntryType>::s_ClearEntry,
    PL_DHashFinalizeStub,
    nsTHashtable<EntryType>::s_InitEntry,
};

#endif  // nsTHashtable_h__
