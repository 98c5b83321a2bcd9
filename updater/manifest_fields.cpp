#include "manifest_fields.h"

#include <cstring>

#include "actions.h"
#include "file_utils.h"
#include "mstrtok.h"
#include "status.h"

bool IsSafeManifestPath(const char* path) {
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

int TakeField(char** line, char** field) {
  *field = mstrtok(kQuote, line);
  return *field ? kStatusOk : kStatusSyntax;
}

int TakeTestPathField(char** line, char** field) {
  int status = TakeField(line, field);
  if (status == kStatusOk && !IsSafeManifestPath(*field)) status = kStatusSyntax;
  return status;
}

int TakePathField(char** line, char** field) {
  int status = TakeTestPathField(line, field);
  if (status == kStatusOk && !backup_name_fits(*field)) status = kStatusSyntax;
  return status;
}
