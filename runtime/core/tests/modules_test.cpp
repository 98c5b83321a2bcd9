// A program has the components of the modules it links, and no others.
// Built twice: with the core alone (MODULES_LINKED 0) and with the files
// and networking modules as well (MODULES_LINKED 1).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <set>
#include <string>

#include "nsCOMPtr.h"
#include "nsComponentManagerUtils.h"
#include "nsDirectoryServiceDefs.h"
#include "nsIComponentRegistrar.h"
#include "nsIIOService.h"
#include "nsILocalFile.h"
#include "nsIProperties.h"
#include "nsITimer.h"
#include "nsModule.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"

#ifndef MODULES_LINKED
#error "MODULES_LINKED must be 0 or 1"
#endif

namespace {

constexpr bool kModulesLinked = MODULES_LINKED != 0;

enum class Kind { Service, Instance };

struct ContractCase {
  const char* contractID;
  Kind kind;
  bool inCore;  // the core's own module; the rest come from files and net
};

const ContractCase kContracts[] = {
    {NS_TIMER_CONTRACTID, Kind::Instance, true},
    {NS_DIRECTORY_SERVICE_CONTRACTID, Kind::Service, false},
    {NS_LOCAL_FILE_CONTRACTID, Kind::Instance, false},
    {NS_IOSERVICE_CONTRACTID, Kind::Service, false},
};

// What asking for the contract gives: the service or a new instance.
nsresult Ask(const ContractCase& c) {
  nsresult rv = NS_OK;
  nsCOMPtr<nsISupports> object;
  if (c.kind == Kind::Service) {
    object = do_GetService(c.contractID, &rv);
  } else {
    object = do_CreateInstance(c.contractID, &rv);
  }
  if (NS_SUCCEEDED(rv) && !object) return NS_ERROR_FAILURE;
  return rv;
}

bool IsRegistered(const char* aContractID) {
  nsCOMPtr<nsIComponentRegistrar> registrar;
  if (NS_FAILED(NS_GetComponentRegistrar(getter_AddRefs(registrar)))) return false;
  PRBool registered = PR_FALSE;
  if (NS_FAILED(registrar->IsContractIDRegistered(aContractID, &registered))) return false;
  return registered;
}

class ModulesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("ORVEX_TEST_WITHOUT");
    NS_ShutdownORVEX(nullptr);
  }
};

TEST_F(ModulesTest, TheLinkedModulesAreListed) {
  std::set<std::string> names;
  for (const nsModuleLink* link = orvex::FirstLinkedModule(); link; link = link->next) {
    EXPECT_TRUE(names.insert(link->module->name).second) << link->module->name << " twice";
  }
  std::set<std::string> expected = {"nsCoreModule"};
  if (kModulesLinked) {
    expected.insert({"nsFilesModule", "nsNetModule", "nsSocketTransportModule"});
  }
  EXPECT_EQ(names, expected);
}

TEST_F(ModulesTest, ContractsOfLinkedModulesOnly) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  for (const ContractCase& c : kContracts) {
    const bool linked = c.inCore || kModulesLinked;
    EXPECT_EQ(IsRegistered(c.contractID), linked) << c.contractID;
    EXPECT_EQ(Ask(c), linked ? NS_OK : NS_ERROR_FACTORY_NOT_REGISTERED) << c.contractID;
  }
}

TEST_F(ModulesTest, TestSwitchWithholdsNamedContracts) {
  // Blanks around an entry do not count; a name that is only a prefix
  // withholds nothing.
  setenv("ORVEX_TEST_WITHOUT",
         " " NS_LOCAL_FILE_CONTRACTID " ,@orvex/network," NS_TIMER_CONTRACTID, 1);
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  for (const ContractCase& c : kContracts) {
    const bool withheld = std::string(c.contractID) == NS_LOCAL_FILE_CONTRACTID ||
                          std::string(c.contractID) == NS_TIMER_CONTRACTID;
    const bool present = (c.inCore || kModulesLinked) && !withheld;
    EXPECT_EQ(IsRegistered(c.contractID), present) << c.contractID;
    EXPECT_EQ(Ask(c), present ? NS_OK : NS_ERROR_FACTORY_NOT_REGISTERED) << c.contractID;
  }

  // Without the switch, AutoRegister brings the withheld ones back.
  unsetenv("ORVEX_TEST_WITHOUT");
  nsCOMPtr<nsIComponentRegistrar> registrar;
  ASSERT_EQ(NS_GetComponentRegistrar(getter_AddRefs(registrar)), NS_OK);
  ASSERT_EQ(registrar->AutoRegister(nullptr), NS_OK);
  EXPECT_TRUE(IsRegistered(NS_TIMER_CONTRACTID));
  EXPECT_EQ(IsRegistered(NS_LOCAL_FILE_CONTRACTID), kModulesLinked);
}

}  // namespace
