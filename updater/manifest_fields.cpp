#include "manifest_fields.h"

#include <cstring>

#include "file_utils.h"
#include "mstrtok.h"
#include "relative_path.h"
#include "run_record.h"
#include "status.h"

namespace {

// Whether `path` names the journal in the installation root: its only
// component that is neither empty nor "." is the journal's name.
bool NamesTheJournal(const char* path) {
  const char* named = nullptr;
  for (const char* component = path; *component;) {
    const char* end = strchr(component, '/');
    const size_t length = end ? static_cast<size_t>(end - component) : strlen(component);
    if (length > 0 && !(length == 1 && component[0] == '.')) {
      if (named) return false;
      named = component;
      if (length != sizeof(kJournalName) - 1 || memcmp(component, kJournalName, length) != 0) return false;
    }
    if (!end) break;
    component = end + 1;
  }
  return named != nullptr;
}

}  // namespace

int TakeField(char** line, char** field) {
  *field = mstrtok(kQuote, line);
  return *field ? kStatusOk : kStatusSyntax;
}

int TakeTestPathField(char** line, char** field) {
  int status = TakeField(line, field);
  if (status == kStatusOk && (!IsSafeRelativePath(*field) || NamesTheJournal(*field))) status = kStatusSyntax;
  return status;
}

int TakePathField(char** line, char** field) {
  int status = TakeTestPathField(line, field);
  if (status == kStatusOk && !backup_name_fits(*field)) status = kStatusSyntax;
  return status;
}
