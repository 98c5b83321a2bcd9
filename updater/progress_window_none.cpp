// The presenter used when no desktop window is built: it shows nothing and
// waits, polling like the window's timer, until the update thread is done.

#include <chrono>
#include <thread>

#include "progress_state.h"
#include "progress_window.h"

bool RunProgressWindow() {
  while (!sQuit.load()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return true;
}
