// The updater: applies the update in the directory given as its first
// argument to the installation in its working directory, then starts the
// application again.
//
//   updater <dir-path> [parent-pid [working-dir callback args...]]

#include "updater_main.h"

int main(int argc, char** argv) {
  return UpdaterMain(argc, argv);
}
