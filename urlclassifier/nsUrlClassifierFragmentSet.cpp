#include "urlclassifier/nsUrlClassifierFragmentSet.h"

// Members go in reverse order: mTable (with its key copies) first, then
// mStorage with every entry's fragment.
nsUrlClassifierFragmentSet::~nsUrlClassifierFragmentSet() = default;

nsresult nsUrlClassifierFragmentSet::Init(PRUint32 maxEntries) {
  mMaxEntries = maxEntries;
  if (!mStorage.SetCapacity(maxEntries)) return NS_ERROR_OUT_OF_MEMORY;
  if (!mTable.Init(16)) return NS_ERROR_OUT_OF_MEMORY;
  return NS_OK;
}

void nsUrlClassifierFragmentSet::Unlink(Entry* entry) {
  if (entry->mNewer) {
    entry->mNewer->mOlder = entry->mOlder;
  } else {
    mNewest = entry->mOlder;
  }
  if (entry->mOlder) {
    entry->mOlder->mNewer = entry->mNewer;
  } else {
    mOldest = entry->mNewer;
  }
  entry->mOlder = nullptr;
  entry->mNewer = nullptr;
}

void nsUrlClassifierFragmentSet::LinkAtFront(Entry* entry) {
  entry->mNewer = nullptr;
  entry->mOlder = mNewest;
  if (mNewest) mNewest->mNewer = entry;
  mNewest = entry;
  if (!mOldest) mOldest = entry;
}

bool nsUrlClassifierFragmentSet::Add(const nsACString_internal& fragment) {
  FragmentEntry* found = mTable.GetEntry(fragment);
  if (found) {
    Unlink(found->mData);
    LinkAtFront(found->mData);
    return true;
  }

  Entry* entry = nullptr;
  if (mStorage.Length() < mStorage.Capacity() && mStorage.Length() < mMaxEntries) {
    entry = mStorage.AppendElement();  // never reallocates: the room is reserved
    if (!entry) return false;
  } else {
    // A set of no entries has nothing to evict and stores nothing.
    if (!mOldest) return false;
    entry = mOldest;
    Unlink(entry);
    // Only the table entry that points here goes: if the table once failed
    // to store this entry, its key may since belong to a newer entry.
    FragmentEntry* old = mTable.GetEntry(entry->mFragment);
    if (old && old->mData == entry) mTable.RawRemoveEntry(old);
  }

  const bool copied = entry->mFragment.Assign(fragment);
  FragmentEntry* added = copied ? mTable.PutEntry(fragment) : nullptr;
  // Out of memory for the copy or in the table: the entry still takes its
  // place in the recency list, Has does not find it, and it is evicted in
  // its turn.
  if (added) added->mData = entry;

  LinkAtFront(entry);
  return true;
}

bool nsUrlClassifierFragmentSet::Has(const nsACString_internal& fragment) {
  FragmentEntry* found = mTable.GetEntry(fragment);
  if (!found) return false;
  if (found->mData != mNewest) {
    Unlink(found->mData);
    LinkAtFront(found->mData);
  }
  return true;
}
