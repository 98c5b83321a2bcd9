/*
 * Walks the path one component at a time and refuses it at the first that is exactly ".."; "..."
 * and "a..b" pass.
 */
#include "relative_path.h"

#include <cstring>

bool IsSafeRelativePath(const char* path) {
  if (!path || !*path || path[0] == '/') return false;
  const char* component = path;
  for (;;) {
    const char* end = strchr(component, '/');
    size_t length = end ? static_cast<size_t>(end - component) : strlen(component);
    if (length == 2 && component[0] == '.' && component[1] == '.') return false;
    if (!end) return true;
    component = end + 1;
  }
}
