#ifndef updater_progress_ui_h__
#define updater_progress_ui_h__

// The progress window's operations as the driver and the action list see
// them. The window itself is behind a ProgressPresenter (progress_presenter.h),
// chosen by the program's main.

class ProgressPresenter;

// Remembers the update directory, (*argv)[1] (null without arguments).
// Returns 0. Called first thing in main.
int InitProgressUI(int* argc, char*** argv);

// Called on the main thread once the update thread runs. Waits 500 ms (or
// until the update has finished); then, unless the update has finished or
// is past 50, reads the labels from
// "<update dir>/updater.ini" and runs `presenter` until the quit flag is
// set. Returns 0, or -1 when the labels cannot be read (no window then).
int ShowProgressUI(ProgressPresenter& presenter);

// Sets the quit flag (update thread, once, at its end).
void QuitProgressUI();

// Stores the progress value (0 to 100) for the window.
void UpdateProgressUI(float value);

#endif  // updater_progress_ui_h__
