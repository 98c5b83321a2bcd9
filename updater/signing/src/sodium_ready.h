#ifndef UPDATER_SIGNING_SRC_SODIUM_READY_H
#define UPDATER_SIGNING_SRC_SODIUM_READY_H

// True once libsodium is initialised (safe from any thread, any number of
// times); false when it cannot start.
bool SodiumReady();

#endif  // UPDATER_SIGNING_SRC_SODIUM_READY_H
