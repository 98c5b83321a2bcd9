// x_probe: small X client checks for the window tests.
//   x_probe watch-maps OUT          log "map 0x..." for every window mapped on
//                                   the screen into OUT; prints "ready" once
//                                   watching; runs until killed (60 s at most)
//   x_probe title WIN               print the window's UTF-8 title
//   x_probe viewable WIN            exit 0 when the window is mapped and viewable
//   x_probe close WIN               ask the window to close, as a window
//                                   manager's close button does
//   x_probe release-and-wait-gone WIN FIFO LIMIT_MS
//                                   write a line into FIFO, then wait for the
//                                   window to be unmapped or destroyed; print
//                                   the delay; exit 1 when over LIMIT_MS
// Exit status 2 for a usage error or when the display cannot be opened.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kExitUsage = 2;
constexpr int kWatchLimitSeconds = 60;
constexpr int kGoneLimitMilliseconds = 5000;

bool sBadWindow = false;

int IgnoreBadWindow(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow) sBadWindow = true;
  return 0;
}

Window ParseWindow(const char* text) { return static_cast<Window>(std::strtoul(text, nullptr, 0)); }

long long NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits up to `timeout_ms` for the next event; false on time-out.
bool NextEvent(Display* display, XEvent* event, int timeout_ms) {
  long long deadline = NowMilliseconds() + timeout_ms;
  while (XPending(display) == 0) {
    long long left = deadline - NowMilliseconds();
    if (left <= 0) return false;
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
  XNextEvent(display, event);
  return true;
}

int WatchMaps(Display* display, const char* out_path) {
  FILE* out = std::fopen(out_path, "w");
  if (out == nullptr) return kExitUsage;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  long long deadline = NowMilliseconds() + kWatchLimitSeconds * 1000LL;
  XEvent event;
  while (NowMilliseconds() < deadline) {
    if (!NextEvent(display, &event, 200)) continue;
    if (event.type == MapNotify) {
      std::fprintf(out, "map 0x%lx\n", event.xmap.window);
      std::fflush(out);
    }
  }
  std::fclose(out);
  return 0;
}

int PrintTitle(Display* display, Window window) {
  Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, 4096, False, utf8, &type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr || sBadWindow) {
    return 1;
  }
  std::fwrite(data, 1, count, stdout);
  std::printf("\n");
  XFree(data);
  return 0;
}

bool WindowIsViewable(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || sBadWindow) return false;
  return attributes.map_state == IsViewable;
}

int RequestClose(Display* display, Window window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return sBadWindow ? 1 : 0;
}

int ReleaseAndWaitGone(Display* display, Window window, const char* fifo, long limit_ms) {
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  if (sBadWindow || !WindowIsViewable(display, window)) {
    std::fprintf(stderr, "x_probe: window 0x%lx is not shown\n", window);
    return 1;
  }
  // Non-blocking: fails at once unless the updater is waiting on the other end.
  int fd = open(fifo, O_WRONLY | O_NONBLOCK);
  if (fd < 0) {
    std::fprintf(stderr, "x_probe: nobody reads %s: %s\n", fifo, std::strerror(errno));
    return 1;
  }
  const char kLine[] = "released\n";
  bool written = write(fd, kLine, sizeof kLine - 1) == static_cast<ssize_t>(sizeof kLine - 1);
  close(fd);
  if (!written) return 1;
  long long released = NowMilliseconds();

  XEvent event;
  while (NextEvent(display, &event, kGoneLimitMilliseconds)) {
    bool ours = (event.type == UnmapNotify && event.xunmap.window == window) ||
                (event.type == DestroyNotify && event.xdestroywindow.window == window);
    if (!ours) continue;
    long long delay = NowMilliseconds() - released;
    std::printf("window gone %lld ms after the release\n", delay);
    return delay <= limit_ms ? 0 : 1;
  }
  std::printf("window still shown %d ms after the release\n", kGoneLimitMilliseconds);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return kExitUsage;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_probe: cannot open the display\n");
    return kExitUsage;
  }
  XSetErrorHandler(IgnoreBadWindow);
  std::string command = argv[1];
  int rc = kExitUsage;
  if (command == "watch-maps") {
    rc = WatchMaps(display, argv[2]);
  } else if (command == "title") {
    rc = PrintTitle(display, ParseWindow(argv[2]));
  } else if (command == "viewable") {
    rc = WindowIsViewable(display, ParseWindow(argv[2])) ? 0 : 1;
  } else if (command == "close") {
    rc = RequestClose(display, ParseWindow(argv[2]));
  } else if (command == "release-and-wait-gone" && argc == 5) {
    rc = ReleaseAndWaitGone(display, ParseWindow(argv[2]), argv[3], std::strtol(argv[4], nullptr, 10));
  }
  XCloseDisplay(display);
  return rc;
}
