#include "update_log.h"

#include <cstdarg>

FILE* gLogFP = nullptr;

void LogPrintf(const char* format, ...) {
  if (!gLogFP) return;
  va_list args;
  va_start(args, format);
  vfprintf(gLogFP, format, args);
  va_end(args);
}
