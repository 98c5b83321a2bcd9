// The updater: applies the update in the directory given as its first
// argument to the installation in its working directory, then starts the
// application again.
//
//   updater <dir-path> [parent-pid [working-dir callback args...]]
//   updater --help | -h | --version

#include <cstdio>
#include <cstring>

#include "ui_gtk/progress_window_gtk.h"
#include "project_version.h"
#include "updater_main.h"

int main(int argc, char** argv) {
  // Only as the one argument: no update directory is named so.
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs("Usage: updater <dir-path> [parent-pid [working-dir callback args...]]\n", stdout);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("updater %s\n", PROJECT_VERSION_STRING);
    return 0;
  }
  GtkProgressWindow window;
  return UpdaterMain(argc, argv, window);
}
