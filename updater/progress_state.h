#ifndef UPDATER_PROGRESS_STATE_H
#define UPDATER_PROGRESS_STATE_H

// Progress state shared between the update thread, which writes it, and the
// main thread (ShowProgressUI and the progress window), which polls it.
// Each value is a single atomic word: no lock is needed.

#include <pthread.h>

#include <atomic>

#include "strings_file.h"

// The update directory, remembered by InitProgressUI (null without one).
extern const char* sUpdatePath;

// The window's title and text, read from "updater.ini" by ShowProgressUI
// before the window is presented; not changed while it is shown.
extern StringTable sLabels;

// Progress on a scale of 0 to 100, written by the update thread.
extern std::atomic<float> sProgressVal;

// Set once by the update thread when it has finished (status file written).
extern std::atomic<bool> sQuit;

// The update thread, set by the driver before the window is shown: the
// window's handler of a lost display joins it before it ends the process.
extern pthread_t sUpdateThread;

#endif  // UPDATER_PROGRESS_STATE_H
