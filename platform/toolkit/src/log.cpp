/*
 * Formats the message into a fixed buffer, cutting it at 2047 bytes, before printing.
 */
#include "toolkit/log.h"

#include <cstdarg>
#include <cstdio>

void ToolkitLog(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  fprintf(stderr, "%s\n", line);
  fflush(stderr);
}
