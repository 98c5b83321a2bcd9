#ifndef updater_ui_gtk_progress_window_gtk_h__
#define updater_ui_gtk_progress_window_gtk_h__

// The updater's presenter on the desktop toolkit: the progress window, or,
// when no window can be shown and standard error is a terminal, a text bar
// there.

#include "progress/progress_presenter.h"

class GtkProgressWindow final : public ProgressPresenter {
 public:
  // Loads the interface file "MainMenu" found beside the program and runs
  // the window's loop until the quit flag is set; true then. Without a
  // display, interface or toolkit it draws the text bar on a terminal until
  // the quit flag is set, or returns at once, and gives false.
  bool Present() override;
};

#endif  // updater_ui_gtk_progress_window_gtk_h__
