/*
 * Wraps libsodium's incremental BLAKE2b, keeping the hash state as plain bytes inside ItemDigest.
 * Because of that, copying the object forks the hash, which Value relies on to give a digest
 * without ending the original.
 */
#include "signing/item_digest.h"

#include <sodium.h>

#include <cstring>

#include "sodium_ready.h"

namespace {

crypto_generichash_state* StateOf(unsigned char* bytes) {
  return reinterpret_cast<crypto_generichash_state*>(bytes);
}

}  // namespace

// The cast in StateOf rests on this size and on the alignment of mState.
static_assert(sizeof(crypto_generichash_state) <= 384, "room for the hash state");
static_assert(crypto_generichash_BYTES == kDigestSize, "BLAKE2b-256");

bool Digest::operator==(const Digest& other) const {
  // Takes the same time wherever the digests differ.
  return sodium_memcmp(bytes, other.bytes, kDigestSize) == 0;
}

ItemDigest::ItemDigest() {
  // libsodium has to be initialised before its first use.
  SodiumReady();
  crypto_generichash_init(StateOf(mState), nullptr, 0, kDigestSize);
}

void ItemDigest::Add(const void* data, size_t size) {
  if (size == 0) return;
  crypto_generichash_update(StateOf(mState), static_cast<const unsigned char*>(data), size);
}

Digest ItemDigest::Value() const {
  ItemDigest copy = *this;  // finishing changes the state
  Digest digest;
  crypto_generichash_final(StateOf(copy.mState), digest.bytes, kDigestSize);
  return digest;
}

Digest DigestOf(const void* data, size_t size) {
  ItemDigest digest;
  digest.Add(data, size);
  return digest.Value();
}
