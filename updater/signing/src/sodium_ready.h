#ifndef updater_signing_src_sodium_ready_h__
#define updater_signing_src_sodium_ready_h__

// True once libsodium is initialised (safe from any thread, any number of
// times); false when it cannot start.
bool SodiumReady();

#endif  // updater_signing_src_sodium_ready_h__
