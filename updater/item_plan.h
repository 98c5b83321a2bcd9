#ifndef updater_item_plan_h__
#define updater_item_plan_h__

#include <vector>

class ActionList;

// The archive items the actions of `list` extract, in the order they do:
// the patches while the list is prepared, then the added files while it is
// executed. Conditional actions are included; whether they run is decided
// later.
std::vector<const char*> ItemsInExtractionOrder(const ActionList& list);

#endif  // updater_item_plan_h__
