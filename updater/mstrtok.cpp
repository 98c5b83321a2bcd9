/*
 * Cuts text into tokens in place through a caller-held position: with blanks as delimiters, "  a
 * b" yields "a", then "b", then null.
 */
#include "mstrtok.h"

#include <cstring>

char* mstrtok(const char* delimiters, char** position) {
  if (!*position || !**position) return nullptr;
  char* start = *position;
  while (*start && strchr(delimiters, *start)) ++start;
  if (!*start) {
    *position = start;
    return nullptr;
  }
  for (char* p = start; *p; ++p) {
    if (strchr(delimiters, *p)) {
      *p = '\0';
      *position = p + 1;
      return start;
    }
  }
  *position = nullptr;
  return start;
}
