// The user's choice whether the system's crash reporter also sees crashes.
#include "nsCOMPtr.h"
#include "nsFaultpostInternal.h"
#include "crashclient/nsIFaultpost.h"
#include "nsServiceManagerUtils.h"
#include "toolkit/exception.h"
#include "toolkit/log.h"
#include "toolkit/user_defaults.h"

namespace Faultpost {

// Reads the OSFaultpost user default inside a guard, so a toolkit exception ends here instead of
// reaching the caller. A failed read answers false, which the caller cannot tell from the setting
// being off.
bool PassToOSFaultpost() {
  ToolkitException caught;
  bool value = false;
  if (!ToolkitGuard([&] { value = ToolkitUserDefaultBool("OSFaultpost"); }, &caught)) return value;
  ToolkitLog("Faultpost: caught a toolkit exception [%s: %s]", caught.name, caught.reason);
  nsCOMPtr<nsIFaultpost> reporter = do_GetService(NS_FAULTPOST_CONTRACTID);
  // The exception details go along only if the service lookup gave an object.
  if (reporter) reporter->AppendToolkitExceptionInfo(&caught);
  return false;
}

}  // namespace Faultpost
