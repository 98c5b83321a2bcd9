#ifndef nsHashKeys_h__
#define nsHashKeys_h__

// Key classes for nsTHashtable. A key class is the front of a hash entry:
// it derives from PLDHashEntryHdr and holds the key's own fields. What
// nsTHashtable needs of one:
//
//   typedef ... KeyType;          how callers pass a key
//   typedef ... KeyTypePointer;   what the table hooks receive
//   explicit KeyClass(KeyTypePointer)   constructs the key in a new entry
//   KeyType GetKey() const
//   PRBool KeyEquals(KeyTypePointer) const
//   static KeyTypePointer KeyToPointer(KeyType)
//   static PLDHashNumber HashKey(KeyTypePointer)
//   bool KeyCopyFailed() const    optional: true when the constructor could
//                                 not copy the key (the add then fails)
//
// Entries are relocated by byte copy, so the key's fields must never point
// into the entry itself. Key classes are neither copyable nor assignable:
// only the table constructs and destroys them, in place.


#include <string.h>

#include "nsString.h"
#include "pldhash.h"

// Keyed by an 8-bit string: holds its own copy; hashed with HashString,
// compared with Equals (same length, same bytes, case and NULs count).
class nsCStringHashKey : public PLDHashEntryHdr {
 public:
  typedef const nsACString_internal& KeyType;
  typedef const nsACString_internal* KeyTypePointer;

  explicit nsCStringHashKey(KeyTypePointer aKey) : mStr(*aKey) {}
  ~nsCStringHashKey() = default;
  nsCStringHashKey(const nsCStringHashKey&) = delete;
  nsCStringHashKey& operator=(const nsCStringHashKey&) = delete;

  KeyType GetKey() const { return mStr; }
  // Equals, inline: the table calls it on every hash match.
  PRBool KeyEquals(KeyTypePointer aKey) const {
    const PRUint32 length = mStr.Length();
    return length == aKey->Length() && memcmp(mStr.BeginReading(), aKey->BeginReading(), length) == 0
               ? PR_TRUE
               : PR_FALSE;
  }
  // A string copy that cannot get memory leaves the string void.
  bool KeyCopyFailed() const { return mStr.IsVoid(); }

  static KeyTypePointer KeyToPointer(KeyType aKey) { return &aKey; }
  static PLDHashNumber HashKey(KeyTypePointer aKey) { return HashString(*aKey); }

 private:
  const nsCString mStr;
};

// Keyed by a pointer's value; the pointee is never touched.
class nsVoidPtrHashKey : public PLDHashEntryHdr {
 public:
  typedef const void* KeyType;
  typedef const void* KeyTypePointer;

  explicit nsVoidPtrHashKey(KeyTypePointer aKey) : mKey(aKey) {}
  ~nsVoidPtrHashKey() = default;
  nsVoidPtrHashKey(const nsVoidPtrHashKey&) = delete;
  nsVoidPtrHashKey& operator=(const nsVoidPtrHashKey&) = delete;

  KeyType GetKey() const { return mKey; }
  PRBool KeyEquals(KeyTypePointer aKey) const { return aKey == mKey ? PR_TRUE : PR_FALSE; }

  static KeyTypePointer KeyToPointer(KeyType aKey) { return aKey; }
  static PLDHashNumber HashKey(KeyTypePointer aKey) { return PL_DHashPointerHash(aKey); }

 private:
  const void* mKey;
};

#endif  // nsHashKeys_h__
