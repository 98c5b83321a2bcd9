#ifndef nsModule_h__
#define nsModule_h__

// Runtime modules: a library's table of components, registered with the
// runtime by the library itself.
//
// A module library writes, in exactly one of its .cpp files:
//
//   static const nsModuleComponentInfo kComponents[] = {
//       {"Local file", NS_LOCAL_FILE_CID, NS_LOCAL_FILE_CONTRACTID, nsLocalFileConstructor},
//   };
//   NS_ORVEX_MODULE(nsFilesModule, kComponents);
//
// The macro links a constant record into the runtime's list of modules
// while the program's static objects are initialised; it allocates
// nothing and needs no other static object, so the order of
// initialisation does not matter. NS_InitORVEX2 (and AutoRegister)
// register the components of every module in the list. The library must
// be linked whole (CMake: orvex_add_module), or the linker drops the
// record since nothing refers to it.
//
// The environment variable ORVEX_TEST_WITHOUT (contract identifiers
// separated by commas) keeps the named contracts and their classes out
// of the registry, for tests of a missing service.

#include <cstddef>

#include "nsIFactory.h"
#include "nsID.h"

struct nsModuleComponentInfo {
  const char* className;
  nsCID cid;
  const char* contractID;
  NSConstructorProcPtr constructor;  // nsresult (*)(nsISupports* outer, REFNSIID, void** result)
};

struct nsModuleInfo {
  const char* name;
  const nsModuleComponentInfo* components;
  size_t componentCount;
};

// One link of the runtime's list of linked modules. Made by
// NS_ORVEX_MODULE only.
struct nsModuleLink {
  const nsModuleInfo* module;
  nsModuleLink* next;
};

namespace orvex {

// Puts aLink at the head of the list of linked modules. Called from
// static initialisers (single-threaded); returns true.
bool AddLinkedModule(nsModuleLink* aLink);
// The list's newest link, or null when no module is linked.
const nsModuleLink* FirstLinkedModule();

}  // namespace orvex

#define NS_ORVEX_MODULE(aSymbolName, aComponentArray)                                 \
  const nsModuleInfo aSymbolName = {                                                  \
      #aSymbolName, aComponentArray, sizeof(aComponentArray) / sizeof((aComponentArray)[0])}; \
  static nsModuleLink aSymbolName##Link = {&aSymbolName, nullptr};                    \
  [[maybe_unused]] static const bool aSymbolName##Linked =                            \
      orvex::AddLinkedModule(&aSymbolName##Link)

#endif  // nsModule_h__
