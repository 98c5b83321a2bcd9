#ifndef nsIMimeConverter_h__
#define nsIMimeConverter_h__

// Mail header texts with MIME encoded words (RFC 2047), both ways. Charset
// conversion is iconv's, so every charset that iconv knows can be read and
// written.

#include "nsISupports.h"
#include "nsStringFwd.h"

#define NS_MIME_CONVERTER_CONTRACTID "@orvex/mail/mime-converter;1"
// {4d8e61b2-0c97-4f3a-8e25-b7a19c6f03d4}
#define NS_MIME_CONVERTER_CID \
  { 0x4d8e61b2, 0x0c97, 0x4f3a, { 0x8e, 0x25, 0xb7, 0xa1, 0x9c, 0x6f, 0x03, 0xd4 } }

// {879f3aeb-b48a-40c1-ae94-ed8f6ecdbc90}
#define NS_IMIMECONVERTER_IID \
  { 0x879f3aeb, 0xb48a, 0x40c1, { 0xae, 0x94, 0xed, 0x8f, 0x6e, 0xcd, 0xbc, 0x90 } }

class nsIMimeConverter : public nsISupports {
 public:
  NS_DECLARE_STATIC_IID_ACCESSOR(NS_IMIMECONVERTER_IID)

  // Decodes the encoded words of aHeader (terminated 8-bit text) and returns
  // the whole text as UTF-8 in *aResult (newly allocated, free with NS_Free).
  //
  // Encoded words "=?charset?Q?text?=" and "=?charset?B?text?=" (letters of
  // either case; a "*language" suffix of the charset is ignored) are decoded
  // from their charset; white space between two adjacent encoded words is
  // dropped. A word that is malformed or names a charset iconv does not
  // know stays as it stands; bytes that are invalid in a known charset
  // become U+FFFD. Text outside encoded words is read as UTF-8 (every
  // invalid piece becomes U+FFFD), or, when aDefaultCharset is given and the
  // text is not valid UTF-8, from that charset. With aOverrideCharset and a
  // default charset, encoded words are read in the default charset whatever
  // they name. aUnfold removes the line breaks of folded lines (a CR, LF or
  // CRLF followed by a space or tab). Decoded NUL bytes become U+FFFD.
  //
  // NS_ERROR_NULL_POINTER when aHeader or aResult is null,
  // NS_ERROR_OUT_OF_MEMORY; otherwise NS_OK.
  NS_IMETHOD DecodeHeader(const char* aHeader, const char* aDefaultCharset, PRBool aOverrideCharset,
                          PRBool aUnfold, char** aResult) = 0;

  // Encodes the UTF-8 text aHeader for a header field into *aResult (newly
  // allocated 8-bit text, free with NS_Free).
  //
  // Text that needs no encoding (printable ASCII and spaces, with no "=?"
  // in it) comes back unchanged. Any other text comes back whole as encoded
  // words in aCharset: Q when every character of the text is one byte in
  // that charset (single-byte charsets), B otherwise. Control characters
  // are always encoded. Words are separated by CRLF and a space, and no
  // line is longer than aEncodedWordSize, the first counting
  // aFieldNameLength bytes for the field's name; a character is never split
  // between two words, and a word of a stateful charset (ISO-2022-JP) ends
  // in its initial state. When aCharset is null, empty, unknown to iconv or
  // cannot hold the text exactly (every character must read back as
  // itself), UTF-8 is used instead.
  //
  // NS_ERROR_NULL_POINTER when aResult is null, NS_ERROR_ILLEGAL_VALUE when
  // aHeader is not valid UTF-8 or holds a NUL, NS_ERROR_NOT_IMPLEMENTED
  // for structured fields (addresses), NS_ERROR_OUT_OF_MEMORY.
  NS_IMETHOD EncodeHeader(const nsACString_internal& aHeader, PRBool aStructured,
                          const char* aCharset, PRInt32 aFieldNameLength, PRInt32 aEncodedWordSize,
                          char** aResult) = 0;
};

NS_DEFINE_STATIC_IID_ACCESSOR(nsIMimeConverter, NS_IMIMECONVERTER_IID)

#endif  // nsIMimeConverter_h__
