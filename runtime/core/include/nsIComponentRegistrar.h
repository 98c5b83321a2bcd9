#ifndef nsIComponentRegistrar_h__
#define nsIComponentRegistrar_h__

// Registration of component classes. The runtime loads no modules from
// files: AutoRegister registers the components of the modules linked into
// the program (nsModule.h); further classes can be registered with a
// factory at run time. After the stop every method returns
// NS_ERROR_NOT_INITIALIZED.

#include "nsISupports.h"

class nsIFactory;
class nsIFile;

#define NS_ICOMPONENTREGISTRAR_IID \
  { 0x24dfdbd4, 0x8fd8, 0x42af, { 0x9a, 0x5d, 0xa5, 0x5b, 0xe4, 0xa0, 0x8f, 0x29 } }

class nsIComponentRegistrar : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_ICOMPONENTREGISTRAR_IID)

  // Registers every linked module's components (again). aSpec names a directory
  // of component modules; since none can be loaded, only null or an
  // existing directory is accepted (NS_ERROR_FILE_NOT_FOUND otherwise).
  NS_IMETHOD AutoRegister(nsIFile* aSpec) = 0;
  // Registers aFactory for aClass and, when not null, aContractID (which
  // then names this class instead of any earlier one).
  // NS_ERROR_FACTORY_EXISTS when aClass has a factory already.
  NS_IMETHOD RegisterFactory(REFNSCID aClass, const char* aClassName, const char* aContractID,
                             nsIFactory* aFactory) = 0;
  // Removes the class when aFactory is its factory; its contract
  // identifiers go with it. Does not touch a service already made.
  NS_IMETHOD UnregisterFactory(REFNSCID aClass, nsIFactory* aFactory) = 0;
  NS_IMETHOD IsCIDRegistered(REFNSCID aClass, PRBool* aResult) = 0;
  NS_IMETHOD IsContractIDRegistered(const char* aContractID, PRBool* aResult) = 0;
  // The class that aContractID names (NS_ERROR_FACTORY_NOT_REGISTERED).
  NS_IMETHOD ContractIDToCID(const char* aContractID, nsCID* aResult) = 0;
};

#endif  // nsIComponentRegistrar_h__
