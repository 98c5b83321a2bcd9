#ifndef updater_signing_item_digest_h__
#define updater_signing_item_digest_h__

// BLAKE2b-256 digests of an archive item's stored (compressed) bytes.

#include <cstddef>
#include <cstdint>

inline constexpr size_t kDigestSize = 32;

struct Digest {
  uint8_t bytes[kDigestSize] = {};
  bool operator==(const Digest& other) const;
  bool operator!=(const Digest& other) const { return !(*this == other); }
};

// Digest of bytes given piece by piece. Copyable: a copy goes on from the
// same point on its own.
class ItemDigest {
 public:
  ItemDigest();
  void Add(const void* data, size_t size);
  // The digest of everything added so far; more may be added afterwards.
  Digest Value() const;

 private:
  alignas(64) unsigned char mState[384];
};

Digest DigestOf(const void* data, size_t size);

#endif  // updater_signing_item_digest_h__
