// NS_MsgStripRE over a table of subjects, with the runtime's preferences
// and MIME converter (or without them, through the runtime's test switch).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "nsCOMPtr.h"
#include "nsIMimeConverter.h"
#include "nsIPrefBranch.h"
#include "nsLocalizedPreference.h"
#include "nsMemory.h"
#include "mailsubject/nsMsgStripRE.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"
#include "setup_exit_status.h"

namespace {

// "SV,ÆØÅ"
const char kLocalized[] = "SV,\xC3\x86\xC3\x98\xC3\x85";

class Runtime {
 public:
  explicit Runtime(const char* aWithout = nullptr, bool aSetPrefixes = true) {
    if (aWithout) setenv("ORVEX_TEST_WITHOUT", aWithout, 1);
    started = NS_InitORVEX2(nullptr, nullptr, nullptr) == NS_OK;
    unsetenv("ORVEX_TEST_WITHOUT");
    nsCOMPtr<nsIPrefBranch> prefs = do_GetService(NS_PREFSERVICE_CONTRACTID);
    if (prefs && aSetPrefixes) prefs->SetCharPref(NS_LOCALIZED_RE_PREF, kLocalized);
  }
  ~Runtime() { NS_ShutdownORVEX(nullptr); }
  bool started = false;
};

struct Result {
  bool stripped;
  std::string rest;     // the text at the caller's pointer afterwards
  PRUint32 length;      // the caller's length afterwards
  const char* pointer;  // the caller's pointer afterwards
  bool hasNew;
  std::string newSubject;
};

Result Strip(const char* aSubject, bool aWantNew, const PRUint32* aLength = nullptr) {
  Result r{};
  const char* p = aSubject;
  PRUint32 length = aLength ? *aLength : PRUint32(strlen(aSubject));
  char* out = nullptr;
  r.stripped = NS_MsgStripRE(&p, &length, aWantNew ? &out : nullptr);
  r.pointer = p;
  r.rest = p;
  r.length = length;
  r.hasNew = out != nullptr;
  if (out) r.newSubject = out;
  NS_Free(out);
  return r;
}

struct PlainCase {
  const char* subject;
  const char* rest;
  bool stripped;
};

// Subjects without encoded words: the same with and without a place for
// a re-encoded subject.
const PlainCase kPlainCases[] = {
    {"Re: Hello", "Hello", true},
    {"Re[12]: Hello", "Hello", true},
    {"Re(12): Hello", "Hello", true},
    {"Re[12]Hello", "Re[12]Hello", false},
    {"RE: re: rE: Re: x", "x", true},
    {"rE:x", "x", true},
    {"Re: RE: re[2]: x", "x", true},
    {"SV: x", "x", true},
    {"\xC3\x86\xC3\x98\xC3\x85: x", "x", true},
    {"  Hello", "Hello", false},
    {"Re : x", "Re : x", false},
    {"Ref: x", "Ref: x", false},
    {"Rex: y", "Rex: y", false},
    {"Re[2): x", "x", true},
    {"Re[]: x", "x", true},
    {"Re(3]:x", "x", true},
    {"Re[1a]: x", "Re[1a]: x", false},
    {"", "", false},
    {"   \t ", "", false},
    {"Re:", "", true},
    {"Re: Re: ", "", true},
    {"re:Re:RE:", "", true},
    {"\tRe:\r\n Re[3]:\vx", "x", true},
    // A token at the very end, and brackets cut short by the end.
    {"Re", "Re", false},
    {"x Re", "x Re", false},
    {"Re[", "Re[", false},
    {"Re[1", "Re[1", false},
    {"Re[1]", "Re[1]", false},
    {"Re(", "Re(", false},
    // Bytes of 0x80 and above are no white space.
    {"\x85Re: x", "\x85Re: x", false},
    {"\xA0Re: x", "\xA0Re: x", false},
    // Tokens are used exactly: no trimming, no folding of case.
    {"rE: RE:sv: x", "sv: x", true},
    {"Sv: x", "Sv: x", false},
};

TEST(StripRe, PlainSubjects) {
  Runtime runtime;
  ASSERT_TRUE(runtime.started);
  for (bool wantNew : {false, true}) {
    for (const PlainCase& c : kPlainCases) {
      Result r = Strip(c.subject, wantNew);
      EXPECT_EQ(r.stripped, c.stripped) << c.subject;
      EXPECT_EQ(r.rest, c.rest) << c.subject;
      EXPECT_EQ(r.length, strlen(c.rest)) << c.subject;
      EXPECT_FALSE(r.hasNew) << c.subject;
    }
  }
}

// The stripper reads no byte past the caller's length, even when the
// text goes on.
TEST(StripRe, ComparesWithinTheGivenLength) {
  Runtime runtime;
  struct {
    const char* subject;
    PRUint32 length;
    bool stripped;
    PRUint32 advanced;
  } cases[] = {
      {"Re: Hello", 0, false, 0}, {"Re: Hello", 2, false, 0}, {"Re: Hello", 3, true, 3},
      {"Re: Hello", 5, true, 4},  {"Re[12]: x", 6, false, 0}, {"Re[12]: x", 7, true, 7},
      {"SV: x", 1, false, 0},     {"  Re: x", 1, false, 1},
  };
  for (const auto& c : cases) {
    Result r = Strip(c.subject, false, &c.length);
    EXPECT_EQ(r.stripped, c.stripped) << c.subject << " / " << c.length;
    EXPECT_EQ(r.pointer, c.subject + c.advanced) << c.subject << " / " << c.length;
    EXPECT_EQ(r.length, c.length - c.advanced) << c.subject << " / " << c.length;
  }
  // A length past the terminator stops at the terminator.
  PRUint32 tooLong = 100;
  Result r = Strip("Re: x", false, &tooLong);
  EXPECT_TRUE(r.stripped);
  EXPECT_EQ(r.length, 100u - 4u);
}

TEST(StripRe, NullArguments) {
  Runtime runtime;
  EXPECT_FALSE(NS_MsgStripRE(nullptr, nullptr, nullptr));
  const char* none = nullptr;
  EXPECT_FALSE(NS_MsgStripRE(&none, nullptr, nullptr));
  const char* subject = "Re: x";
  EXPECT_TRUE(NS_MsgStripRE(&subject, nullptr, nullptr));
  EXPECT_STREQ(subject, "x");
}

struct EncodedCase {
  const char* subject;
  bool stripped;
  const char* newSubject;  // null: none expected
};

const EncodedCase kEncodedCases[] = {
    {"=?ISO-8859-1?Q?SV=3A=C6blegr=F8d?=", true, "=?ISO-8859-1?Q?=C6blegr=F8d?="},
    {"=?ISO-8859-1?Q?=C6=D8=C5=3A_Foo_bar?=", true, "Foo bar"},
    {"=?ISO-8859-1?Q?=C6=D8=C5=3AFoo_bar?=", true, "Foo bar"},
    {"SV: =?ISO-8859-1?Q?=C6blegr=F8d?=", true, "=?ISO-8859-1?Q?=C6blegr=F8d?="},
    {"Re: =?ISO-8859-1?Q?caf=E9?=", true, "=?ISO-8859-1?Q?caf=E9?="},
    {"=?UTF-8?B?UmU6IMOGYmxlZ3LDuGQ=?=", true, "=?UTF-8?B?w4ZibGVncsO4ZA==?="},
    {"=?utf-8?q?Re=3A_Re=5B2=5D=3A_x?=", true, "x"},
    // Nothing to remove: no new subject.
    {"=?ISO-8859-1?Q?Hello?=", false, nullptr},
    {"=?ISO-8859-1?Q?Re_=3A_x?=", false, nullptr},
    // White space alone goes, and the rest is encoded again (result false).
    {"=?ISO-8859-1?Q?_Hello?=", false, "Hello"},
    // The remainder cannot hold in the word's charset: UTF-8 instead.
    {"=?ISO-8859-1?Q?Re=3A_?= =?UTF-8?B?4oKs?=", true, "=?UTF-8?B?4oKs?="},
};

TEST(StripRe, EncodedSubjects) {
  Runtime runtime;
  for (const EncodedCase& c : kEncodedCases) {
    Result r = Strip(c.subject, true);
    EXPECT_EQ(r.stripped, c.stripped) << c.subject;
    EXPECT_EQ(r.rest, c.subject) << "the caller's subject is unchanged: " << c.subject;
    EXPECT_EQ(r.hasNew, c.newSubject != nullptr) << c.subject;
    if (c.newSubject) {
      EXPECT_EQ(r.newSubject, c.newSubject) << c.subject;
    }
  }
}

// Without a place for a new subject, encoded words are not decoded: a
// prefix before them is still removed in the plain way.
TEST(StripRe, EncodedSubjectWithoutNewSubjectIsScannedPlainly) {
  Runtime runtime;
  Result r = Strip("SV: =?ISO-8859-1?Q?=C6blegr=F8d?=", false);
  EXPECT_TRUE(r.stripped);
  EXPECT_EQ(r.rest, "=?ISO-8859-1?Q?=C6blegr=F8d?=");
  r = Strip("=?ISO-8859-1?Q?SV=3A=C6blegr=F8d?=", false);
  EXPECT_FALSE(r.stripped);
}

// A prefix was removed from the decoded text but the remainder cannot be
// encoded again (no '?' after the first "=?"): the caller's own text is
// stripped instead, so its pointer never points into a freed copy (ASan
// would report a read of one).
TEST(StripRe, FailedReencodingStripsTheCallersText) {
  Runtime runtime;
  const char subject[] = "Re: =?broken";
  Result r = Strip(subject, true);
  EXPECT_TRUE(r.stripped);
  EXPECT_FALSE(r.hasNew);
  EXPECT_EQ(r.pointer, subject + 4);
  EXPECT_EQ(r.rest, "=?broken");
  EXPECT_EQ(r.length, 8u);
}

// A charset name of 64 bytes or more is not taken over; UTF-8 is used.
TEST(StripRe, OverlongCharsetNameGivesUTF8) {
  Runtime runtime;
  std::string subject = "Re: caf\xC3\xA9 =?" + std::string(64, 'A') + "?Q?x?=";
  Result r = Strip(subject.c_str(), true);
  ASSERT_TRUE(r.stripped);
  ASSERT_TRUE(r.hasNew);
  EXPECT_EQ(r.newSubject.rfind("=?UTF-8?B?", 0), 0u) << r.newSubject;
  nsCOMPtr<nsIMimeConverter> converter = do_GetService(NS_MIME_CONVERTER_CONTRACTID);
  char* decoded = nullptr;
  converter->DecodeHeader(r.newSubject.c_str(), nullptr, PR_FALSE, PR_TRUE, &decoded);
  EXPECT_EQ(std::string(decoded), subject.substr(4));
  NS_Free(decoded);
}

TEST(StripRe, WithoutMimeConverterEncodedSubjectsAreScannedPlainly) {
  Runtime runtime(NS_MIME_CONVERTER_CONTRACTID);
  ASSERT_TRUE(runtime.started);
  Result r = Strip("SV: =?ISO-8859-1?Q?=C6blegr=F8d?=", true);
  EXPECT_TRUE(r.stripped);
  EXPECT_FALSE(r.hasNew);
  EXPECT_EQ(r.rest, "=?ISO-8859-1?Q?=C6blegr=F8d?=");
  r = Strip("=?ISO-8859-1?Q?SV=3A=C6blegr=F8d?=", true);
  EXPECT_FALSE(r.stripped);
  EXPECT_FALSE(r.hasNew);
}

TEST(StripRe, WithoutPreferencesOnlyTheBuiltInTokensApply) {
  Runtime runtime(NS_PREFSERVICE_CONTRACTID);
  ASSERT_TRUE(runtime.started);
  EXPECT_FALSE(Strip("SV: x", false).stripped);
  EXPECT_EQ(Strip("Re: x", false).rest, "x");
}

TEST(StripRe, LocalizedListWithEmptyPiecesAndSpaces) {
  Runtime runtime(nullptr, false);
  nsCOMPtr<nsIPrefBranch> prefs = do_GetService(NS_PREFSERVICE_CONTRACTID);
  prefs->SetCharPref(NS_LOCALIZED_RE_PREF, ",,AW, Fwd,");
  EXPECT_EQ(Strip("AW: x", false).rest, "x");
  // " Fwd" keeps its space: "Fwd:" alone is no prefix.
  EXPECT_FALSE(Strip("Fwd: x", false).stripped);
  EXPECT_EQ(Strip("x", false).rest, "x");
}

TEST(LocalizedPreference, ReadsTextOrFallsBack) {
  Runtime runtime(nullptr, false);
  nsAutoString result;
  const nsLiteralString fallback(u"fallback");
  EXPECT_EQ(NS_GetLocalizedUnicharPreferenceWithDefault(nullptr, nullptr, fallback, result),
            NS_ERROR_INVALID_ARG);
  EXPECT_EQ(NS_GetLocalizedUnicharPreferenceWithDefault(nullptr, "none", fallback, result), NS_OK);
  EXPECT_TRUE(result.Equals(fallback));
  nsCOMPtr<nsIPrefBranch> prefs = do_GetService(NS_PREFSERVICE_CONTRACTID);
  prefs->SetCharPref("text", "\xC3\x86");
  EXPECT_EQ(NS_GetLocalizedUnicharPreferenceWithDefault(prefs, "text", fallback, result), NS_OK);
  EXPECT_TRUE(result.Equals(u"\u00C6"));
  prefs->SetIntPref("number", 3);
  NS_GetLocalizedUnicharPreferenceWithDefault(nullptr, "number", fallback, result);
  EXPECT_TRUE(result.Equals(fallback));
}

TEST(LocalizedPreference, NoPreferencesServiceGivesTheFallback) {
  Runtime runtime(NS_PREFSERVICE_CONTRACTID);
  nsAutoString result;
  EXPECT_EQ(NS_GetLocalizedUnicharPreferenceWithDefault(nullptr, "x", NS_LITERAL_STRING("f"), result),
            NS_OK);
  EXPECT_TRUE(result.EqualsLiteral("f"));
}

TEST(SetupFailureExitStatus, KeepsTheLowByteButNeverZero) {
  EXPECT_EQ(SetupFailureExitStatus(NS_ERROR_FACTORY_NOT_REGISTERED), 0x54);
  EXPECT_EQ(SetupFailureExitStatus(NS_ERROR_FAILURE), 5);
  EXPECT_EQ(SetupFailureExitStatus(NS_ERROR_FACTORY_EXISTS), 1);  // 0xC1F30100
  EXPECT_EQ(SetupFailureExitStatus(static_cast<nsresult>(0x80460000)), 1);
}

}  // namespace
