/*
 * Declares the class that puts the nsIMimeConverter interface in front of the header decoder and
 * encoder; it holds no data of its own, and its lifetime is governed by the reference count.
 */
#ifndef mime_nsMimeConverter_h__
#define mime_nsMimeConverter_h__

// The MIME header converter component (NS_MIME_CONVERTER_CONTRACTID).
// Stateless, so one service object serves every thread.

#include "nsIMimeConverter.h"

class nsMimeConverter final : public nsIMimeConverter {
 public:
  NS_DECL_THREADSAFE_ISUPPORTS

  nsMimeConverter() = default;
  nsMimeConverter(const nsMimeConverter&) = delete;
  nsMimeConverter& operator=(const nsMimeConverter&) = delete;

  NS_IMETHOD DecodeHeader(const char* aHeader, const char* aDefaultCharset, PRBool aOverrideCharset,
                          PRBool aUnfold, char** aResult) override;
  NS_IMETHOD EncodeHeader(const nsACString_internal& aHeader, PRBool aStructured,
                          const char* aCharset, PRInt32 aFieldNameLength, PRInt32 aEncodedWordSize,
                          char** aResult) override;

 private:
  // Private, so that outside code can neither delete an instance nor put one on the stack.
  ~nsMimeConverter() override = default;
};

#endif  // mime_nsMimeConverter_h__
