#ifndef nsIComponentManager_h__
#define nsIComponentManager_h__

// The component manager: new instances by class or contract identifier.
// After the runtime stops every method returns NS_ERROR_NOT_INITIALIZED.

#include "nsISupports.h"

#define NS_ICOMPONENTMANAGER_IID \
  { 0x9e252938, 0xe6d0, 0x45c2, { 0xa4, 0xad, 0x4f, 0x58, 0xae, 0x9a, 0x7d, 0x91 } }

class nsIComponentManager : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICOMPONENTMANAGER_IID)

  // The class's factory (an nsIFactory) queried for aIID.
  NS_IMETHOD GetClassObject(REFNSCID aClass, REFNSIID aIID, void** aResult) = 0;
  NS_IMETHOD GetClassObjectByContractID(const char* aContractID, REFNSIID aIID,
                                        void** aResult) = 0;
  // A new instance as aIID in *aResult (null on failure). aDelegate must
  // be null: aggregation is not supported (NS_ERROR_NO_AGGREGATION).
  NS_IMETHOD CreateInstance(REFNSCID aClass, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult) = 0;
  NS_IMETHOD CreateInstanceByContractID(const char* aContractID, nsISupports* aDelegate,
                                        REFNSIID aIID, void** aResult) = 0;
};

#endif  // nsIComponentManager_h__
