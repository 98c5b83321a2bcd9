#ifndef updater_formats_upk_items_h__
#define updater_formats_upk_items_h__

// Every item of an open archive (upk.h), for the tools that list, unpack,
// sign and check whole archives.

#include <vector>

#include "upk.h"

// Every indexed item, duplicates of a name included, in the order of its
// data (the order in which the writer wrote them). The items belong to the
// archive.
std::vector<UpkItem*> UpkItemsInDataOrder(UpkArchive* archive);

#endif  // updater_formats_upk_items_h__
