/*
 * Starts libsodium on the first call and remembers the outcome.
 */
#include "sodium_ready.h"

#include <sodium.h>

bool SodiumReady() {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}
