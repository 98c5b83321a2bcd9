#include "item_plan.h"

#include <cstdint>
#include <cstring>

#include "actions.h"
#include "any_patch.h"
#include "status.h"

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

unsigned long long PatchDeclaredSize(const unsigned char* head, size_t size) {
  const bool plain = size >= sizeof kUPSMagic && memcmp(head, kUPSMagic, sizeof kUPSMagic) == 0;
  if ((!plain && !AnyPatchIsExecutable(head, size)) || size < AnyPatchHeaderSize(head, size)) return 0;
  AnyPatchHeader header;
  uint64_t whole = 0;
  return AnyPatchDecodeHeader(head, &header, &whole) == kStatusOk ? whole : 0;
}
