#ifndef updater_item_plan_h__
#define updater_item_plan_h__

#include <cstddef>
#include <vector>

class ActionList;

// The archive items the actions of `list` extract, in the order they do:
// the patches while the list is prepared, then the added files while it is
// executed. Conditional actions are included; whether they run is decided
// later.
std::vector<const char*> ItemsInExtractionOrder(const ActionList& list);

// The size of the whole patch whose first `size` bytes are at `head`, as
// its header declares it; 0 for bytes that begin no patch or hold no
// whole header. Items decoded ahead that declare more than they may hold
// are left at once to their turn (decode_ahead.h).
unsigned long long PatchDeclaredSize(const unsigned char* head, size_t size);

#endif  // updater_item_plan_h__
