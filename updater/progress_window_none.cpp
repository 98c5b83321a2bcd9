// The presenter used when no desktop window is built: it shows nothing and
// says so at once. The driver waits for the update thread all the same.

#include "progress_window.h"

bool RunProgressWindow() {
  return false;
}
