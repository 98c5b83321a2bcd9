#ifndef pldhash_h__
#define pldhash_h__

// PLDHashTable: an open-addressing hash table with double hashing over one
// contiguous array of fixed-size entries.
//
// The caller picks the entry layout: a PLDHashEntryHdr first, then its own
// key and value fields, `entryBytes` bytes in all. A table of hook functions
// (PLDHashTableOps) hashes and compares keys, constructs, relocates and
// destroys entries, and obtains and releases the entry array.
//
// Invariants:
// - The capacity is a power of two, at least PL_DHASH_MIN_SIZE and below
//   PL_DHASH_SIZE_LIMIT; capacity = 1 << (32 - shift).
// - Every entry header is 0 (free slot), 1 (removed slot) or a prepared key
//   hash (even, at least 2) possibly with bit 0, the collision flag, set.
// - liveCount + removedSlots is at most capacity - 1: at least one slot is
//   always free, so every probe sequence ends.
// - tags[i] is 0 exactly when slot i is free, 1 exactly when it is
//   removed, and otherwise the tag of the slot's key hash with bit 0 the
//   header's collision flag.
// - Entries move only when the array is replaced (resizeCount then goes up);
//   entry pointers taken before that are no longer valid. Entries are moved
//   by the moveEntry hook; with PL_DHashMoveEntryStub that is a byte copy,
//   so entry fields must not point into the entry itself.
//
// Failure is reported only by return values: false from PL_DHashTableInit,
// null from an add that cannot get memory or whose initEntry hook fails.
// Failed shrinks and rebuilds are ignored: the table stays valid as it was.
//
// Not thread-safe: one thread uses a table at a time; the hooks run inside
// the calls. A PLDHashTable is a plain struct: copying it aliases the array,
// so never copy a live table.

#include <prtypes.h>
#include <stdint.h>

typedef PRUint32 PLDHashNumber;

typedef struct PLDHashTable PLDHashTable;
typedef struct PLDHashEntryHdr PLDHashEntryHdr;
typedef struct PLDHashTableOps PLDHashTableOps;

// Smallest capacity, and the capacity that no table reaches (the largest is
// half of it, 8,388,608 slots).
#define PL_DHASH_MIN_SIZE 16u
#define PL_DHASH_SIZE_LIMIT (1u << 24)

// Load limits as fractions of 256.
#define PL_DHASH_MAX_LOAD_FRAC 192u
#define PL_DHASH_MIN_LOAD_FRAC 64u

// Header values and the collision flag.
#define PL_DHASH_FREE_HASH 0u
#define PL_DHASH_REMOVED_HASH 1u
#define PL_DHASH_COLLISION_FLAG 1u

// The header that begins every entry: the key hash, or a free/removed mark.
struct PLDHashEntryHdr {
  PLDHashNumber keyHash;
};

inline bool PL_DHASH_ENTRY_IS_FREE(const PLDHashEntryHdr* aEntry) {
  return aEntry->keyHash == PL_DHASH_FREE_HASH;
}
inline bool PL_DHASH_ENTRY_IS_REMOVED(const PLDHashEntryHdr* aEntry) {
  return aEntry->keyHash == PL_DHASH_REMOVED_HASH;
}
// A live entry: neither free nor removed. This is what PL_DHASH_LOOKUP
// callers test, since a lookup never returns a removed slot.
inline bool PL_DHASH_ENTRY_IS_BUSY(const PLDHashEntryHdr* aEntry) {
  return aEntry->keyHash > PL_DHASH_REMOVED_HASH;
}
inline bool PL_DHASH_ENTRY_IS_LIVE(const PLDHashEntryHdr* aEntry) {
  return PL_DHASH_ENTRY_IS_BUSY(aEntry);
}

// Operation codes of PL_DHashTableOperate, and the bits an enumerator
// returns (PL_DHASH_STOP and PL_DHASH_REMOVE may be or-ed together). The
// underlying type is fixed so that any 32-bit value can be passed; codes
// other than the three operations are ignored.
enum PLDHashOperator : PRUint32 {
  PL_DHASH_LOOKUP = 0,
  PL_DHASH_ADD = 1,
  PL_DHASH_REMOVE = 2,

  PL_DHASH_NEXT = 0,
  PL_DHASH_STOP = 1
};

inline PLDHashOperator operator|(PLDHashOperator a, PLDHashOperator b) {
  return static_cast<PLDHashOperator>(static_cast<PRUint32>(a) | static_cast<PRUint32>(b));
}

// Hooks. Every hook gets the table first.
typedef void* (*PLDHashAllocTable)(PLDHashTable* aTable, PRUint32 aNBytes);
typedef void (*PLDHashFreeTable)(PLDHashTable* aTable, void* aPtr);
typedef PLDHashNumber (*PLDHashHashKey)(PLDHashTable* aTable, const void* aKey);
// Whether the live entry holds the key.
typedef PRBool (*PLDHashMatchEntry)(PLDHashTable* aTable, const PLDHashEntryHdr* aEntry,
                                    const void* aKey);
// Relocates an entry's contents; the old slot is abandoned uncleared.
typedef void (*PLDHashMoveEntry)(PLDHashTable* aTable, const PLDHashEntryHdr* aFrom,
                                 PLDHashEntryHdr* aTo);
// Destroys the entry's own fields; the table looks after the header.
typedef void (*PLDHashClearEntry)(PLDHashTable* aTable, PLDHashEntryHdr* aEntry);
typedef void (*PLDHashFinalize)(PLDHashTable* aTable);
// Constructs the own fields of a freshly claimed entry; false fails the add.
typedef PRBool (*PLDHashInitEntry)(PLDHashTable* aTable, PLDHashEntryHdr* aEntry,
                                   const void* aKey);

struct PLDHashTableOps {
  PLDHashAllocTable allocTable;
  PLDHashFreeTable freeTable;
  PLDHashHashKey hashKey;
  PLDHashMatchEntry matchEntry;
  PLDHashMoveEntry moveEntry;
  PLDHashClearEntry clearEntry;
  PLDHashFinalize finalize;
  PLDHashInitEntry initEntry;  // optional: null means nothing to construct
};

struct PLDHashTable {
  const PLDHashTableOps* ops;  // not owned
  void* userData;              // given at init, never read by the table
  PRInt16 shift;               // 32 - log2(capacity)
  PRUint8 maxLoadFrac;         // always PL_DHASH_MAX_LOAD_FRAC
  PRUint8 minLoadFrac;         // always PL_DHASH_MIN_LOAD_FRAC
  PRUint32 entryBytes;         // bytes per entry, header included
  PRUint32 liveCount;          // live entries
  PRUint32 removedSlots;       // slots whose header is 1
  PRUint32 resizeCount;        // bumped whenever the array is replaced
  char* store;                 // capacity * entryBytes bytes, owned
  // One byte per slot, in step with the headers: 0 free, 1 removed, 2 to
  // 255 a live entry (7 bits mixed from its hash, then its collision
  // flag). Searches read it before the entries, so that a probe touches
  // the large array only on a likely match. Owned; taken from the heap,
  // not through allocTable.
  PRUint8* tags;
};

// Capacity and load limits of an initialised table.
inline PRUint32 PL_DHASH_TABLE_SIZE(const PLDHashTable* aTable) {
  return PRUint32(1) << (32 - aTable->shift);
}
inline PRUint32 PL_DHASH_MAX_LOAD(const PLDHashTable* aTable, PRUint32 aCapacity) {
  return (aTable->maxLoadFrac * aCapacity) >> 8;
}
inline PRUint32 PL_DHASH_MIN_LOAD(const PLDHashTable* aTable, PRUint32 aCapacity) {
  return (aTable->minLoadFrac * aCapacity) >> 8;
}

// ---- Default hooks ---------------------------------------------------------

// malloc / free of the entry array.
void* PL_DHashAllocTable(PLDHashTable* aTable, PRUint32 aNBytes);
void PL_DHashFreeTable(PLDHashTable* aTable, void* aPtr);
// Copies entryBytes bytes from the old slot to the new one.
void PL_DHashMoveEntryStub(PLDHashTable* aTable, const PLDHashEntryHdr* aFrom,
                           PLDHashEntryHdr* aTo);
// Does nothing.
void PL_DHashFinalizeStub(PLDHashTable* aTable);

// A ready-made entry for tables keyed by a pointer (or by a C string the
// caller owns): the header and the key.
struct PLDHashEntryStub {
  PLDHashEntryHdr hdr;
  const void* key;
};

// Hash of a NUL-terminated byte string (aKey is a const char*; null hashes
// as the empty string).
PLDHashNumber PL_DHashStringKey(PLDHashTable* aTable, const void* aKey);
// Hash of a pointer's value: the high half of a 64-bit golden-ratio
// product, so that every address bit counts and objects at a fixed stride
// do not form correlated probe chains (as a plain shift of the address
// does). The pointee is never touched.
inline PLDHashNumber PL_DHashPointerHash(const void* aKey) {
  return PLDHashNumber((uint64_t(reinterpret_cast<uintptr_t>(aKey)) * 0x9E3779B97F4A7C15ull) >> 32);
}
// Hash of the key pointer's value (PL_DHashPointerHash).
PLDHashNumber PL_DHashVoidPtrKeyStub(PLDHashTable* aTable, const void* aKey);
// PLDHashEntryStub whose key pointer equals aKey.
PRBool PL_DHashMatchEntryStub(PLDHashTable* aTable, const PLDHashEntryHdr* aEntry,
                              const void* aKey);
// PLDHashEntryStub whose key, a C string, has the same bytes as aKey (two
// null keys match; null never matches a string).
PRBool PL_DHashMatchStringKey(PLDHashTable* aTable, const PLDHashEntryHdr* aEntry,
                              const void* aKey);
// Zeroes the whole entry.
void PL_DHashClearEntryStub(PLDHashTable* aTable, PLDHashEntryHdr* aEntry);
// free()s a PLDHashEntryStub's key (a malloc'ed C string), then zeroes the
// entry.
void PL_DHashFreeStringKey(PLDHashTable* aTable, PLDHashEntryHdr* aEntry);
// Hooks for PLDHashEntryStub tables keyed by pointer: the default array
// hooks, PL_DHashVoidPtrKeyStub, PL_DHashMatchEntryStub,
// PL_DHashMoveEntryStub, PL_DHashClearEntryStub, PL_DHashFinalizeStub and
// no initEntry (the caller sets `key` after an add). A static table.
const PLDHashTableOps* PL_DHashGetStubOps(void);

// ---- Tables ----------------------------------------------------------------

// Initialises aTable with aCapacity slots rounded up to a power of two (at
// least 16). False, with nothing to release, when the capacity reaches
// PL_DHASH_SIZE_LIMIT, when the array would exceed 4 GiB, when aEntrySize
// cannot hold a header, or when allocTable (or the heap, for the tags) gives
// no memory.
[[nodiscard]] PRBool PL_DHashTableInit(PLDHashTable* aTable, const PLDHashTableOps* aOps, void* aUserData,
                         PRUint32 aEntrySize, PRUint32 aCapacity);
// Calls finalize, clearEntry on every live entry in slot order, then frees
// the array and the tags. The table may be used again only after a new init.
void PL_DHashTableFinish(PLDHashTable* aTable);

// A table on the heap, initialised; null when memory or the init fails.
[[nodiscard]] PLDHashTable* PL_NewDHashTable(const PLDHashTableOps* aOps, void* aUserData,
                               PRUint32 aEntrySize, PRUint32 aCapacity);
// Finishes and frees a table made by PL_NewDHashTable (null is ignored).
void PL_DHashTableDestroy(PLDHashTable* aTable);

// PL_DHASH_LOOKUP: the live entry holding aKey, otherwise a free entry;
//   never null (test with PL_DHASH_ENTRY_IS_BUSY).
// PL_DHASH_ADD: the live entry holding aKey (unchanged), or a newly claimed
//   and initialised one; null when the table is full and cannot grow, or
//   when initEntry fails.
// PL_DHASH_REMOVE: removes aKey's entry if present (may halve the table);
//   always null.
// Any other code: nothing, null.
[[nodiscard]] PLDHashEntryHdr* PL_DHashTableOperate(PLDHashTable* aTable, const void* aKey,
                                      PLDHashOperator aOp);

// Removes a live entry known to the caller, without searching and without
// shrinking the table.
void PL_DHashTableRawRemove(PLDHashTable* aTable, PLDHashEntryHdr* aEntry);

// Called for each live entry with its ordinal (0, 1, ...): returns
// PL_DHASH_NEXT, or PL_DHASH_STOP and/or PL_DHASH_REMOVE.
typedef PLDHashOperator (*PLDHashEnumerator)(PLDHashTable* aTable, PLDHashEntryHdr* aEntry,
                                             PRUint32 aNumber, void* aArg);

// Visits the live entries in slot order; returns how many were handed to
// aEnumerator (the one that stopped the walk included). When entries were
// removed the table may afterwards shrink or be rebuilt at the same size.
PRUint32 PL_DHashTableEnumerate(PLDHashTable* aTable, PLDHashEnumerator aEnumerator, void* aArg);

#endif  // pldhash_h__
