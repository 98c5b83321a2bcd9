// The list of linked modules, and the test switch that leaves contracts
// out of the registry.

#include "module_list.h"

#include <cstdlib>
#include <string_view>

namespace {

// Constant-initialised (zero) before any static initialiser runs, so
// that a module's registration may run first.
nsModuleLink* gFirstModule = nullptr;

// Whether aContractID is one of the comma-separated entries of aList
// (blanks around an entry ignored).
bool ListNames(std::string_view aList, std::string_view aContractID) {
  while (!aList.empty()) {
    size_t comma = aList.find(',');
    std::string_view entry = aList.substr(0, comma);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    if (!entry.empty() && entry == aContractID) return true;
    if (comma == std::string_view::npos) break;
    aList.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

namespace orvex {

bool AddLinkedModule(nsModuleLink* aLink) {
  aLink->next = gFirstModule;
  gFirstModule = aLink;
  return true;
}

const nsModuleLink* FirstLinkedModule() { return gFirstModule; }

bool IsContractWithheld(const char* aContractID) {
  if (!aContractID) return false;
  const char* list = std::getenv("ORVEX_TEST_WITHOUT");
  return list && ListNames(list, aContractID);
}

}  // namespace orvex
