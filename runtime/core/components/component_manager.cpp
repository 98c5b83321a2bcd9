// The registry of component classes and services, and the one object
// that serves it as service manager, component manager and registrar.
//
// Thread-safety: everything below is guarded by Registry::lock, which is
// never held while component code runs (constructors, factories,
// destructors), since that code may call back into the registry.

#include "component_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "module_list.h"
#include "nsMutex.h"
#include "nsAutoPtr.h"
#include "nsCOMPtr.h"
#include "nsComponentManagerUtils.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsIDirectoryService.h"
#include "nsIFactory.h"
#include "nsIFile.h"
#include "nsIServiceManager.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"

namespace {

// A factory over a module component's constructor function.
class nsGenericFactory final : public nsIFactory {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS
  explicit nsGenericFactory(NSConstructorProcPtr aConstructor) : mConstructor(aConstructor) {}
  NS_IMETHOD CreateInstance(nsISupports* aOuter, REFNSIID aIID, void** aResult) override {
    // The constructor receives the outer object unchanged, so it is the constructor that accepts
    // or refuses aggregation on this path.
    return mConstructor(aOuter, aIID, aResult);
  }
  // Locking has nothing to hold: the factory keeps just a function pointer.
  NS_IMETHOD LockFactory(PRBool) override { return NS_OK; }

 private:
  // Private, so that the object goes away through Release and cannot be deleted directly or placed
  // on the stack.
  ~nsGenericFactory() override = default;
  NSConstructorProcPtr mConstructor;
};

NS_IMPL_THREADSAFE_ISUPPORTS1(nsGenericFactory, nsIFactory)

struct ClassEntry {
  // A class is made by a constructor function or by a factory object, depending on whether a
  // linked module or RegisterFactory added it. The cid is unique in the list, since both ways look
  // for it first.
  nsCID cid;
  std::string className;
  NSConstructorProcPtr constructor = nullptr;  // classes of linked modules
  nsCOMPtr<nsIFactory> factory;                // registered at run time
};

struct ServiceEntry {
  nsCID cid;
  nsCOMPtr<nsISupports> service;
};

struct PendingService {
  // Marks one construction under way on one thread. The same cid may appear more than once with
  // different makers, because threads do not wait for each other.
  nsCID cid;
  std::thread::id maker;
};

// StartComponentManager leads from Stopped to Running, BeginComponentManagerShutdown to Stopping,
// and FinishComponentManagerShutdown back to Stopped. Requests are served in Running alone, so
// destructors that run while Stopping are refused new services.
enum class State { Stopped, Running, Stopping };

class nsComponentManagerImpl;

struct Registry {
  orvex::Mutex lock;
  State state GUARDED_BY(lock) = State::Stopped;
  // Counts the starts, so that managers handed out by an earlier run stay
  // refused after a restart.
  PRUint32 generation GUARDED_BY(lock) = 0;
  std::vector<ClassEntry> classes GUARDED_BY(lock);
  // Several contract identifiers may lead to one class. They map to the cid and not to an entry,
  // since entries move when the vector grows.
  std::unordered_map<std::string, nsCID> contracts GUARDED_BY(lock);
  std::vector<ServiceEntry> services GUARDED_BY(lock);  // in creation order
  std::vector<PendingService> pending GUARDED_BY(lock);
  nsCOMPtr<nsIFile> binDirectory GUARDED_BY(lock);
  nsCOMPtr<nsIDirectoryServiceProvider> provider GUARDED_BY(lock);
  // The registry's own reference keeps the manager alive between calls; a manager still held by a
  // caller after shutdown survives but is refused by its generation or by the state.
  nsRefPtr<nsComponentManagerImpl> manager GUARDED_BY(lock);
};

// Never destroyed: it must outlive every static object that may hold a
// component, and a stopped runtime owns nothing through it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Generation 0 comes from the free functions and accepts whichever run is current. A manager made
// in run 1 is refused once run 2 has started, although the state is Running again.
bool IsLiveLocked(const Registry& r, PRUint32 generation) REQUIRES(r.lock) {
  return r.state == State::Running && (generation == 0 || generation == r.generation);
}

// The result points into the vector, so it is good only while the lock is held and no class is
// added or removed.
ClassEntry* FindClassLocked(Registry& r, const nsCID& cid) REQUIRES(r.lock) {
  for (ClassEntry& e : r.classes) {
    if (e.cid.Equals(cid)) return &e;
  }
  return nullptr;
}

bool FindContractLocked(Registry& r, const char* contractID, nsCID* cid) REQUIRES(r.lock) {
  // The key is turned into a std::string, so contractID must not be null; ContractToCID checks
  // that beforehand.
  auto it = r.contracts.find(contractID);
  if (it == r.contracts.end()) return false;
  *cid = it->second;
  return true;
}

// Adds the classes of the linked modules that are missing; a contract
// identifier that another class took over keeps that class. What the test
// switch withholds is left out.
void RegisterLinkedModulesLocked(Registry& r) REQUIRES(r.lock) {
  for (const nsModuleLink* link = orvex::FirstLinkedModule(); link; link = link->next) {
    const nsModuleInfo& module = *link->module;
    for (size_t i = 0; i < module.componentCount; ++i) {
      const nsModuleComponentInfo& c = module.components[i];
      if (orvex::IsContractWithheld(c.contractID)) continue;
      // A module may list one class under several contracts. The class is entered once, while each
      // of its contracts still gets the chance to be mapped below.
      if (!FindClassLocked(r, c.cid)) {
        ClassEntry e;
        e.cid = c.cid;
        e.className = c.className ? c.className : "";
        e.constructor = c.constructor;
        r.classes.push_back(std::move(e));
      }
      // Existing mappings stay, so repeated calls are harmless and a contract claimed through
      // RegisterFactory is not handed back to the linked class.
      if (c.contractID && r.contracts.find(c.contractID) == r.contracts.end()) {
        r.contracts.emplace(c.contractID, c.cid);
      }
    }
  }
}

// How to make an instance of a class, copied out of the registry so that
// the making runs without the lock.
struct Maker {
  NSConstructorProcPtr constructor = nullptr;
  // Holds its own reference, so the factory stays alive for the call even if another thread
  // unregisters it once the lock is released.
  nsCOMPtr<nsIFactory> factory;

  nsresult Make(nsISupports* aOuter, REFNSIID aIID, void** aResult) const {
    // The factory is preferred and the constructor is the fallback; with neither set, the class
    // counts as not registered.
    if (factory) return factory->CreateInstance(aOuter, aIID, aResult);
    if (constructor) return constructor(aOuter, aIID, aResult);
    return NS_ERROR_FACTORY_NOT_REGISTERED;
  }
};

nsresult FindMakerLocked(Registry& r, const nsCID& cid, Maker* maker) REQUIRES(r.lock) {
  ClassEntry* e = FindClassLocked(r, cid);
  if (!e) return NS_ERROR_FACTORY_NOT_REGISTERED;
  maker->constructor = e->constructor;
  maker->factory = e->factory;
  return NS_OK;
}

nsresult CreateInstanceByCID(PRUint32 generation, const nsCID& cid, nsISupports* outer,
                             REFNSIID iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  Maker maker;
  {
    // The block ends the lock before Make runs, because the constructor may call back into the
    // registry and would otherwise wait for a lock held by its own thread.
    Registry& r = TheRegistry();
    orvex::MutexLock guard(r.lock);
    if (!IsLiveLocked(r, generation)) return NS_ERROR_NOT_INITIALIZED;
    nsresult rv = FindMakerLocked(r, cid, &maker);
    if (NS_FAILED(rv)) return rv;
  }
  // Refused after the lookup, so an unknown class reports that it is not registered even when an
  // outer object was passed.
  if (outer) return NS_ERROR_NO_AGGREGATION;
  nsresult rv = maker.Make(nullptr, iid, result);
  // Guards the caller against a constructor that fails after writing to the result.
  if (NS_FAILED(rv)) *result = nullptr;
  return rv;
}

// The lock is dropped on return, so the class may be gone, or the runtime stopped, by the time the
// cid is used; the functions that take the cid check both again.
nsresult ContractToCID(PRUint32 generation, const char* contractID, nsCID* cid) {
  if (!contractID) return NS_ERROR_INVALID_ARG;
  Registry& r = TheRegistry();
  orvex::MutexLock guard(r.lock);
  if (!IsLiveLocked(r, generation)) return NS_ERROR_NOT_INITIALIZED;
  if (!FindContractLocked(r, contractID, cid)) return NS_ERROR_FACTORY_NOT_REGISTERED;
  return NS_OK;
}

// Finds the service or makes it without the lock, then takes the lock again to publish it. Threads
// do not wait for each other: if A and B both find nothing, both construct, the first to return to
// the lock stores its object, and the other drops its own and uses the stored one.
nsresult GetServiceByCID(PRUint32 generation, const nsCID& cid, REFNSIID iid, void** result) {
  if (!result) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  Registry& r = TheRegistry();
  nsCOMPtr<nsISupports> service;
  Maker maker;
  {
    orvex::MutexLock guard(r.lock);
    if (!IsLiveLocked(r, generation)) return NS_ERROR_NOT_INITIALIZED;
    for (const ServiceEntry& s : r.services) {
      if (s.cid.Equals(cid)) {
        service = s.service;
        break;
      }
    }
    if (!service) {
      const std::thread::id self = std::this_thread::get_id();
      for (const PendingService& p : r.pending) {
        // The service's own construction asks for it: a cycle.
        if (p.cid.Equals(cid) && p.maker == self) return NS_ERROR_NOT_AVAILABLE;
      }
      nsresult rv = FindMakerLocked(r, cid, &maker);
      if (NS_FAILED(rv)) return rv;
      // Recorded under the same lock as the search, before the constructor can run, so that a
      // nested request from this thread finds it.
      r.pending.push_back({cid, self});
    }
  }

  if (!service) {
    nsISupports* made = nullptr;
    // Made as nsISupports, whatever interface was asked for, since the stored object must serve
    // later callers that want other interfaces.
    nsresult rv = maker.Make(nullptr, NS_GET_IID(nsISupports), reinterpret_cast<void**>(&made));
    nsCOMPtr<nsISupports> fresh = dont_AddRef(NS_SUCCEEDED(rv) ? made : nullptr);
    // Declared outside the locked block, so a surplus object is released after the lock is gone;
    // its destructor may call the registry.
    nsCOMPtr<nsISupports> loser;
    {
      orvex::MutexLock guard(r.lock);
      const std::thread::id self = std::this_thread::get_id();
      // Removed before the result is examined. A record left behind by a failed construction would
      // make the next request from this thread look like a cycle.
      auto it = std::find_if(r.pending.begin(), r.pending.end(), [&](const PendingService& p) {
        return p.cid.Equals(cid) && p.maker == self;
      });
      if (it != r.pending.end()) r.pending.erase(it);
      if (NS_FAILED(rv)) return rv;
      if (!fresh) return NS_ERROR_FAILURE;
      if (!IsLiveLocked(r, generation)) {
        loser = std::move(fresh);  // the runtime stopped meanwhile
      } else {
        for (const ServiceEntry& s : r.services) {
          if (s.cid.Equals(cid)) service = s.service;
        }
        if (service) {
          loser = std::move(fresh);  // another thread made it first
        } else {
          // The local keeps one reference for the query below and the list takes over the other.
          // Appending at the end keeps the creation order that shutdown relies on.
          service = fresh;
          r.services.push_back({cid, std::move(fresh)});
        }
      }
    }
    // After a successful construction the service is still null only if the runtime was no longer
    // live, so this is the matching error.
    if (!service) return NS_ERROR_NOT_INITIALIZED;
  }
  // Gives the caller a reference of its own. If the interface is not supported the call fails, but
  // the service stays in the list for others.
  return service->QueryInterface(iid, result);
}

class nsComponentManagerImpl final : public nsIServiceManager,
                                     public nsIComponentManager,
                                     public nsIComponentRegistrar {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  explicit nsComponentManagerImpl(PRUint32 aGeneration) : mGeneration(aGeneration) {}

  // nsIServiceManager
  NS_IMETHOD GetService(REFNSCID aClass, REFNSIID aIID, void** aResult) override {
    return GetServiceByCID(mGeneration, aClass, aIID, aResult);
  }
  NS_IMETHOD GetServiceByContractID(const char* aContractID, REFNSIID aIID,
                                    void** aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = nullptr;
    nsCID cid;
    nsresult rv = ContractToCID(mGeneration, aContractID, &cid);
    if (NS_FAILED(rv)) return rv;
    return GetServiceByCID(mGeneration, cid, aIID, aResult);
  }
  NS_IMETHOD IsServiceInstantiated(REFNSCID aClass, REFNSIID aIID, PRBool* aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = PR_FALSE;
    // Copied out as a counted reference, so that QueryInterface, which is component code, runs
    // without the lock and on an object that cannot vanish.
    nsCOMPtr<nsISupports> service;
    {
      Registry& r = TheRegistry();
      orvex::MutexLock guard(r.lock);
      if (!IsLiveLocked(r, mGeneration)) return NS_ERROR_NOT_INITIALIZED;
      for (const ServiceEntry& s : r.services) {
        if (s.cid.Equals(aClass)) service = s.service;
      }
    }
    // A service not yet made is a plain "no" and not an error; asking does not create it.
    if (!service) return NS_OK;
    nsCOMPtr<nsISupports> asked;
    // The answer is also "no" when the service exists but lacks the interface. The reference
    // gained by asking is dropped on return.
    if (NS_SUCCEEDED(service->QueryInterface(aIID, getter_AddRefs(asked)))) *aResult = PR_TRUE;
    return NS_OK;
  }
  NS_IMETHOD IsServiceInstantiatedByContractID(const char* aContractID, REFNSIID aIID,
                                               PRBool* aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = PR_FALSE;
    nsCID cid;
    nsresult rv = ContractToCID(mGeneration, aContractID, &cid);
    // An unknown contract cannot have a service, so it answers PR_FALSE with success; other
    // errors, such as a stopped runtime, are passed on.
    if (rv == NS_ERROR_FACTORY_NOT_REGISTERED) return NS_OK;
    if (NS_FAILED(rv)) return rv;
    return IsServiceInstantiated(cid, aIID, aResult);
  }

  // nsIComponentManager
  NS_IMETHOD GetClassObject(REFNSCID aClass, REFNSIID aIID, void** aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = nullptr;
    Maker maker;
    {
      Registry& r = TheRegistry();
      orvex::MutexLock guard(r.lock);
      if (!IsLiveLocked(r, mGeneration)) return NS_ERROR_NOT_INITIALIZED;
      nsresult rv = FindMakerLocked(r, aClass, &maker);
      if (NS_FAILED(rv)) return rv;
    }
    // A factory registered at run time is returned as it is. For a linked class a new wrapper is
    // made on each call, so two calls give different factory objects.
    nsCOMPtr<nsIFactory> factory = maker.factory;
    if (!factory) {
      factory = new (std::nothrow) nsGenericFactory(maker.constructor);
      if (!factory) return NS_ERROR_OUT_OF_MEMORY;
    }
    return factory->QueryInterface(aIID, aResult);
  }
  NS_IMETHOD GetClassObjectByContractID(const char* aContractID, REFNSIID aIID,
                                        void** aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = nullptr;
    nsCID cid;
    nsresult rv = ContractToCID(mGeneration, aContractID, &cid);
    if (NS_FAILED(rv)) return rv;
    return GetClassObject(cid, aIID, aResult);
  }
  NS_IMETHOD CreateInstance(REFNSCID aClass, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult) override {
    return CreateInstanceByCID(mGeneration, aClass, aDelegate, aIID, aResult);
  }
  NS_IMETHOD CreateInstanceByContractID(const char* aContractID, nsISupports* aDelegate,
                                        REFNSIID aIID, void** aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = nullptr;
    nsCID cid;
    nsresult rv = ContractToCID(mGeneration, aContractID, &cid);
    if (NS_FAILED(rv)) return rv;
    return CreateInstanceByCID(mGeneration, cid, aDelegate, aIID, aResult);
  }

  // nsIComponentRegistrar
  NS_IMETHOD AutoRegister(nsIFile* aSpec) override {
    // The directory is checked but its contents are not read: whatever valid directory is given,
    // the linked modules are what gets registered. The check comes before the lock because aSpec
    // is component code.
    if (aSpec) {
      PRBool isDirectory = PR_FALSE;
      if (NS_FAILED(aSpec->IsDirectory(&isDirectory)) || !isDirectory) {
        return NS_ERROR_FILE_NOT_FOUND;
      }
    }
    Registry& r = TheRegistry();
    orvex::MutexLock guard(r.lock);
    if (!IsLiveLocked(r, mGeneration)) return NS_ERROR_NOT_INITIALIZED;
    RegisterLinkedModulesLocked(r);
    return NS_OK;
  }
  NS_IMETHOD RegisterFactory(REFNSCID aClass, const char* aClassName, const char* aContractID,
                             nsIFactory* aFactory) override {
    if (!aFactory) return NS_ERROR_INVALID_ARG;
    Registry& r = TheRegistry();
    orvex::MutexLock guard(r.lock);
    if (!IsLiveLocked(r, mGeneration)) return NS_ERROR_NOT_INITIALIZED;
    // A cid is not replaced: the present factory has to be unregistered first. Classes of linked
    // modules block a second registration in the same way.
    if (FindClassLocked(r, aClass)) return NS_ERROR_FACTORY_EXISTS;
    ClassEntry e;
    e.cid = aClass;
    e.className = aClassName ? aClassName : "";
    e.factory = aFactory;
    r.classes.push_back(std::move(e));
    // Unlike the class, a contract is taken over from its former owner. The former class can still
    // be reached by its cid.
    if (aContractID) r.contracts[aContractID] = aClass;
    return NS_OK;
  }
  NS_IMETHOD UnregisterFactory(REFNSCID aClass, nsIFactory* aFactory) override {
    nsCOMPtr<nsIFactory> dropped;
    Registry& r = TheRegistry();
    orvex::MutexLock guard(r.lock);
    if (!IsLiveLocked(r, mGeneration)) return NS_ERROR_NOT_INITIALIZED;
    // The caller must name the very factory that was registered. Classes of linked modules have no
    // factory here, so they cannot be removed this way.
    auto it = std::find_if(r.classes.begin(), r.classes.end(), [&](const ClassEntry& e) {
      return e.cid.Equals(aClass) && e.factory && e.factory.get() == aFactory;
    });
    if (it == r.classes.end()) return NS_ERROR_FACTORY_NOT_REGISTERED;
    dropped = std::move(it->factory);
    r.classes.erase(it);
    // Drops each contract that leads to the class, since one left behind would resolve to a cid
    // without an entry. Erasing returns the next position, which keeps the loop valid.
    for (auto c = r.contracts.begin(); c != r.contracts.end();) {
      c = c->second.Equals(aClass) ? r.contracts.erase(c) : std::next(c);
    }
    // The factory is released after the lock: declared before the guard.
    return NS_OK;
  }
  NS_IMETHOD IsCIDRegistered(REFNSCID aClass, PRBool* aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    Registry& r = TheRegistry();
    orvex::MutexLock guard(r.lock);
    *aResult = PR_FALSE;
    if (!IsLiveLocked(r, mGeneration)) return NS_ERROR_NOT_INITIALIZED;
    *aResult = FindClassLocked(r, aClass) ? PR_TRUE : PR_FALSE;
    return NS_OK;
  }
  NS_IMETHOD IsContractIDRegistered(const char* aContractID, PRBool* aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    *aResult = PR_FALSE;
    nsCID cid;
    nsresult rv = ContractToCID(mGeneration, aContractID, &cid);
    // Not registered is the answer to this question and not a failure, so the result stays
    // PR_FALSE and the call succeeds.
    if (rv == NS_ERROR_FACTORY_NOT_REGISTERED) return NS_OK;
    if (NS_FAILED(rv)) return rv;
    *aResult = PR_TRUE;
    return NS_OK;
  }
  NS_IMETHOD ContractIDToCID(const char* aContractID, nsCID* aResult) override {
    if (!aResult) return NS_ERROR_NULL_POINTER;
    return ContractToCID(mGeneration, aContractID, aResult);
  }

 private:
  ~nsComponentManagerImpl() override = default;
  // Fixed when the manager is made, so one kept from an earlier run cannot reach the registry of a
  // later one.
  const PRUint32 mGeneration;
};

NS_IMPL_THREADSAFE_ISUPPORTS3(nsComponentManagerImpl, nsIServiceManager, nsIComponentManager,
                              nsIComponentRegistrar)

// A counted reference to the running manager, or null.
already_AddRefed<nsComponentManagerImpl> RunningManager() {
  Registry& r = TheRegistry();
  orvex::MutexLock guard(r.lock);
  if (r.state != State::Running || !r.manager) return already_AddRefed<nsComponentManagerImpl>();
  nsComponentManagerImpl* m = r.manager;
  // Counted while the lock is held; otherwise a shutdown could release the last reference between
  // reading the pointer and using it.
  m->AddRef();
  return already_AddRefed<nsComponentManagerImpl>(m);
}

// The running manager as one of its interfaces (a counted reference).
template <class Interface>
nsresult HandOutManager(Interface** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  // The reference from RunningManager is passed on to the caller without another AddRef. The cast
  // picks the right base, which matters because the manager's three interfaces lie at different
  // addresses in the object.
  nsRefPtr<nsComponentManagerImpl> m = RunningManager();
  *aResult = nullptr;
  if (!m) return NS_ERROR_NOT_INITIALIZED;
  *aResult = static_cast<Interface*>(m.forget().take());
  return NS_OK;
}

}  // namespace

namespace orvex {

nsresult StartComponentManager(nsIFile* aBinDirectory, nsIDirectoryServiceProvider* aProvider,
                               nsIServiceManager** aResult) {
  if (aResult) *aResult = nullptr;
  // The application directory is kept as a copy, so that the caller's
  // later changes to its object do not move it.
  nsCOMPtr<nsIFile> binDirectory;
  if (aBinDirectory) {
    // Clone is component code and may fail, so it runs before the lock is taken and before the
    // registry is touched.
    nsresult rv = aBinDirectory->Clone(getter_AddRefs(binDirectory));
    if (NS_FAILED(rv)) return rv;
  }
  Registry& r = TheRegistry();
  orvex::MutexLock guard(r.lock);
  // Stopping is refused as well, so a new run cannot begin until FinishComponentManagerShutdown
  // has emptied the registry.
  if (r.state != State::Stopped) return NS_ERROR_ALREADY_INITIALIZED;
  ++r.generation;
  // After 4294967295 the counter wraps to 0 and is moved on to 1, so that no manager carries the
  // value that passes for any run.
  if (r.generation == 0) ++r.generation;  // 0 means "whichever is running"
  // Allocated before the registry's pointers and class list are changed, so running out of memory
  // leaves it stopped.
  nsRefPtr<nsComponentManagerImpl> manager =
      new (std::nothrow) nsComponentManagerImpl(r.generation);
  if (!manager) return NS_ERROR_OUT_OF_MEMORY;
  r.manager = manager;
  r.binDirectory = std::move(binDirectory);
  r.provider = aProvider;
  RegisterLinkedModulesLocked(r);
  r.state = State::Running;
  if (aResult) {
    // The caller gets a reference of its own beside the registry's.
    manager->AddRef();
    *aResult = manager;
  }
  return NS_OK;
}

nsresult BeginComponentManagerShutdown() {
  Registry& r = TheRegistry();
  std::vector<ServiceEntry> services;
  {
    orvex::MutexLock guard(r.lock);
    if (r.state != State::Running) return NS_ERROR_NOT_INITIALIZED;
    // State and list change under one lock: from here on lookups are refused, and a service still
    // under construction is dropped by GetServiceByCID instead of being added to a list already
    // taken.
    r.state = State::Stopping;
    services.swap(r.services);
  }
  // Newest first: a service may use older ones until it goes.
  while (!services.empty()) {
    // Taken out of the vector before the release, so the destructor runs with neither the lock
    // held nor the vector in the middle of a change.
    nsCOMPtr<nsISupports> service = std::move(services.back().service);
    services.pop_back();
    service = nullptr;
  }
  return NS_OK;
}

// The registry's contents are swapped or moved into locals declared before the locked block, so
// releasing them may safely run component code that asks the registry again. By then the state is
// Stopped and such requests are refused. The pending records are left alone, because each
// constructing thread removes its own.
void FinishComponentManagerShutdown() {
  Registry& r = TheRegistry();
  std::vector<ClassEntry> classes;
  std::vector<ServiceEntry> services;
  nsCOMPtr<nsIFile> binDirectory;
  nsCOMPtr<nsIDirectoryServiceProvider> provider;
  nsRefPtr<nsComponentManagerImpl> manager;
  {
    orvex::MutexLock guard(r.lock);
    classes.swap(r.classes);
    r.contracts.clear();
    services.swap(r.services);
    binDirectory = std::move(r.binDirectory);
    provider = std::move(r.provider);
    manager = std::move(r.manager);
    r.state = State::Stopped;
  }
  // All released here, outside the lock.
}

bool IsComponentManagerRunning() {
  Registry& r = TheRegistry();
  orvex::MutexLock guard(r.lock);
  return r.state == State::Running;
}

// The state is not checked, so the locations remain available while services are being destroyed,
// until FinishComponentManagerShutdown takes them. Either pointer may be null if that location is
// not wanted. Each object returned carries a reference for the caller, added under the lock; a
// location that was not given at startup comes back as null.
void GetStartupLocations(nsIFile** aBinDirectory, nsIDirectoryServiceProvider** aProvider) {
  Registry& r = TheRegistry();
  orvex::MutexLock guard(r.lock);
  if (aBinDirectory) {
    *aBinDirectory = r.binDirectory;
    if (*aBinDirectory) (*aBinDirectory)->AddRef();
  }
  if (aProvider) {
    *aProvider = r.provider;
    if (*aProvider) (*aProvider)->AddRef();
  }
}

}  // namespace orvex

nsresult CallGetService(const char* aContractID, REFNSIID aIID, void** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  nsCID cid;
  // Generation 0 ties the call to no particular run: it works whenever the runtime is running,
  // where a kept manager would be refused after a restart.
  nsresult rv = ContractToCID(0, aContractID, &cid);
  if (NS_FAILED(rv)) return rv;
  return GetServiceByCID(0, cid, aIID, aResult);
}

nsresult CallGetService(REFNSCID aClass, REFNSIID aIID, void** aResult) {
  return GetServiceByCID(0, aClass, aIID, aResult);
}

nsresult CallCreateInstance(const char* aContractID, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  nsCID cid;
  nsresult rv = ContractToCID(0, aContractID, &cid);
  if (NS_FAILED(rv)) return rv;
  return CreateInstanceByCID(0, cid, aDelegate, aIID, aResult);
}

nsresult CallCreateInstance(REFNSCID aClass, nsISupports* aDelegate, REFNSIID aIID,
                            void** aResult) {
  return CreateInstanceByCID(0, aClass, aDelegate, aIID, aResult);
}

// The parameter type selects the template instance, and with it the interface that the shared
// manager object is returned as.
nsresult NS_GetServiceManager(nsIServiceManager** aResult) { return HandOutManager(aResult); }

nsresult NS_GetComponentManager(nsIComponentManager** aResult) { return HandOutManager(aResult); }

nsresult NS_GetComponentRegistrar(nsIComponentRegistrar** aResult) { return HandOutManager(aResult); }
