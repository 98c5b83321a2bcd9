/*
 * Flattens the archive's hash chains into one list, then sorts it stably by unsigned data offset,
 * so items sharing an offset keep their chain order.
 */
#include "upk_items.h"

#include <algorithm>
#include <cstdint>

std::vector<UpkItem*> UpkItemsInDataOrder(UpkArchive* archive) {
  std::vector<UpkItem*> items;
  for (UpkItem* head : archive->buckets) {
    for (UpkItem* item = head; item; item = item->next) items.push_back(item);
  }
  std::stable_sort(items.begin(), items.end(), [](const UpkItem* a, const UpkItem* b) {
    return static_cast<uint32_t>(a->data_offset) < static_cast<uint32_t>(b->data_offset);
  });
  return items;
}
