#ifndef nsIServiceManager_h__
#define nsIServiceManager_h__

// The service manager: one shared instance per component class, made on
// first use and kept until the runtime stops. After the stop every
// method returns NS_ERROR_NOT_INITIALIZED.

#include "nsISupports.h"

#define NS_ISERVICEMANAGER_IID \
  { 0xf7af337c, 0x89da, 0x4abe, { 0xad, 0xc3, 0x55, 0xa8, 0x9d, 0x6f, 0x5d, 0xf6 } }

class nsIServiceManager : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ISERVICEMANAGER_IID)

  // Store a counted reference to the service as aIID in *aResult (null on
  // failure). NS_ERROR_FACTORY_NOT_REGISTERED for an unknown class.
  NS_IMETHOD GetService(REFNSCID aClass, REFNSIID aIID, void** aResult) = 0;
  NS_IMETHOD GetServiceByContractID(const char* aContractID, REFNSIID aIID, void** aResult) = 0;
  // Whether the service exists already (*aResult true) and answers aIID.
  NS_IMETHOD IsServiceInstantiated(REFNSCID aClass, REFNSIID aIID, PRBool* aResult) = 0;
  NS_IMETHOD IsServiceInstantiatedByContractID(const char* aContractID, REFNSIID aIID,
                                               PRBool* aResult) = 0;
};

#endif  // nsIServiceManager_h__
