// The converter as a runtime service: looked up by contract, statuses for
// bad arguments, results handed out on the runtime's heap.

#include <gtest/gtest.h>

#include "nsCOMPtr.h"
#include "nsIMimeConverter.h"
#include "nsIServiceManager.h"
#include "nsMemory.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"

namespace {

// Starts the runtime for each test and shuts it down afterwards, so every test gets the converter
// through a fresh service lookup.
class ConverterServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);
    nsresult rv;
    converter = do_GetService(NS_MIME_CONVERTER_CONTRACTID, &rv);
    ASSERT_EQ(rv, NS_OK);
  }
  void TearDown() override {
    // The reference is given up before the shutdown, so that the fixture does not hold a service
    // of a runtime that has ended.
    converter = nullptr;
    EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);
  }
  nsCOMPtr<nsIMimeConverter> converter;
};

TEST_F(ConverterServiceTest, DecodesAndEncodesThroughTheInterface) {
  char* decoded = nullptr;
  ASSERT_EQ(converter->DecodeHeader("=?ISO-8859-1?Q?SV=3A=C6blegr=F8d?=", nullptr, PR_FALSE, PR_TRUE,
                                    &decoded),
            NS_OK);
  EXPECT_STREQ(decoded, "SV:\xC3\x86" "blegr\xC3\xB8" "d");
  NS_Free(decoded);
  char* encoded = nullptr;
  // The word takes 29 characters: 17 for the charset and delimiters and 12 for the text. The first
  // line has 72 - 9 = 63, so nothing is folded.
  ASSERT_EQ(converter->EncodeHeader(NS_LITERAL_CSTRING("\xC3\x86" "blegr\xC3\xB8" "d"), PR_FALSE,
                                    "ISO-8859-1", 9, 72, &encoded),
            NS_OK);
  EXPECT_STREQ(encoded, "=?ISO-8859-1?Q?=C6blegr=F8d?=");
  NS_Free(encoded);
}

TEST_F(ConverterServiceTest, BadArgumentsGiveStatuses) {
  // Starts as a non-null value that must never be dereferenced, so the check below shows that the
  // failing call cleared it.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(converter->DecodeHeader(nullptr, nullptr, PR_FALSE, PR_TRUE, &out), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(converter->DecodeHeader("x", nullptr, PR_FALSE, PR_TRUE, nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(converter->EncodeHeader(NS_LITERAL_CSTRING("x"), PR_FALSE, "UTF-8", 9, 72, nullptr),
            NS_ERROR_NULL_POINTER);
  // The byte 0xFF occurs nowhere in valid UTF-8, so the encoder refuses the text.
  EXPECT_EQ(converter->EncodeHeader(NS_LITERAL_CSTRING("\xFF"), PR_FALSE, "UTF-8", 9, 72, &out),
            NS_ERROR_ILLEGAL_VALUE);
  EXPECT_EQ(converter->EncodeHeader(NS_LITERAL_CSTRING("a <b@c>"), PR_TRUE, "UTF-8", 9, 72, &out),
            NS_ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(out, nullptr);
  // A charset of null means UTF-8.
  ASSERT_EQ(converter->EncodeHeader(NS_LITERAL_CSTRING("\xC3\xA9"), PR_FALSE, nullptr, 0, 0, &out),
            NS_OK);
  // The word size of 0 selects the default length. One character of two bytes in UTF-8 is not a
  // single-byte text, hence B.
  EXPECT_STREQ(out, "=?UTF-8?B?w6k=?=");
  NS_Free(out);
}

TEST_F(ConverterServiceTest, OutOfMemoryIsAStatus) {
  char* out = nullptr;
  nsMemory::SetFailureCountdownForTesting(0);
  nsresult rv = converter->DecodeHeader("=?UTF-8?Q?x?=", nullptr, PR_FALSE, PR_TRUE, &out);
  // Reset before the checks, so that the setting covers only the one call under test.
  nsMemory::SetFailureCountdownForTesting(-1);
  // The header itself is well formed; the status comes from HandOut, whose allocation fails before
  // the out pointer is set.
  EXPECT_EQ(rv, NS_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
