#ifndef orvex_module_list_h__
#define orvex_module_list_h__

// What the registry needs of the linked modules (nsModule.h).

#include "nsModule.h"

namespace orvex {

// Whether the test switch ORVEX_TEST_WITHOUT names aContractID, so that
// its class is not registered.
bool IsContractWithheld(const char* aContractID);

}  // namespace orvex

#endif  // orvex_module_list_h__
