#ifndef UPDATER_PROGRESS_WINDOW_H
#define UPDATER_PROGRESS_WINDOW_H

// The presenter of the progress window. Exactly one implementation is linked
// into the updater: the desktop toolkit window when it is built, otherwise a
// fallback that shows nothing (progress_window_none.cpp).
//
// The presenter reads the shared progress state (progress_state.h): the
// labels in sLabels, the value in sProgressVal (0 to 100) and the quit flag
// sQuit, polling the latter two every 0.2 s on the main thread.

// Presents the progress window on the calling (main) thread and runs its loop
// until the update thread has set the quit flag. Returns true when a window
// was shown and its loop has ended; false when no window could be presented
// (no display, interface file missing): then it returns at once.
bool RunProgressWindow();

#endif  // UPDATER_PROGRESS_WINDOW_H
