// The preferences module: the preferences service and the two text
// objects that carry string values (instance components).

#include "nsIPrefBranch.h"
#include "nsIPrefLocalizedString.h"
#include "nsISupportsPrimitives.h"
#include "nsModule.h"
#include "nsPrefService.h"
#include "nsSupportsStrings.h"

namespace {

NS_GENERIC_FACTORY_CONSTRUCTOR(nsPrefService)
NS_GENERIC_FACTORY_CONSTRUCTOR(nsSupportsString)
NS_GENERIC_FACTORY_CONSTRUCTOR(nsPrefLocalizedString)

const nsModuleComponentInfo kPrefsComponents[] = {
    {"Preferences service", NS_PREFSERVICE_CID, NS_PREFSERVICE_CONTRACTID, nsPrefServiceConstructor},
    {"Supports string", NS_SUPPORTS_STRING_CID, NS_SUPPORTS_STRING_CONTRACTID,
     nsSupportsStringConstructor},
    {"Preference localized string", NS_PREF_LOCALIZED_STRING_CID,
     NS_PREF_LOCALIZED_STRING_CONTRACTID, nsPrefLocalizedStringConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsPrefsModule, kPrefsComponents);
