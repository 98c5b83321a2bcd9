/*
 * Walks the list twice, patches before added files, so list order holds only within each kind: add
 * A, patch P, add B yields P, A, B.
 */
#include "item_plan.h"

#include "actions.h"

std::vector<const char*> ItemsInExtractionOrder(const ActionList& list) {
  std::vector<const char*> items;
  for (const Action* action = list.First(); action; action = action->mNext) {
    if (const auto* patch = dynamic_cast<const PatchFile*>(action)) items.push_back(patch->PatchName());
  }
  for (const Action* action = list.First(); action; action = action->mNext) {
    if (const auto* add = dynamic_cast<const AddFile*>(action)) items.push_back(add->Path());
  }
  return items;
}
