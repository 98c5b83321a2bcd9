// Reads arbitrary bytes as a manifest into an action list. Only parsing:
// nothing is prepared or executed, so no file is touched.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "actions.h"
#include "manifest_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  ActionList list;
  (void)ReadManifest(text.data(), &list);
  for (Action* a = list.First(); a; a = a->mNext) {
    // Every path that was accepted stays inside the installation root.
    if (auto* add = dynamic_cast<AddFile*>(a)) {
      if (!IsSafeManifestPath(add->Path())) __builtin_trap();
    } else if (auto* remove = dynamic_cast<RemoveFile*>(a)) {
      if (!IsSafeManifestPath(remove->Path())) __builtin_trap();
    } else if (auto* patch = dynamic_cast<PatchFile*>(a)) {
      if (!IsSafeManifestPath(patch->Path())) __builtin_trap();
    }
  }
  return 0;
}
