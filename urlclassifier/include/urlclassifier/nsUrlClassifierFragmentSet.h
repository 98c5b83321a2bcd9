#ifndef nsUrlClassifierFragmentSet_h__
#define nsUrlClassifierFragmentSet_h__

// A bounded set of URL fragments (byte strings such as lookup keys) that
// keeps the most recently used ones: adding to a full set evicts the least
// recently used member. Both Add and a successful Has count as a use.
//
// Invariants: every entry lives in mStorage, which Init gives room for
// exactly mMaxEntries entries and which never grows beyond that, so entries
// never move and the pointers held by the recency list and by mTable stay
// valid. Every entry in use is on the list exactly once, from mNewest
// through mOlder links to mOldest, and (unless the table could not store
// it) is the value of the mTable key equal to its mFragment.
//
// Lookups are exact byte equality (case matters). Not thread-safe; one
// thread owns a set. Not copyable: the links point into the set's storage.

#include "nsBaseHashtable.h"
#include "nsHashKeys.h"
#include "nsString.h"
#include "nsTArray.h"
#include "nsTHashtable.h"

class nsUrlClassifierFragmentSet {
 public:
  nsUrlClassifierFragmentSet() = default;
  ~nsUrlClassifierFragmentSet();
  nsUrlClassifierFragmentSet(const nsUrlClassifierFragmentSet&) = delete;
  nsUrlClassifierFragmentSet& operator=(const nsUrlClassifierFragmentSet&) = delete;

  // Must be called once before anything else. NS_ERROR_OUT_OF_MEMORY when
  // the storage or the table cannot be had; the set must not be used then.
  nsresult Init(PRUint32 maxEntries);

  // Makes fragment the most recently used member, adding it (and evicting
  // the least recently used member of a full set) when it is new. False
  // only when the storage had no room, which cannot happen after Init.
  bool Add(const nsACString_internal& fragment);

  // Whether fragment is a member; a hit makes it the most recently used.
  bool Has(const nsACString_internal& fragment);

 private:
  struct Entry {
    Entry* mOlder = nullptr;  // towards the oldest; null for the oldest
    Entry* mNewer = nullptr;  // towards the newest; null for the newest
    nsCString mFragment;
  };
  typedef nsBaseHashtableET<nsCStringHashKey, Entry*> FragmentEntry;

  void Unlink(Entry* entry);
  void LinkAtFront(Entry* entry);

  Entry* mNewest = nullptr;
  Entry* mOldest = nullptr;
  PRUint32 mMaxEntries = 0;
  nsTArray<Entry> mStorage;
  nsTHashtable<FragmentEntry> mTable;
};

#endif  // nsUrlClassifierFragmentSet_h__
