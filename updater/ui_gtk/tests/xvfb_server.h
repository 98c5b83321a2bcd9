#ifndef updater_ui_gtk_tests_xvfb_server_h__
#define updater_ui_gtk_tests_xvfb_server_h__

// A private virtual X server for one test process. Not copyable.

#include <sys/types.h>

#include <string>

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // Stops the server if it runs.
  ~XvfbServer();

  // Starts Xvfb on a free display number (it picks one and reports it) and
  // waits until it accepts clients. False, with `error` set, on failure.
  bool Start(std::string* error);

  // ":N" once started.
  const std::string& display() const { return mDisplay; }

 private:
  pid_t mPid = -1;
  std::string mDisplay;
};

#endif  // updater_ui_gtk_tests_xvfb_server_h__
