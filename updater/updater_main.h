#ifndef updater_updater_main_h__
#define updater_updater_main_h__

class ProgressPresenter;

// The updater's driver (the program's main): waits for the parent process,
// runs the update thread while `presenter` shows the progress (the window,
// or nothing) on the calling thread, closes the log and relaunches the
// application. Returns the exit status: 1 after the usage line (no update
// directory), 0 in every other case.
int UpdaterMain(int argc, char** argv, ProgressPresenter& presenter);

#endif  // updater_updater_main_h__
