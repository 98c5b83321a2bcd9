// The default hooks, and the ready-made hooks for PLDHashEntryStub tables.

#include <stdlib.h>
#include <string.h>

#include "pldhash.h"

// Supplies hooks that the table calls through PLDHashTableOps; none keeps state between calls.
// Allocation, moving and zeroing fit any entry layout, while both matchers and the string-freeing
// hook cast to PLDHashEntryStub, so entries must begin with that layout. Arrays are paired malloc
// and free.
void* PL_DHashAllocTable(PLDHashTable*, PRUint32 aNBytes) {
  // malloc(0) may give null; the table never asks for 0 bytes, but a
  // non-null answer keeps the contract simple.
  return malloc(aNBytes ? aNBytes : 1);
}

void PL_DHashFreeTable(PLDHashTable*, void* aPtr) { free(aPtr); }

void PL_DHashMoveEntryStub(PLDHashTable* aTable, const PLDHashEntryHdr* aFrom,
                           PLDHashEntryHdr* aTo) {
  // Owned pointers move with the bytes, since ChangeTable frees the old array without calling
  // clearEntry.
  memcpy(aTo, aFrom, aTable->entryBytes);
}

void PL_DHashFinalizeStub(PLDHashTable*) {}

PLDHashNumber PL_DHashStringKey(PLDHashTable*, const void* aKey) {
  // 32-bit FNV-1a over the bytes; the table's own mixing does the rest.
  PLDHashNumber h = 2166136261u;
  for (const unsigned char* s = static_cast<const unsigned char*>(aKey); s && *s; ++s) {
    // Unsigned wraparound keeps this modulo 2^32: "a" gives (2166136261 ^ 97) * 16777619 =
    // 0xE40C292C.
    h = (h ^ *s) * 16777619u;
  }
  return h;
}

PLDHashNumber PL_DHashVoidPtrKeyStub(PLDHashTable*, const void* aKey) {
  return PL_DHashPointerHash(aKey);
}

PRBool PL_DHashMatchEntryStub(PLDHashTable*, const PLDHashEntryHdr* aEntry,
                              const void* aKey) {
  const PLDHashEntryStub* stub = reinterpret_cast<const PLDHashEntryStub*>(aEntry);
  return stub->key == aKey;
}

PRBool PL_DHashMatchStringKey(PLDHashTable*, const PLDHashEntryHdr* aEntry,
                              const void* aKey) {
  const PLDHashEntryStub* stub = reinterpret_cast<const PLDHashEntryStub*>(aEntry);
  // Also settles two nulls, so strcmp below gets only non-null strings.
  if (stub->key == aKey) return PR_TRUE;
  if (!stub->key || !aKey) return PR_FALSE;
  return strcmp(static_cast<const char*>(stub->key), static_cast<const char*>(aKey)) == 0;
}

void PL_DHashClearEntryStub(PLDHashTable* aTable, PLDHashEntryHdr* aEntry) {
  // Zeroing the header is harmless: PL_DHashTableRawRemove saved it beforehand and writes the free
  // or removed mark afterwards.
  memset(aEntry, 0, aTable->entryBytes);
}

void PL_DHashFreeStringKey(PLDHashTable* aTable, PLDHashEntryHdr* aEntry) {
  PLDHashEntryStub* stub = reinterpret_cast<PLDHashEntryStub*>(aEntry);
  // Must precede the memset, which erases the only pointer kept here.
  free(const_cast<void*>(stub->key));
  memset(aEntry, 0, aTable->entryBytes);
}

namespace {
const PLDHashTableOps kStubOps = {
    PL_DHashAllocTable,     PL_DHashFreeTable,      PL_DHashVoidPtrKeyStub,
    PL_DHashMatchEntryStub, PL_DHashMoveEntryStub,  PL_DHashClearEntryStub,
    PL_DHashFinalizeStub,   nullptr,
};
}  // namespace

const PLDHashTableOps* PL_DHashGetStubOps(void) { return &kStubOps; }
