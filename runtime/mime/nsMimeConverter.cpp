/*
 * Adapts the header functions of orvex::mime to the calling rules of the interface: views over the
 * caller's strings go in, and a status code plus a C string on the runtime's heap come out. Both
 * methods test the out pointer first and clear it before any other check, so a call that fails
 * later leaves null there. HandOut writes the pointer once its copy is complete.
 */
#include "nsMimeConverter.h"

#include <cstring>
#include <string>

#include "nsIFactory.h"
#include "nsMemory.h"
#include "nsString.h"
#include "rfc2047.h"

namespace {

// A heap copy for the caller (NS_Free), or NS_ERROR_OUT_OF_MEMORY.
nsresult HandOut(const std::string& aText, char** aResult) {
  char* copy = static_cast<char*>(NS_Alloc(aText.size() + 1));
  if (!copy) return NS_ERROR_OUT_OF_MEMORY;
  memcpy(copy, aText.data(), aText.size());
  copy[aText.size()] = '\0';
  *aResult = copy;
  return NS_OK;
}

}  // namespace

NS_IMPL_THREADSAFE_ISUPPORTS1(nsMimeConverter, nsIMimeConverter)

NS_IMETHODIMP nsMimeConverter::DecodeHeader(const char* aHeader, const char* aDefaultCharset,
                                            PRBool aOverrideCharset, PRBool aUnfold,
                                            char** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  if (!aHeader) return NS_ERROR_NULL_POINTER;
  orvex::mime::DecodeOptions options;
  // A null charset leaves the view empty, which the decoder takes as having no default.
  if (aDefaultCharset) options.defaultCharset = aDefaultCharset;
  options.overrideCharset = aOverrideCharset;
  options.unfold = aUnfold;
  return HandOut(orvex::mime::DecodeHeader(aHeader, options), aResult);
}

NS_IMETHODIMP nsMimeConverter::EncodeHeader(const nsACString_internal& aHeader, PRBool aStructured,
                                            const char* aCharset, PRInt32 aFieldNameLength,
                                            PRInt32 aEncodedWordSize, char** aResult) {
  if (!aResult) return NS_ERROR_NULL_POINTER;
  *aResult = nullptr;
  // Refused before the text is looked at, so structured input gets this status even when it is
  // invalid UTF-8.
  if (aStructured) return NS_ERROR_NOT_IMPLEMENTED;
  std::string encoded;
  std::string_view text(aHeader.BeginReading(), aHeader.Length());
  if (orvex::mime::EncodeHeader(text, aCharset ? aCharset : "", aFieldNameLength, aEncodedWordSize,
                                encoded) != orvex::mime::EncodeResult::kOk) {
    return NS_ERROR_ILLEGAL_VALUE;
  }
  return HandOut(encoded, aResult);
}

