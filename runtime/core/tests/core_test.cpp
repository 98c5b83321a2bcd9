// Identifiers, QueryInterface tables, reference counts and counted
// references.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "nsAutoPtr.h"
#include "nsCOMPtr.h"
#include "nsError.h"
#include "nsID.h"
#include "nsIFactory.h"
#include "nsISupports.h"

namespace {

// Small fake components are put through identifier parsing, QueryInterface, reference counting and
// the smart pointers, and the tests check both the status codes and who owns what. The fakes raise
// gLive when built and lower it when destroyed. The CoreTest fixture zeroes it before a test and
// expects zero afterwards, so a leaked reference or a double destruction fails the test. Fakes
// start with a count of zero and have private destructors, so they must be made with new and end
// through Release.
#define TEST_IALPHA_IID \
  { 0x11111111, 0x2222, 0x3333, { 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01 } }
#define TEST_IBETA_IID \
  { 0x11111111, 0x2222, 0x3333, { 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02 } }
#define TEST_IGAMMA_IID \
  { 0x11111111, 0x2222, 0x3333, { 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03 } }

class testIAlpha : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(TEST_IALPHA_IID)
  NS_IMETHOD_(int) Alpha() = 0;
};

// Derives from nsISupports on its own, not through testIAlpha, so an object with both interfaces
// contains two nsISupports sub-objects at different addresses.
class testIBeta : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(TEST_IBETA_IID)
  NS_IMETHOD_(int) Beta() = 0;
};

// Derived from testIAlpha: answering it must not need a second vtable.
class testIGamma : public testIAlpha {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(TEST_IGAMMA_IID)
  NS_IMETHOD_(int) Gamma() = 0;
};

// A plain int, not an atomic, so objects must be made and destroyed without a race. The threaded
// test keeps to this by holding one reference of its own until its threads are joined.
int gLive = 0;

// A testIBeta pointer to this object differs from its testIGamma pointer, yet AddRef, Release and
// QueryInterface called through either one reach the same overrides and the same mRefCnt.
class testObject final : public testIGamma, public testIBeta {
 public:
  NS_DECL_ISUPPORTS
  testObject() { ++gLive; }
  NS_IMETHOD_(int) Alpha() override { return 1; }
  NS_IMETHOD_(int) Beta() override { return 2; }
  NS_IMETHOD_(int) Gamma() override { return 3; }
  nsrefcnt Count() const { return mRefCnt; }

 private:
  // Being private, it makes stack objects and an outside delete fail to compile, which leaves
  // Release as the way to end the object.
  ~testObject() override { --gLive; }
};

NS_IMPL_ISUPPORTS3(testObject, testIGamma, testIAlpha, testIBeta)

class testShared final : public testIAlpha {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS
  testShared() { ++gLive; }
  NS_IMETHOD_(int) Alpha() override { return 7; }

 private:
  ~testShared() override { --gLive; }
};

NS_IMPL_THREADSAFE_ISUPPORTS1(testShared, testIAlpha)

// An object whose destructor takes and drops a reference to itself.
class testSelfReferencing final : public testIAlpha {
 public:
  NS_DECL_ISUPPORTS
  testSelfReferencing() { ++gLive; }
  NS_IMETHOD_(int) Alpha() override { return 0; }

 private:
  ~testSelfReferencing() override {
    // Runs when the count has already dropped to zero. The pointer adds a reference here and drops
    // it when the body ends, so unless Release first lifts the count above zero, it would go 0, 1,
    // 0 and start a second delete.
    nsCOMPtr<testIAlpha> self = this;
    // A second run of this destructor would take gLive to -1, which the test would notice.
    --gLive;
  }
};

NS_IMPL_ISUPPORTS1(testSelfReferencing, testIAlpha)

// A component whose Init succeeds or fails as the test asks.
bool gInitSucceeds = true;

class testInitialised final : public testIAlpha {
 public:
  NS_DECL_ISUPPORTS
  testInitialised() { ++gLive; }
  // Reads the switch at the time of the call, so a test sets gInitSucceeds before it asks the
  // generic constructor for an object.
  nsresult Init() { return gInitSucceeds ? NS_OK : NS_ERROR_FAILURE; }
  NS_IMETHOD_(int) Alpha() override { return 9; }

 private:
  ~testInitialised() override { --gLive; }
};

NS_IMPL_ISUPPORTS1(testInitialised, testIAlpha)
NS_GENERIC_FACTORY_CONSTRUCTOR(testObject)
NS_GENERIC_FACTORY_CONSTRUCTOR_INIT(testInitialised, Init)

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { gLive = 0; }
  // Runs after the test body has returned, so its local smart pointers have already let go of
  // their objects.
  void TearDown() override { EXPECT_EQ(gLive, 0) << "an object outlived its references"; }
};

TEST(ResultCodes, SuccessAndFailureFollowTheHighBit) {
  struct Case {
    nsresult code;
    PRUint32 value;
    bool failed;
  };
  // The last row is a non-zero code with a clear high bit: 0x00460001 counts as success, so
  // testing a result against zero is not the same as NS_FAILED.
  static const Case kCases[] = {
      {NS_OK, 0x00000000u, false},
      {NS_ERROR_FAILURE, 0x80004005u, true},
      {NS_ERROR_OUT_OF_MEMORY, 0x8007000Eu, true},
      {NS_ERROR_INVALID_ARG, 0x80070057u, true},
      {NS_ERROR_NOT_INITIALIZED, 0xC1F30001u, true},
      {NS_ERROR_ALREADY_INITIALIZED, 0xC1F30002u, true},
      {NS_ERROR_MALFORMED_URI, 0x804B000Au, true},
      {NS_NOINTERFACE, 0x80004002u, true},
      {static_cast<nsresult>(0x00460001u), 0x00460001u, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.code, c.value) << std::hex << c.value;
    EXPECT_EQ(NS_FAILED(c.code), c.failed) << std::hex << c.value;
    EXPECT_EQ(NS_SUCCEEDED(c.code), !c.failed) << std::hex << c.value;
    // The high bit is the sign bit of a PRInt32, so 0x80004005 turns negative while 0x00460001
    // stays positive.
    EXPECT_EQ(static_cast<PRInt32>(c.code) < 0, c.failed) << std::hex << c.value;
  }
}

TEST(Identifiers, ParseAndFormat) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The braces are optional but must come as a pair, and letter case does not matter. The refused
  // rows have an unclosed brace, one digit too few, a missing dash, a trailing character, a
  // non-hex letter and no text at all.
  static const Case kCases[] = {
      {"{e4f0e59c-b922-48b0-a7b6-1735c1f96fed}", true},
      {"e4f0e59c-b922-48b0-a7b6-1735c1f96fed", true},
      {"E4F0E59C-B922-48B0-A7B6-1735C1F96FED", true},
      {"{e4f0e59c-b922-48b0-a7b6-1735c1f96fed", false},
      {"e4f0e59c-b922-48b0-a7b6-1735c1f96fe", false},
      {"e4f0e59c-b922-48b0-a7b61735c1f96fed", false},
      {"e4f0e59c-b922-48b0-a7b6-1735c1f96fedX", false},
      {"g4f0e59c-b922-48b0-a7b6-1735c1f96fed", false},
      {"", false},
  };
  const nsID expected = {0xe4f0e59c, 0xb922, 0x48b0, {0xa7, 0xb6, 0x17, 0x35, 0xc1, 0xf9, 0x6f, 0xed}};
  for (const Case& c : kCases) {
    // Starts as all zeros so that the check after a failed Parse can tell whether it wrote a
    // partial result.
    nsID id = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(id.Parse(c.text), c.valid) << c.text;
    if (c.valid) {
      EXPECT_TRUE(id.Equals(expected)) << c.text;
    } else {
      EXPECT_TRUE(id.Equals(nsID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}})) << "changed by " << c.text;
    }
  }
  // The text form takes 38 characters with its braces, plus the terminator, and the buffer has to
  // hold both.
  char buffer[NSID_LENGTH];
  expected.ToProvidedString(buffer);
  EXPECT_STREQ(buffer, "{e4f0e59c-b922-48b0-a7b6-1735c1f96fed}");
  // Only the last byte differs, 0xee against 0xed, so a comparison that stopped early would
  // wrongly succeed.
  EXPECT_FALSE(expected.Equals(nsID{0xe4f0e59c, 0xb922, 0x48b0, {0xa7, 0xb6, 0x17, 0x35, 0xc1, 0xf9, 0x6f, 0xee}}));
}

TEST_F(CoreTest, QueryInterfaceAnswersListedInterfacesWithTheRightPointers) {
  nsCOMPtr<testIBeta> beta = new testObject();
  void* raw = nullptr;

  ASSERT_EQ(beta->QueryInterface(NS_GET_IID(testIAlpha), &raw), NS_OK);
  // A cast from void* adjusts nothing, so it is valid only if QueryInterface stored the address of
  // exactly this interface's sub-object. The wrong one would send the call through another vtable.
  testIAlpha* alpha = static_cast<testIAlpha*>(raw);
  EXPECT_EQ(alpha->Alpha(), 1);
  // Gives back the reference QueryInterface added. The object lives on through beta, so the later
  // comparison with alpha's address still refers to a live object.
  alpha->Release();

  ASSERT_EQ(beta->QueryInterface(NS_GET_IID(testIGamma), &raw), NS_OK);
  testIGamma* gamma = static_cast<testIGamma*>(raw);
  EXPECT_EQ(gamma->Gamma(), 3);
  EXPECT_EQ(static_cast<void*>(gamma), static_cast<void*>(alpha)) << "derived interface, same sub-object";
  gamma->Release();

  ASSERT_EQ(beta->QueryInterface(NS_GET_IID(testIBeta), &raw), NS_OK);
  EXPECT_EQ(static_cast<testIBeta*>(raw)->Beta(), 2);
  static_cast<testIBeta*>(raw)->Release();
}

TEST_F(CoreTest, QueryInterfaceForNsISupportsGivesOneIdentity) {
  nsCOMPtr<testIBeta> beta = new testObject();
  nsCOMPtr<testIAlpha> alpha = do_QueryInterface(beta);
  ASSERT_TRUE(alpha);
  // Asks through QueryInterface, because a plain conversion would give testIBeta's own nsISupports
  // base, which differs from the one under testIAlpha.
  nsCOMPtr<nsISupports> fromBeta = do_QueryInterface(beta);
  nsCOMPtr<nsISupports> fromAlpha = do_QueryInterface(alpha);
  ASSERT_TRUE(fromBeta);
  EXPECT_EQ(fromBeta.get(), fromAlpha.get());
}

TEST_F(CoreTest, QueryInterfaceRefusesUnknownInterfacesAndNullOutPointers) {
  nsCOMPtr<testIAlpha> shared = new testShared();
  // Starts non-null so that the null check below proves the failed call cleared it.
  void* raw = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(shared->QueryInterface(NS_GET_IID(testIBeta), &raw), NS_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(shared->QueryInterface(NS_GET_IID(testIAlpha), nullptr), NS_ERROR_NULL_POINTER);

  nsresult rv = NS_OK;
  nsCOMPtr<testIBeta> beta = do_QueryInterface(shared, &rv);
  EXPECT_FALSE(beta);
  EXPECT_EQ(rv, NS_NOINTERFACE);

  // A null source reports NS_ERROR_NULL_POINTER, which lets callers tell it from an object that
  // lacks the interface.
  nsCOMPtr<testIBeta> fromNull = do_QueryInterface(static_cast<nsISupports*>(nullptr), &rv);
  EXPECT_FALSE(fromNull);
  EXPECT_EQ(rv, NS_ERROR_NULL_POINTER);
}

TEST_F(CoreTest, CountsRiseAndFallAndTheLastReleaseDestroys) {
  testObject* object = new testObject();
  EXPECT_EQ(object->Count(), 0u);
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(object->AddRef(), 2u);
  // Releasing through one base and then the other must lower the same count, here from 2 to 1 and
  // then to 0.
  EXPECT_EQ(static_cast<testIBeta*>(object)->Release(), 1u);
  EXPECT_EQ(gLive, 1);
  EXPECT_EQ(static_cast<testIAlpha*>(object)->Release(), 0u);
  EXPECT_EQ(gLive, 0);
}

TEST_F(CoreTest, ThreadSafeCountSurvivesConcurrentUse) {
  nsCOMPtr<testIAlpha> shared = new testShared();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared]() {
      for (int i = 0; i < 20000; ++i) {
        // Each pass adds and drops one reference, 80000 pairs over the four threads. A lost update
        // would leave the count too low, destroying the object early, or too high, leaving gLive
        // at 1 after the last release.
        nsCOMPtr<testIAlpha> copy = shared;
        ASSERT_EQ(copy->Alpha(), 7);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(gLive, 1);
  shared = nullptr;
  EXPECT_EQ(gLive, 0);
}

TEST_F(CoreTest, COMPtrCopiesMovesAndOutParameters) {
  nsCOMPtr<testIAlpha> a = new testShared();
  nsCOMPtr<testIAlpha> b = a;
  EXPECT_EQ(a, b);
  nsCOMPtr<testIAlpha> c = std::move(b);
  EXPECT_FALSE(b);
  EXPECT_EQ(c, a);

  nsCOMPtr<testIAlpha> out;
  // Follows the out-parameter convention: the pointer handed back already carries a reference,
  // which getter_AddRefs adopts without adding another.
  auto fill = [&a](testIAlpha** result) {
    *result = a;
    (*result)->AddRef();
    return NS_OK;
  };
  EXPECT_EQ(fill(getter_AddRefs(out)), NS_OK);
  EXPECT_EQ(out, a);

  // getter_AddRefs on a full pointer drops the old reference first.
  nsCOMPtr<testIAlpha> other = new testShared();
  EXPECT_EQ(gLive, 2);
  EXPECT_EQ(fill(getter_AddRefs(other)), NS_OK);
  EXPECT_EQ(gLive, 1);

  testIAlpha* raw = nullptr;
  // Hands the reference over without dropping it, so the raw pointer now owns it and needs the
  // Release below.
  c.forget(&raw);
  EXPECT_FALSE(c);
  raw->Release();
}

TEST_F(CoreTest, COMPtrConvertsToABaseInterface) {
  nsCOMPtr<testIGamma> gamma = new testObject();
  nsCOMPtr<testIAlpha> alpha = gamma;
  EXPECT_EQ(alpha->Alpha(), 1);
  nsCOMPtr<nsISupports> any;
  any = alpha;
  // Compared as void* so that no implicit conversion hides a difference. The addresses match
  // because testIAlpha has nsISupports as its single base.
  EXPECT_EQ(static_cast<void*>(any.get()), static_cast<void*>(alpha.get()));
  gamma = nullptr;
  alpha = nullptr;
  EXPECT_EQ(gLive, 1) << "the nsISupports pointer still holds it";
}

TEST_F(CoreTest, AlreadyAddRefedIsAdoptedOnceOrReleased) {
  testShared* raw = new testShared();
  raw->AddRef();
  {
    already_AddRefed<testIAlpha> unadopted(raw);
  }
  EXPECT_EQ(gLive, 0) << "an unadopted reference must be dropped";

  raw = new testShared();
  raw->AddRef();
  // Adopts the reference added by hand, so the count stays at 1. The nsRefPtr then makes it 2, and
  // clearing the two pointers takes it to 1 and then 0.
  nsCOMPtr<testIAlpha> adopted = dont_AddRef(static_cast<testIAlpha*>(raw));
  nsRefPtr<testShared> again = raw;
  adopted = nullptr;
  EXPECT_EQ(gLive, 1);
  again = nullptr;
  EXPECT_EQ(gLive, 0);
}

TEST_F(CoreTest, ReleaseDuringDestructionDoesNotDestroyTwice) {
  testIAlpha* object = new testSelfReferencing();
  object->AddRef();
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(gLive, 0);
}

}  // namespace

TEST_F(CoreTest, GenericConstructorsMakeQueryAndRefuse) {
  void* raw = nullptr;
  ASSERT_EQ(testObjectConstructor(nullptr, NS_GET_IID(testIBeta), &raw), NS_OK);
  nsCOMPtr<testIBeta> beta = dont_AddRef(static_cast<testIBeta*>(raw));
  EXPECT_EQ(beta->Beta(), 2);
  beta = nullptr;

  raw = &raw;
  EXPECT_EQ(testObjectConstructor(nullptr, NS_GET_IID(nsIFactory), &raw), NS_NOINTERFACE);
  EXPECT_EQ(raw, nullptr);
  // The outer pointer refers to no real object, so the refusal has to come without a call through
  // it.
  EXPECT_EQ(testObjectConstructor(reinterpret_cast<nsISupports*>(&raw), NS_GET_IID(testIBeta), &raw),
            NS_ERROR_NO_AGGREGATION);
  EXPECT_EQ(testObjectConstructor(nullptr, NS_GET_IID(testIBeta), nullptr), NS_ERROR_NULL_POINTER);

  gInitSucceeds = true;
  ASSERT_EQ(testInitialisedConstructor(nullptr, NS_GET_IID(testIAlpha), &raw), NS_OK);
  nsCOMPtr<testIAlpha> alpha = dont_AddRef(static_cast<testIAlpha*>(raw));
  EXPECT_EQ(alpha->Alpha(), 9);
  alpha = nullptr;

  gInitSucceeds = false;
  raw = &raw;
  // The failed Init must also destroy the new object, since the fixture expects gLive to be back
  // at zero.
  EXPECT_EQ(testInitialisedConstructor(nullptr, NS_GET_IID(testIAlpha), &raw), NS_ERROR_FAILURE);
  EXPECT_EQ(raw, nullptr);
  // The fixture does not reset this switch, so the test has to put it back itself.
  gInitSucceeds = true;
}
