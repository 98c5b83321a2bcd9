#ifndef toolkit_exception_h__
#define toolkit_exception_h__

// The toolkit's exceptions and the guard that catches them.
//
// A toolkit service that fails in an exceptional way raises a
// ToolkitException (a name and a reason) with ToolkitRaise and then
// returns its neutral value; nothing unwinds. ToolkitGuard runs a body and
// reports whether a service raised meanwhile (the first exception wins).
// An exception raised outside every guard is uncaught: it is logged and
// the process aborts, as the toolkit does.
//
//   ToolkitException caught;
//   if (ToolkitGuard([&] { value = ToolkitUserDefaultBool("Key"); }, &caught)) {
//     ... caught.name, caught.reason ...
//   }

#include <utility>

struct ToolkitException {
  char name[64];
  char reason[512];
};

void ToolkitRaise(const char* name, const char* reason);

namespace toolkit_detail {
struct GuardFrame {
  GuardFrame* outer;
  ToolkitException* caught;
  bool raised;
};
void PushGuard(GuardFrame* frame);
void PopGuard(GuardFrame* frame);
}  // namespace toolkit_detail

// Runs body; true when it raised a toolkit exception, which is then in
// *caught.
template <class Body>
bool ToolkitGuard(Body&& body, ToolkitException* caught) {
  toolkit_detail::GuardFrame frame = {nullptr, caught, false};
  toolkit_detail::PushGuard(&frame);
  std::forward<Body>(body)();
  toolkit_detail::PopGuard(&frame);
  return frame.raised;
}

#endif  // toolkit_exception_h__
