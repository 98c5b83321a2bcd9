#ifndef updater_progress_presenter_h__
#define updater_progress_presenter_h__

// What shows the update's progress to the user: the desktop window (with a
// text bar on a terminal when no window can be shown), or nothing. The
// program's main chooses one and hands it to the driver (UpdaterMain), which
// runs it through ShowProgressUI on the main thread.
//
// A presenter reads the shared progress state (progress_state.h): the labels
// in sLabels, the value in sProgressVal (0 to 100) and the quit flag sQuit,
// polling the latter two every 0.2 s on the main thread.
class ProgressPresenter {
 public:
  virtual ~ProgressPresenter() = default;

  // Presents the progress on the calling (main) thread until the update
  // thread has set the quit flag. Returns true when a window was shown and
  // its loop has ended; false when no window could be presented (no display,
  // interface file missing): then it returns without waiting for the window.
  virtual bool Present() = 0;
};

// The presenter that shows nothing: it returns false at once. The driver
// waits for the update thread all the same. Stateless, copyable.
class NoProgressPresenter final : public ProgressPresenter {
 public:
  bool Present() override { return false; }
};

#endif  // updater_progress_presenter_h__
