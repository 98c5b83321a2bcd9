// Start and stop of the runtime, the managers, and misuse of both.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "nsCOMPtr.h"
#include "nsComponentManagerUtils.h"
#include "nsDirectoryServiceDefs.h"
#include "nsIComponentManager.h"
#include "nsIComponentRegistrar.h"
#include "nsIFactory.h"
#include "nsILocalFile.h"
#include "nsIProperties.h"
#include "nsIServiceManager.h"
#include "nsITimer.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"
#include "nsThreadUtils.h"

namespace {

// The runtime is started and stopped many times in one process, and the tests check what its
// managers answer before, during and after a run. Test classes get in through testFactory and the
// registrar, and are then fetched as shared services or new instances. gLiveCounters shows how
// many testCounter objects exist, so it tells sharing from creation and shows whether a stop let
// go of its services. The InitTest fixture stops the runtime after a test, since a start while it
// is already running is refused.
#define TEST_ICOUNTER_IID \
  { 0x5d1e7a30, 0x0c4b, 0x4a3e, { 0x9f, 0x11, 0x2b, 0x6c, 0x70, 0x81, 0x92, 0xa3 } }
#define TEST_COUNTER_CID \
  { 0x5d1e7a30, 0x0c4b, 0x4a3e, { 0x9f, 0x11, 0x2b, 0x6c, 0x70, 0x81, 0x92, 0xa4 } }
#define TEST_COUNTER_CONTRACTID "@orvex/test/counter;1"
#define TEST_SELFISH_CID \
  { 0x5d1e7a30, 0x0c4b, 0x4a3e, { 0x9f, 0x11, 0x2b, 0x6c, 0x70, 0x81, 0x92, 0xa5 } }
#define TEST_SELFISH_CONTRACTID "@orvex/test/selfish;1"

class testICounter : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(TEST_ICOUNTER_IID)
  NS_IMETHOD_(int) Next() = 0;
};

std::atomic<int> gLiveCounters{0};
// Raised by testCounter's destructor when its lookup is turned away, so a test can see from
// outside in what state the runtime was when it released the service.
std::atomic<int> gLookupsFailedInDestructor{0};

class testCounter final : public testICounter {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS
  testCounter() { ++gLiveCounters; }
  // Counts from 1 separately in each object, so two pointers to one service give 1 and 2 while a
  // new instance gives 1 again.
  NS_IMETHOD_(int) Next() override { return ++mValue; }

 private:
  ~testCounter() override {
    // A service going away at the stop finds the runtime closed.
    nsresult rv = NS_OK;
    nsCOMPtr<nsIProperties> dirs = do_GetService(NS_DIRECTORY_SERVICE_CONTRACTID, &rv);
    // Counts only the closed-runtime status; a lookup that failed for another reason would leave
    // the number too low and fail the test.
    if (!dirs && rv == NS_ERROR_NOT_INITIALIZED) ++gLookupsFailedInDestructor;
    --gLiveCounters;
  }
  int mValue = 0;
};

NS_IMPL_THREADSAFE_ISUPPORTS1(testCounter, testICounter)

// A service whose construction asks for itself.
class testSelfish final : public testICounter {
 public:
  NS_DECL_ISUPPORTS
  testSelfish() {
    // The service manager is still waiting for this constructor to return, so it has no finished
    // object to give out. The status is kept because a constructor cannot return one.
    nsCOMPtr<testICounter> self = do_GetService(TEST_SELFISH_CONTRACTID, &mInnerResult);
  }
  // Carries the status of the inner lookup out through the int, and the test casts it back to
  // nsresult.
  NS_IMETHOD_(int) Next() override { return static_cast<int>(mInnerResult); }

 private:
  ~testSelfish() override = default;
  // This initializer runs before the constructor body, so it does not overwrite the status stored
  // there.
  nsresult mInnerResult = NS_OK;
};

NS_IMPL_ISUPPORTS1(testSelfish, testICounter)

template <class T>
class testFactory final : public nsIFactory {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS
  NS_IMETHOD CreateInstance(nsISupports* aOuter, REFNSIID aIID, void** aResult) override {
    *aResult = nullptr;
    // The result was already set to null, so a refused caller is not left with an old pointer.
    if (aOuter) return NS_ERROR_NO_AGGREGATION;
    // The cast fixes the route to nsISupports and requires T to derive from testICounter. The
    // smart pointer holds the object during the query: on success the caller's reference keeps it
    // alive afterwards, and on failure the object is destroyed on return.
    nsCOMPtr<nsISupports> object = static_cast<testICounter*>(new T());
    return object->QueryInterface(aIID, aResult);
  }
  NS_IMETHOD LockFactory(PRBool) override { return NS_OK; }

 private:
  ~testFactory() override = default;
};

template <class T>
NS_IMETHODIMP_(nsrefcnt) testFactory<T>::AddRef() { return ++mRefCnt; }
template <class T>
NS_IMETHODIMP_(nsrefcnt) testFactory<T>::Release() {
  nsrefcnt count = --mRefCnt;
  if (count == 0) {
    // Keeps the count above zero during destruction, so a reference taken and dropped in there
    // goes 1, 2, 1 and does not delete the object again.
    mRefCnt = 1;
    delete this;
  }
  // Returns the local copy because mRefCnt no longer exists after the delete.
  return count;
}
template <class T>
NS_IMETHODIMP testFactory<T>::QueryInterface(REFNSIID aIID, void** aResult) {
  return NS_QueryInterfaceByTable<testFactory<T>, nsIFactory>(this, aIID, aResult);
}

const nsCID kCounterCID = TEST_COUNTER_CID;
const nsCID kSelfishCID = TEST_SELFISH_CID;

// Needs a running runtime; otherwise the status from NS_GetComponentRegistrar goes straight back
// to the caller.
nsresult RegisterCounter() {
  nsCOMPtr<nsIComponentRegistrar> registrar;
  nsresult rv = NS_GetComponentRegistrar(getter_AddRefs(registrar));
  if (NS_FAILED(rv)) return rv;
  // This reference ends with the function, so the registry has to hold its own for later lookups
  // to work.
  nsCOMPtr<nsIFactory> factory = new testFactory<testCounter>();
  return registrar->RegisterFactory(kCounterCID, "test counter", TEST_COUNTER_CONTRACTID, factory);
}

class InitTest : public ::testing::Test {
 protected:
  // The status of the stop is ignored because many tests have already stopped the runtime, and a
  // second stop returns NS_ERROR_NOT_INITIALIZED. The test's own pointers are gone by now, so a
  // counter still alive is being held elsewhere.
  void TearDown() override {
    // Leave the runtime stopped for the next test, whatever happened.
    NS_ShutdownORVEX(nullptr);
    EXPECT_EQ(gLiveCounters.load(), 0) << "a service survived the stop";
  }
};

TEST_F(InitTest, StartHandsOutTheServiceManager) {
  nsCOMPtr<nsIServiceManager> manager;
  ASSERT_EQ(NS_InitORVEX2(getter_AddRefs(manager), nullptr, nullptr), NS_OK);
  ASSERT_TRUE(manager);
  // One object answers as service manager, registrar and component manager, so the other two are
  // reached through QueryInterface.
  nsCOMPtr<nsIComponentRegistrar> registrar = do_QueryInterface(manager);
  ASSERT_TRUE(registrar);
  EXPECT_EQ(registrar->AutoRegister(nullptr), NS_OK);
  nsCOMPtr<nsIComponentManager> components = do_QueryInterface(manager);
  ASSERT_TRUE(components);

  nsCOMPtr<nsIProperties> dirs;
  EXPECT_EQ(manager->GetServiceByContractID(NS_DIRECTORY_SERVICE_CONTRACTID,
                                            NS_GET_IID(nsIProperties), getter_AddRefs(dirs)),
            NS_OK);
  EXPECT_TRUE(dirs);
  manager = nullptr;
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
}

TEST_F(InitTest, StartWithoutAPlaceForTheManagerWorks) {
  EXPECT_EQ(NS_InitORVEX2_P(nullptr, nullptr, nullptr), NS_OK);
  nsCOMPtr<nsITimer> timer = do_CreateInstance(NS_TIMER_CONTRACTID);
  EXPECT_TRUE(timer);
  timer = nullptr;
  EXPECT_EQ(NS_ShutdownORVEX_P(nullptr), NS_OK);
}

TEST_F(InitTest, MisuseGivesStatusCodes) {
  // Holds only because the fixture stops the runtime after each earlier test.
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_ERROR_NOT_INITIALIZED) << "stop without a start";

  nsresult rv = NS_OK;
  nsCOMPtr<nsIProperties> before = do_GetService(NS_DIRECTORY_SERVICE_CONTRACTID, &rv);
  EXPECT_FALSE(before);
  EXPECT_EQ(rv, NS_ERROR_NOT_INITIALIZED) << "service before the start";

  nsCOMPtr<nsIServiceManager> manager;
  ASSERT_EQ(NS_InitORVEX2(getter_AddRefs(manager), nullptr, nullptr), NS_OK);
  nsCOMPtr<nsIServiceManager> second;
  EXPECT_EQ(NS_InitORVEX2(getter_AddRefs(second), nullptr, nullptr), NS_ERROR_ALREADY_INITIALIZED);
  EXPECT_FALSE(second);
  // The manager is used again below, so the stop must leave the caller's reference alone.
  EXPECT_EQ(NS_ShutdownORVEX(manager), NS_OK);
  EXPECT_EQ(NS_ShutdownORVEX(manager), NS_ERROR_NOT_INITIALIZED) << "second stop";

  // Everything a caller may still hold refuses to work.
  nsCOMPtr<nsIProperties> after = do_GetService(NS_DIRECTORY_SERVICE_CONTRACTID, &rv);
  EXPECT_FALSE(after);
  EXPECT_EQ(rv, NS_ERROR_NOT_INITIALIZED);
  nsCOMPtr<nsITimer> timer = do_CreateInstance(NS_TIMER_CONTRACTID, &rv);
  EXPECT_FALSE(timer);
  EXPECT_EQ(rv, NS_ERROR_NOT_INITIALIZED);
  void* raw = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(manager->GetServiceByContractID(NS_DIRECTORY_SERVICE_CONTRACTID,
                                            NS_GET_IID(nsIProperties), &raw),
            NS_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(raw, nullptr);
  // A closed manager still answers QueryInterface; it is the work asked of its interfaces that
  // gets refused.
  nsCOMPtr<nsIComponentRegistrar> registrar = do_QueryInterface(manager);
  ASSERT_TRUE(registrar);
  EXPECT_EQ(registrar->AutoRegister(nullptr), NS_ERROR_NOT_INITIALIZED);
  nsCOMPtr<nsIServiceManager> none;
  EXPECT_EQ(NS_GetServiceManager(getter_AddRefs(none)), NS_ERROR_NOT_INITIALIZED);
}

TEST_F(InitTest, AManagerFromAnEarlierRunStaysClosedAfterARestart) {
  nsCOMPtr<nsIServiceManager> first;
  ASSERT_EQ(NS_InitORVEX2(getter_AddRefs(first), nullptr, nullptr), NS_OK);
  ASSERT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
  nsCOMPtr<nsIServiceManager> second;
  ASSERT_EQ(NS_InitORVEX2(getter_AddRefs(second), nullptr, nullptr), NS_OK);

  nsCOMPtr<nsIProperties> dirs;
  // The runtime is running again at this point, so the refusal must come from the state of this
  // particular manager and not from a check on whether some run is active.
  EXPECT_EQ(first->GetServiceByContractID(NS_DIRECTORY_SERVICE_CONTRACTID,
                                          NS_GET_IID(nsIProperties), getter_AddRefs(dirs)),
            NS_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(second->GetServiceByContractID(NS_DIRECTORY_SERVICE_CONTRACTID,
                                           NS_GET_IID(nsIProperties), getter_AddRefs(dirs)),
            NS_OK);
}

TEST_F(InitTest, ServicesAreSharedAndInstancesAreNew) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  ASSERT_EQ(RegisterCounter(), NS_OK);

  nsCOMPtr<testICounter> s1 = do_GetService(TEST_COUNTER_CONTRACTID);
  // Looking up by class id must find the object already made through the contract id, not build a
  // second one.
  nsCOMPtr<testICounter> s2 = do_GetService(kCounterCID);
  ASSERT_TRUE(s1);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1->Next(), 1);
  EXPECT_EQ(s2->Next(), 2);

  nsCOMPtr<testICounter> i1 = do_CreateInstance(TEST_COUNTER_CONTRACTID);
  nsCOMPtr<testICounter> i2 = do_CreateInstance(kCounterCID);
  ASSERT_TRUE(i1);
  ASSERT_TRUE(i2);
  EXPECT_NE(i1.get(), i2.get());
  EXPECT_NE(i1.get(), s1.get());
  EXPECT_EQ(i1->Next(), 1);
  // One shared service plus two separate instances.
  EXPECT_EQ(gLiveCounters.load(), 3);

  nsCOMPtr<nsIServiceManager> manager;
  ASSERT_EQ(NS_GetServiceManager(getter_AddRefs(manager)), NS_OK);
  PRBool made = PR_FALSE;
  EXPECT_EQ(manager->IsServiceInstantiatedByContractID(TEST_COUNTER_CONTRACTID,
                                                       NS_GET_IID(testICounter), &made),
            NS_OK);
  EXPECT_TRUE(made);
}

TEST_F(InitTest, StopReleasesServicesThatFindTheRuntimeClosed) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  ASSERT_EQ(RegisterCounter(), NS_OK);
  {
    // The inner block drops the test's own reference, so the object counted after it is kept alive
    // by the runtime alone.
    nsCOMPtr<testICounter> service = do_GetService(TEST_COUNTER_CONTRACTID);
    ASSERT_TRUE(service);
  }
  EXPECT_EQ(gLiveCounters.load(), 1) << "the runtime keeps its services";
  // Counters destroyed in earlier tests may have raised this, so it is zeroed just before the stop
  // being measured.
  gLookupsFailedInDestructor = 0;
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
  EXPECT_EQ(gLiveCounters.load(), 0);
  EXPECT_EQ(gLookupsFailedInDestructor.load(), 1);
}

TEST_F(InitTest, UnknownContractsAndAggregationAreRefused) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  struct Case {
    const char* contract;
    nsresult expected;
  };
  // An empty name is a valid question about a class nobody registered, while a null name is a bad
  // argument, so the two give different codes.
  static const Case kCases[] = {
      {"@orvex/no-such-thing;1", NS_ERROR_FACTORY_NOT_REGISTERED},
      {"", NS_ERROR_FACTORY_NOT_REGISTERED},
      {nullptr, NS_ERROR_INVALID_ARG},
  };
  for (const Case& c : kCases) {
    nsresult rv = NS_OK;
    nsCOMPtr<nsITimer> service = do_GetService(c.contract, &rv);
    EXPECT_FALSE(service);
    EXPECT_EQ(rv, c.expected) << (c.contract ? c.contract : "(null)");
    nsCOMPtr<nsITimer> instance = do_CreateInstance(c.contract, &rv);
    EXPECT_FALSE(instance);
    EXPECT_EQ(rv, c.expected) << (c.contract ? c.contract : "(null)");
  }

  nsCOMPtr<nsIComponentManager> components;
  ASSERT_EQ(NS_GetComponentManager(getter_AddRefs(components)), NS_OK);
  nsCOMPtr<nsITimer> timer;
  // A real object serves as the outer one, so the refusal below is about aggregation and not about
  // a bad pointer.
  nsCOMPtr<nsISupports> outer = do_CreateInstance(NS_TIMER_CONTRACTID);
  EXPECT_EQ(components->CreateInstanceByContractID(NS_TIMER_CONTRACTID, outer,
                                                   NS_GET_IID(nsITimer), getter_AddRefs(timer)),
            NS_ERROR_NO_AGGREGATION);
  EXPECT_FALSE(timer);
  // A known class asked for an interface it lacks.
  nsresult rv = NS_OK;
  // The contract is known, so the failure comes from the interface query and gives NS_NOINTERFACE,
  // not NS_ERROR_FACTORY_NOT_REGISTERED.
  nsCOMPtr<nsIServiceManager> wrong = do_CreateInstance(NS_TIMER_CONTRACTID, &rv);
  EXPECT_FALSE(wrong);
  EXPECT_EQ(rv, NS_NOINTERFACE);
}

TEST_F(InitTest, RegistrarAddsAndRemovesClasses) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsCOMPtr<nsIComponentRegistrar> registrar;
  ASSERT_EQ(NS_GetComponentRegistrar(getter_AddRefs(registrar)), NS_OK);
  nsCOMPtr<nsIFactory> factory = new testFactory<testCounter>();

  EXPECT_EQ(registrar->RegisterFactory(kCounterCID, "c", TEST_COUNTER_CONTRACTID, nullptr),
            NS_ERROR_INVALID_ARG);
  EXPECT_EQ(registrar->RegisterFactory(kCounterCID, "c", TEST_COUNTER_CONTRACTID, factory), NS_OK);
  // Repeating a registration is an error even with the same factory; it is not quietly accepted.
  EXPECT_EQ(registrar->RegisterFactory(kCounterCID, "c", TEST_COUNTER_CONTRACTID, factory),
            NS_ERROR_FACTORY_EXISTS);
  PRBool known = PR_FALSE;
  EXPECT_EQ(registrar->IsContractIDRegistered(TEST_COUNTER_CONTRACTID, &known), NS_OK);
  EXPECT_TRUE(known);
  nsCID cid;
  EXPECT_EQ(registrar->ContractIDToCID(TEST_COUNTER_CONTRACTID, &cid), NS_OK);
  EXPECT_TRUE(cid.Equals(kCounterCID));

  // Removal must name the factory that was registered. Null does not match it, so the class stays
  // in place for the next call to remove.
  EXPECT_EQ(registrar->UnregisterFactory(kCounterCID, nullptr), NS_ERROR_FACTORY_NOT_REGISTERED);
  EXPECT_EQ(registrar->UnregisterFactory(kCounterCID, factory), NS_OK);
  // Removing the class also removes its contract id, so the name does not go on pointing to a
  // class that is gone.
  EXPECT_EQ(registrar->IsContractIDRegistered(TEST_COUNTER_CONTRACTID, &known), NS_OK);
  EXPECT_FALSE(known);
  EXPECT_EQ(registrar->IsCIDRegistered(kCounterCID, &known), NS_OK);
  EXPECT_FALSE(known);

  // The built-in classes come back with AutoRegister.
  EXPECT_EQ(registrar->IsContractIDRegistered(NS_TIMER_CONTRACTID, &known), NS_OK);
  EXPECT_TRUE(known);
  EXPECT_EQ(registrar->AutoRegister(nullptr), NS_OK);
}

TEST_F(InitTest, AServiceThatAsksForItselfWhileBeingMadeGetsAFailure) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsCOMPtr<nsIComponentRegistrar> registrar;
  ASSERT_EQ(NS_GetComponentRegistrar(getter_AddRefs(registrar)), NS_OK);
  nsCOMPtr<nsIFactory> factory = new testFactory<testSelfish>();
  ASSERT_EQ(registrar->RegisterFactory(kSelfishCID, "s", TEST_SELFISH_CONTRACTID, factory), NS_OK);
  nsCOMPtr<testICounter> service = do_GetService(TEST_SELFISH_CONTRACTID);
  // The failed inner lookup does not spoil the outer one: construction finishes and the service is
  // handed out.
  ASSERT_TRUE(service);
  EXPECT_EQ(static_cast<nsresult>(service->Next()), NS_ERROR_NOT_AVAILABLE);
}

TEST_F(InitTest, ConcurrentLookupsShareOneService) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  ASSERT_EQ(RegisterCounter(), NS_OK);
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector does not reallocate and each thread writes only
  // its own slot.
  std::vector<testICounter*> seen(4, nullptr);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while the threads are running.
    threads.emplace_back([t, &seen]() {
      nsCOMPtr<testICounter> service = do_GetService(TEST_COUNTER_CONTRACTID);
      // Keeps the bare address after the thread's reference is gone. It is only compared later,
      // and the service itself stays alive in the runtime.
      seen[t] = service;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(gLiveCounters.load(), 1);
}

TEST_F(InitTest, StopRunsPendingEvents) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  bool ran = false;
  nsCOMPtr<nsIRunnable> event = NS_NewRunnableFunction([&ran]() { ran = true; });
  ASSERT_EQ(NS_DispatchToMainThread(event), NS_OK);
  // Drops the test's reference, so the pending event has to be kept alive by the queue until the
  // stop runs it.
  event = nullptr;
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
  EXPECT_TRUE(ran);
  nsCOMPtr<nsIRunnable> late = NS_NewRunnableFunction([]() {});
  EXPECT_EQ(NS_DispatchToMainThread(late), NS_ERROR_NOT_INITIALIZED);
}

TEST_F(InitTest, AutoRegisterAcceptsOnlyNullOrADirectory) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  nsCOMPtr<nsIComponentRegistrar> registrar;
  ASSERT_EQ(NS_GetComponentRegistrar(getter_AddRefs(registrar)), NS_OK);
  struct Case {
    const char* path;
    nsresult expected;
  };
  // "/proc/self/exe" leads to an existing file that is not a directory, and it gets the same code
  // as a path that does not exist.
  static const Case kCases[] = {
      {"/", NS_OK},
      {"/no/such/directory", NS_ERROR_FILE_NOT_FOUND},
      {"/proc/self/exe", NS_ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    nsCOMPtr<nsILocalFile> dir;
    ASSERT_EQ(NS_NewNativeLocalFile(nsDependentCString(c.path), PR_TRUE, getter_AddRefs(dir)), NS_OK);
    EXPECT_EQ(registrar->AutoRegister(dir), c.expected) << c.path;
  }
}

TEST_F(InitTest, MainThreadIsTheStartingThreadWhileRunning) {
  nsCOMPtr<nsIThread> main;
  EXPECT_EQ(NS_GetMainThread(getter_AddRefs(main)), NS_ERROR_NOT_INITIALIZED);
  // Before a start no thread counts as the main one, not even the thread that will shortly start
  // the runtime.
  EXPECT_FALSE(NS_IsMainThread());
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  ASSERT_EQ(NS_GetMainThread(getter_AddRefs(main)), NS_OK);
  EXPECT_TRUE(NS_IsMainThread());
  // Starts as true so that the false seen below can only have come from the other thread. The
  // immediate join makes sure the write is done before the read.
  bool otherIsMain = true;
  std::thread([&otherIsMain]() { otherIsMain = NS_IsMainThread(); }).join();
  EXPECT_FALSE(otherIsMain);
}

}  // namespace
