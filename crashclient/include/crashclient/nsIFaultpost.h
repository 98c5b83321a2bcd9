#ifndef nsIFaultpost_h__
#define nsIFaultpost_h__

// The crash-reporter service of the application, when it registers one.
// The client tells it about toolkit exceptions that it caught.

#include "nsISupports.h"

struct ToolkitException;

#define NS_IFAULTPOST_IID \
  { 0x6a1c2f4e, 0x93b0, 0x4d1e, { 0x8f, 0x52, 0x1b, 0x7a, 0xc4, 0x0e, 0x35, 0x9d } }

#define NS_FAULTPOST_CONTRACTID "@orvex/faultpost;1"

class nsIFaultpost : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IFAULTPOST_IID)

  // A toolkit exception was caught (the object lives for the call only).
  NS_IMETHOD AppendToolkitExceptionInfo(const ToolkitException* aException) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIFaultpost, NS_IFAULTPOST_IID)

#endif  // nsIFaultpost_h__
