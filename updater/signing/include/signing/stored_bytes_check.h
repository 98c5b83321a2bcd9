#ifndef updater_signing_stored_bytes_check_h__
#define updater_signing_stored_bytes_check_h__

// Checks an item's stored bytes against its digest while a decoder reads
// them, so that the bytes checked are the bytes used: an archive changed
// after its record was checked is caught at the item's use.
//
// Every byte handed to the decoder is hashed. A read that goes back (a
// decoder that starts the item again) begins a new pass, which must give the
// same digest over the bytes the earlier pass had reached; bytes no read
// asked for (a gap, the tail after the stream's end) are read and hashed
// here, so the digest always covers the whole item. Not thread-safe; one
// check per item extraction.

#include <functional>

#include "signing/signature_record.h"

class StoredBytesCheck {
 public:
  // `read` reads up to `size` stored bytes at `offset` into `buffer` and
  // returns the count (0 at or past an early end, -1 on error).
  using ReadFunction = std::function<int(int offset, char* buffer, int size)>;

  StoredBytesCheck(const SignedItem& expected, ReadFunction read);
  StoredBytesCheck(const StoredBytesCheck&) = delete;
  StoredBytesCheck& operator=(const StoredBytesCheck&) = delete;

  // Reads like `read`, hashing what it hands out.
  int Read(int offset, char* buffer, int size);

  // Hashes what no read reached and compares: true when every byte handed
  // out was the item's, the passes agree, and the whole digest matches.
  bool Finish();

 private:
  struct Checkpoint {
    long long position;
    Digest digest;
  };
  void Hash(const char* data, long long size);
  bool HashFromSource(long long end);  // hashes [mPosition, end) read here

  SignedItem mExpected;
  ReadFunction mRead;
  ItemDigest mDigest;
  long long mPosition = 0;
  std::vector<Checkpoint> mCheckpoints;
  bool mFailed = false;
};

// Whether `size` bytes are the stored bytes `expected` lists.
bool StoredBytesMatch(const SignedItem& expected, const void* data, size_t size);

#endif  // updater_signing_stored_bytes_check_h__
