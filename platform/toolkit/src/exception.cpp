/*
 * Keeps a per-thread stack of guard frames, linked through outer, and stores a raised name and
 * reason in the innermost one; with no frame on the stack it logs and aborts.
 */
#include "toolkit/exception.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/log.h"

namespace {
thread_local toolkit_detail::GuardFrame* tInnermost = nullptr;

// Cuts the text to size - 1 characters plus the terminator; a null src becomes an empty string.
void CopyText(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }
}  // namespace

namespace toolkit_detail {
void PushGuard(GuardFrame* frame) {
  frame->outer = tInnermost;
  tInnermost = frame;
}
void PopGuard(GuardFrame* frame) { tInnermost = frame->outer; }
}  // namespace toolkit_detail

void ToolkitRaise(const char* name, const char* reason) {
  toolkit_detail::GuardFrame* frame = tInnermost;
  if (frame == nullptr) {
    ToolkitLog("Terminating: uncaught toolkit exception [%s: %s]", name, reason);
    abort();
  }
  if (frame->raised) return;
  frame->raised = true;
  CopyText(frame->caught->name, sizeof(frame->caught->name), name);
  CopyText(frame->caught->reason, sizeof(frame->caught->reason), reason);
}
