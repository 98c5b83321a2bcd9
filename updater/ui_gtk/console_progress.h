#ifndef updater_ui_gtk_console_progress_h__
#define updater_ui_gtk_console_progress_h__

// The text presentation used when no window can be shown but standard error
// is a terminal: one line with the title and a bar, redrawn in place.

#include <string>

inline constexpr int kConsoleBarWidth = 30;
inline constexpr int kConsoleTitleChars = 40;

// The line for `title` (raw label bytes) at `value` (0 to 100; values out of
// range, NaN included, are clamped): the title made safe for a terminal and
// cut to kConsoleTitleChars characters, then "[####----] 42%". No line
// ending and no carriage return.
std::string FormatConsoleProgressLine(const char* title, float value);

// Draws the line for sLabels.title on standard error every 0.2 s until the
// quit flag is set, then clears it. Call only when standard error is a
// terminal.
void RunConsoleProgress();

#endif  // updater_ui_gtk_console_progress_h__
