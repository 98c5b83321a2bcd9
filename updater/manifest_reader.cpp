#include "manifest_reader.h"

#include <cstring>

#include "link_action.h"
#include "mstrtok.h"
#include "status.h"

namespace {

// A new action of the class named by `keyword` (matched exactly), or null.
Action* MakeAction(const char* keyword) {
  if (strcmp(keyword, "remove") == 0) return new RemoveFile();
  if (strcmp(keyword, "add") == 0) return new AddFile();
  if (strcmp(keyword, "patch") == 0) return new PatchFile();
  if (strcmp(keyword, "add-if") == 0) return new AddIfFile();
  if (strcmp(keyword, "patch-if") == 0) return new PatchIfFile();
  if (strcmp(keyword, "link") == 0) return new LinkFile();
  return nullptr;
}

}  // namespace

int ReadManifest(char* text, ActionList* list) {
  char* position = text;
  while (char* line = mstrtok(kNL, &position)) {
    if (line[0] == '#') continue;
    // The keyword ends at one blank or tab; the rest is the argument text.
    char* keyword = mstrtok(kWhitespace, &line);
    if (!keyword) return kStatusSyntax;
    Action* action = MakeAction(keyword);
    if (!action) return kStatusSyntax;
    int status = action->Parse(line);
    if (status != kStatusOk) {
      delete action;
      return status;
    }
    list->Append(action);
  }
  return kStatusOk;
}
