#ifndef updater_ui_gtk_window_environment_h__
#define updater_ui_gtk_window_environment_h__

// What the progress window needs from its surroundings before the toolkit
// is started.

#include <string>

// Name of the interface file, installed beside the updater program.
inline constexpr const char* kInterfaceFileName = "MainMenu";

// Whether the environment names a display to connect to (DISPLAY or
// WAYLAND_DISPLAY set and not empty).
bool HasDisplayEnvironment();

// "<directory of the running program>/MainMenu", found through
// /proc/self/exe so that the working directory does not matter; empty when
// the program's path cannot be read.
std::string InterfaceFilePath();

#endif  // updater_ui_gtk_window_environment_h__
