// The MIME module: the mail header converter.

#include "nsIMimeConverter.h"
#include "nsMimeConverter.h"
#include "nsModule.h"

namespace {

NS_GENERIC_FACTORY_CONSTRUCTOR(nsMimeConverter)

const nsModuleComponentInfo kMimeComponents[] = {
    {"MIME header converter", NS_MIME_CONVERTER_CID, NS_MIME_CONVERTER_CONTRACTID,
     nsMimeConverterConstructor},
};

}  // namespace

NS_ORVEX_MODULE(nsMimeModule, kMimeComponents);
