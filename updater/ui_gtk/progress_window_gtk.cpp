// The progress window on the desktop toolkit, with a text bar on a terminal
// as the fallback when no window can be shown.

#include "ui_gtk/progress_window_gtk.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console_progress.h"
#include "progress/progress_state.h"
#include "updater_ui.h"
#include "window_environment.h"

namespace {

// The user's locale for the calling thread only, for as long as it lives.
// The toolkit takes its character set from it (window titles for older
// window managers, its own texts); switching the process's locale instead
// would race with the update thread, which is already running.
class ThreadLocale {
 public:
  ThreadLocale() : mLocale(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0))) {
    if (mLocale != static_cast<locale_t>(0)) mPrevious = uselocale(mLocale);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  ~ThreadLocale() {
    if (mLocale == static_cast<locale_t>(0)) return;
    uselocale(mPrevious);
    freelocale(mLocale);
  }

 private:
  locale_t mLocale;
  locale_t mPrevious = static_cast<locale_t>(0);
};

// Standard error pointed at /dev/null for as long as it lives. The X
// library prints the server's refusal (for example "Authorization
// required ...") while connecting; the updater says nothing on its console.
// Only this thread and the update thread run, and the latter never writes
// to standard error.
class QuietStderr {
 public:
  QuietStderr() : mSaved(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (mSaved < 0 || null_fd < 0 || dup2(null_fd, STDERR_FILENO) < 0) {
      if (null_fd >= 0) close(null_fd);
      if (mSaved >= 0) close(mSaved);
      mSaved = -1;
      return;
    }
    close(null_fd);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  ~QuietStderr() {
    if (mSaved < 0) return;
    dup2(mSaved, STDERR_FILENO);
    close(mSaved);
  }

 private:
  int mSaved;
};

// The toolkit's warnings are for developers: the updater prints nothing on
// its console (a window destroyed by another client, for one, makes the
// toolkit complain). With G_MESSAGES_DEBUG set they are written as usual.
GLogWriterOutput KeepToolkitQuiet(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer) {
  if (g_getenv("G_MESSAGES_DEBUG") != nullptr) {
    return g_log_writer_default(level, fields, count, nullptr);
  }
  return G_LOG_WRITER_HANDLED;
}

// Connects to the display; false when it cannot be opened.
bool StartToolkit() {
  QuietStderr quiet;
  // The updater's own arguments are not the toolkit's to parse.
  return gtk_init_check(nullptr, nullptr);
}

// Called by the X library when the display connection is lost (the session
// ended, the server went away). The toolkit's own handler ends the process
// at once, which would kill the update thread halfway through replacing
// files, with no rollback and no status file. Instead wait for the update
// thread to end, which needs nothing from this thread (its end, not only
// the quit flag: the process must not end under it), and end the process
// as after any update; a relaunch into a session that is gone is
// pointless. This handler must not return: the X library ends the process
// if it does.
int FinishUpdateWithoutDisplay(Display*) {
  pthread_join(sUpdateThread, nullptr);
  std::exit(0);
}

// Loads the interface and runs the window's loop until the update has
// finished; false when the window cannot be presented.
bool RunWindow() {
  if (!HasDisplayEnvironment()) return false;
  std::string interface_path = InterfaceFilePath();
  if (interface_path.empty() || access(interface_path.c_str(), R_OK) != 0) return false;

  ThreadLocale locale;
  // The toolkit must not switch the process's locale (see ThreadLocale).
  // The labels are UTF-8 whatever the locale.
  gtk_disable_setlocale();
  g_log_set_writer_func(KeepToolkitQuiet, nullptr, nullptr);
  if (!StartToolkit()) return false;
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(FinishUpdateWithoutDisplay);

  GtkBuilder* builder = gtk_builder_new();
  GError* error = nullptr;
  if (!gtk_builder_add_from_file(builder, interface_path.c_str(), &error)) {
    g_clear_error(&error);
    g_object_unref(builder);
    return false;
  }
  std::unique_ptr<UpdaterUI> ui = UpdaterUI::FromBuilder(builder);
  g_object_unref(builder);
  if (!ui) return false;

  ui->AwakeFromNib();
  gtk_main();
  ui.reset();
  // Make sure the display has seen the window go before the updater moves
  // on to the relaunch.
  gdk_display_flush(gdk_display_get_default());
  return true;
}

}  // namespace

bool GtkProgressWindow::Present() {
  if (RunWindow()) return true;
  if (isatty(STDERR_FILENO)) RunConsoleProgress();
  return false;
}
