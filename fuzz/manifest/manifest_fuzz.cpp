// Reads arbitrary bytes as a manifest into an action list. Only parsing:
// nothing is prepared or executed, so no file is touched.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "actions.h"
#include "file_utils.h"
#include "manifest_reader.h"
#include "relative_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  ActionList list;
  (void)ReadManifest(text.data(), &list);
  // Every path that was accepted stays inside the installation root, and
  // every path an action changes has a backup name that fits.
  auto check_changed = [](const char* path) {
    if (!IsSafeRelativePath(path) || !backup_name_fits(path)) __builtin_trap();
  };
  auto check_test = [](const char* path) {
    if (!IsSafeRelativePath(path)) __builtin_trap();
  };
  for (Action* a = list.First(); a; a = a->mNext) {
    if (auto* add = dynamic_cast<AddFile*>(a)) {
      check_changed(add->Path());
      if (auto* add_if = dynamic_cast<AddIfFile*>(a)) check_test(add_if->TestPath());
    } else if (auto* remove = dynamic_cast<RemoveFile*>(a)) {
      check_changed(remove->Path());
    } else if (auto* patch = dynamic_cast<PatchFile*>(a)) {
      check_changed(patch->Path());
      if (auto* patch_if = dynamic_cast<PatchIfFile*>(a)) check_test(patch_if->TestPath());
    }
  }
  return 0;
}
