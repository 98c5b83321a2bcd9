// The preferences service and its text objects, made directly (the
// runtime's registration is tested by the programs that look them up).

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "nsCOMPtr.h"
#include "nsIPrefLocalizedString.h"
#include "nsISupportsPrimitives.h"
#include "nsPrefService.h"
#include "nsString.h"
#include "nsSupportsStrings.h"

namespace {

// Each test gets a new fixture and so an empty service; no preference carries over from one test
// to the next. The nsCOMPtr releases the service when the fixture goes.
class PrefsTest : public ::testing::Test {
 protected:
  nsCOMPtr<nsIPrefBranch> prefs = new nsPrefService();
};

// Stores one value of each plain type and reads it back. The outputs start at values other than
// the expected ones, so a getter that wrote nothing would fail the test.
TEST_F(PrefsTest, PlainValuesRoundTrip) {
  EXPECT_EQ(prefs->SetBoolPref("a.bool", PR_TRUE), NS_OK);
  EXPECT_EQ(prefs->SetIntPref("a.int", -42), NS_OK);
  // The byte 0xFF cannot occur in UTF-8, so this shows that char preferences are kept as raw
  // bytes, without conversion.
  EXPECT_EQ(prefs->SetCharPref("a.char", "bytes \xFF"), NS_OK);
  PRBool b = PR_FALSE;
  PRInt32 i = 0;
  char* c = nullptr;
  EXPECT_EQ(prefs->GetBoolPref("a.bool", &b), NS_OK);
  EXPECT_EQ(prefs->GetIntPref("a.int", &i), NS_OK);
  EXPECT_EQ(prefs->GetCharPref("a.char", &c), NS_OK);
  EXPECT_EQ(b, PR_TRUE);
  EXPECT_EQ(i, -42);
  EXPECT_STREQ(c, "bytes \xFF");
  NS_Free(c);
  PRInt32 type = 0;
  prefs->GetPrefType("a.int", &type);
  EXPECT_EQ(type, nsIPrefBranch::PREF_INT);
}

// Covers the failure statuses and what they leave behind: pointer results are cleared, and a
// refused write does not alter the stored type.
TEST_F(PrefsTest, MissingWrongTypeAndNullGiveStatuses) {
  PRBool b;
  PRInt32 i;
  // Starts as a non-null pointer, so the check for nullptr below proves that GetCharPref cleared
  // it before the lookup failed.
  char* c = reinterpret_cast<char*>(1);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(prefs->GetBoolPref("none", &b), NS_ERROR_PREF_NOT_SET);
  EXPECT_EQ(prefs->GetCharPref("none", &c), NS_ERROR_PREF_NOT_SET);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(prefs->GetComplexValue("none", NS_GET_IID(nsIPrefLocalizedString), &object),
            NS_ERROR_PREF_NOT_SET);
  EXPECT_EQ(object, nullptr);
  prefs->SetIntPref("n", 1);
  EXPECT_EQ(prefs->GetBoolPref("n", &b), NS_ERROR_PREF_WRONG_TYPE);
  EXPECT_EQ(prefs->SetCharPref("n", "x"), NS_ERROR_PREF_WRONG_TYPE);
  // The refused SetCharPref left the entry an int.
  EXPECT_EQ(prefs->GetIntPref("n", &i), NS_OK);
  EXPECT_EQ(prefs->GetIntPref(nullptr, &i), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(prefs->GetIntPref("n", nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(prefs->SetCharPref("s", nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(prefs->SetComplexValue("s", NS_GET_IID(nsISupportsString), nullptr),
            NS_ERROR_NULL_POINTER);
  // "n" holds an int, yet the status is not "wrong type": the interface is checked before the
  // preference is looked up.
  EXPECT_EQ(prefs->GetComplexValue("n", NS_GET_IID(nsIPrefBranch), &object), NS_ERROR_NO_INTERFACE);
}

// A value stored as either text interface reads back as both, and as the
// 8-bit UTF-8 form.
TEST_F(PrefsTest, TextValuesAreReadableAsBothInterfaces) {
  // Three letters outside ASCII make the UTF-8 and UTF-16 forms differ in length, so a missing
  // conversion would show.
  const nsLiteralString text(u"SV,\u00C6\u00D8\u00C5");
  nsCOMPtr<nsISupportsString> supports = new nsSupportsString();
  supports->SetData(text);
  nsCOMPtr<nsIPrefLocalizedString> localized = new nsPrefLocalizedString();
  localized->SetData(text.get());
  struct {
    const char* name;
    const nsIID& type;
    nsISupports* value;
  } stores[] = {{"by.supports", NS_GET_IID(nsISupportsString), supports.get()},
                {"by.localized", NS_GET_IID(nsIPrefLocalizedString), localized.get()}};
  // Each pass stores through one interface and reads through both, then as bytes, which covers all
  // the pairs.
  for (const auto& store : stores) {
    ASSERT_EQ(prefs->SetComplexValue(store.name, store.type, store.value), NS_OK);
    nsCOMPtr<nsIPrefLocalizedString> asLocalized;
    ASSERT_EQ(prefs->GetComplexValue(store.name, NS_GET_IID(nsIPrefLocalizedString),
                                     getter_AddRefs(asLocalized)),
              NS_OK);
    PRUnichar* data = nullptr;
    ASSERT_EQ(asLocalized->GetData(&data), NS_OK);
    EXPECT_TRUE(text.Equals(data)) << store.name;
    NS_Free(data);
    nsCOMPtr<nsISupportsString> asSupports;
    ASSERT_EQ(prefs->GetComplexValue(store.name, NS_GET_IID(nsISupportsString),
                                     getter_AddRefs(asSupports)),
              NS_OK);
    nsString read;
    asSupports->GetData(read);
    EXPECT_TRUE(read.Equals(text)) << store.name;
    char* bytes = nullptr;
    ASSERT_EQ(prefs->GetCharPref(store.name, &bytes), NS_OK);
    // Each of the three letters takes two bytes: U+00C6 is 11 000110 in binary, which gives 0xC3
    // (110 00011) and 0x86 (10 000110).
    EXPECT_STREQ(bytes, "SV,\xC3\x86\xC3\x98\xC3\x85");
    NS_Free(bytes);
  }
  // An object that lacks the named interface is refused.
  EXPECT_EQ(prefs->SetComplexValue("x", NS_GET_IID(nsIPrefLocalizedString), supports),
            NS_ERROR_NO_INTERFACE);
}

// A lock stops both writing and clearing but not reading. Once unlocked, the preference can be
// changed and cleared again.
TEST_F(PrefsTest, LockedPreferencesKeepTheirValue) {
  prefs->SetIntPref("l", 1);
  EXPECT_EQ(prefs->LockPref("l"), NS_OK);
  EXPECT_EQ(prefs->SetIntPref("l", 2), NS_ERROR_PREF_LOCKED);
  EXPECT_EQ(prefs->ClearUserPref("l"), NS_ERROR_PREF_LOCKED);
  PRInt32 i = 0;
  prefs->GetIntPref("l", &i);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(prefs->UnlockPref("l"), NS_OK);
  EXPECT_EQ(prefs->SetIntPref("l", 2), NS_OK);
  EXPECT_EQ(prefs->ClearUserPref("l"), NS_OK);
  // Starts as PR_TRUE, so the check below passes only if the call wrote the answer.
  PRBool has = PR_TRUE;
  prefs->PrefHasUserValue("l", &has);
  EXPECT_FALSE(has);
  // The first clear erased the entry, so a second one finds nothing.
  EXPECT_EQ(prefs->ClearUserPref("l"), NS_ERROR_PREF_NOT_SET);
}

// The list has empty names at the start, in the middle and at the end; they are skipped, and "a"
// and "b.c" are locked.
TEST(PrefsEnvironment, NamesInTheEnvironmentStartLocked) {
  // Must be set before the service is made, because the constructor is the one place that reads
  // it. It is unset right after, so that services made by later tests do not start with locked
  // names.
  setenv(NS_PREF_LOCKED_ENV, ",a,,b.c,", 1);
  nsCOMPtr<nsIPrefBranch> prefs = new nsPrefService();
  unsetenv(NS_PREF_LOCKED_ENV);
  EXPECT_EQ(prefs->SetCharPref("a", "x"), NS_ERROR_PREF_LOCKED);
  EXPECT_EQ(prefs->SetBoolPref("b.c", PR_TRUE), NS_ERROR_PREF_LOCKED);
  // Names are matched whole: locking "b.c" does not lock "b".
  EXPECT_EQ(prefs->SetBoolPref("b", PR_TRUE), NS_OK);
  PRBool locked = PR_FALSE;
  prefs->PrefIsLocked("a", &locked);
  EXPECT_TRUE(locked);
}

// Four threads write and read the same map, each under its own name. The value read must therefore
// be the one just written, while inserts and lookups of the other threads compete for the lock.
TEST_F(PrefsTest, ServesSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([this, t] {
      std::string name = "thread." + std::to_string(t);
      for (int i = 0; i < 2000; ++i) {
        prefs->SetIntPref(name.c_str(), i);
        PRInt32 v = -1;
        prefs->GetIntPref(name.c_str(), &v);
        // A failed ASSERT returns from the lambda only, so it ends this thread's loop and the
        // others go on.
        ASSERT_EQ(v, i);
      }
    });
  }
  // The threads use the fixture's prefs, so they must finish before the test returns and the
  // fixture is destroyed.
  for (auto& thread : threads) thread.join();
}

TEST(SupportsStrings, TextCopiesAndNulls) {
  nsCOMPtr<nsPrefLocalizedString> localized = new nsPrefLocalizedString();
  // The zero in the middle would end the text after one character if it were read as a terminated
  // string; the explicit length keeps all three.
  const PRUnichar withNul[] = {u'a', 0, u'b'};
  EXPECT_EQ(localized->SetDataWithLength(3, withNul), NS_OK);
  nsString read;
  localized->GetData(read);
  EXPECT_EQ(read.Length(), 3u);
  // The cast picks the pointer overload of SetData, where null empties the text.
  EXPECT_EQ(localized->SetData(static_cast<const PRUnichar*>(nullptr)), NS_OK);
  localized->GetData(read);
  EXPECT_TRUE(read.IsEmpty());
  EXPECT_EQ(localized->SetDataWithLength(2, nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(localized->ToString(nullptr), NS_ERROR_NULL_POINTER);
  // One object, one text, through both interfaces.
  nsCOMPtr<nsISupportsString> asSupports = do_QueryInterface(static_cast<nsIPrefLocalizedString*>(localized.get()));
  ASSERT_TRUE(asSupports);
  // Set through nsISupportsString and read back through the other interface's GetData, which
  // proves that both work on the same mData.
  asSupports->SetData(NS_LITERAL_STRING("xyz"));
  PRUnichar* data = nullptr;
  localized->GetData(&data);
  EXPECT_TRUE(NS_LITERAL_STRING("xyz").Equals(data));
  NS_Free(data);
}

}  // namespace

// Through the runtime: one shared service, new text objects per request.
#include "nsComponentManagerUtils.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"

namespace {

// Unlike the tests above, this one gets its objects by contract ID, so it also exercises the
// module's registration.
TEST(PrefsModule, ServiceIsSharedAndTextObjectsAreInstances) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
  {
    // The inner block releases these pointers before NS_ShutdownORVEX runs; no component may
    // outlive the runtime.
    nsCOMPtr<nsIPrefBranch> first = do_GetService(NS_PREFSERVICE_CONTRACTID);
    nsCOMPtr<nsIPrefBranch> second = do_GetService(NS_PREFSERVICE_CONTRACTID);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    nsCOMPtr<nsISupportsString> a = do_CreateInstance(NS_SUPPORTS_STRING_CONTRACTID);
    nsCOMPtr<nsISupportsString> b = do_CreateInstance(NS_SUPPORTS_STRING_CONTRACTID);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    nsCOMPtr<nsIPrefLocalizedString> c = do_CreateInstance(NS_PREF_LOCALIZED_STRING_CONTRACTID);
    EXPECT_TRUE(c);
  }
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
}

}  // namespace
