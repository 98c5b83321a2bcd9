// The progress window on the desktop toolkit, with a text bar on a terminal
// as the fallback when no window can be shown.

#include <gtk/gtk.h>
#include <locale.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "console_progress.h"
#include "progress_window.h"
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
  // The updater's own arguments are not the toolkit's to parse.
  if (!gtk_init_check(nullptr, nullptr)) return false;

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

bool RunProgressWindow() {
  if (RunWindow()) return true;
  if (isatty(STDERR_FILENO)) RunConsoleProgress();
  return false;
}
