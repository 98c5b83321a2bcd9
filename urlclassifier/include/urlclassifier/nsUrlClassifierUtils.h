#ifndef nsUrlClassifierUtils_h__
#define nsUrlClassifierUtils_h__

// Canonicalisation of URLs into lookup keys, one public operation per step.
//
// A key is the canonical host directly followed by the canonical path:
// - host: percent-decoded once, stray dots removed, numeric IPv4 forms
//   (decimal, octal or hexadecimal parts, one to four of them) rewritten as
//   a dotted quad, lower-cased and re-escaped;
// - path: percent-decoded until nothing more decodes, re-escaped, runs of
//   slashes folded, the fragment dropped, the query kept.
// Escaping (ShouldURLEscape) applies to the bytes 0x00-0x20, '%' and
// 0x7F-0xFF, written as '%' and two upper-case hex digits.
//
// All text is bytes; no character-set conversion takes place. Every
// operation is linear in its input. The reference count is plain: an
// instance belongs to one thread. Instances may live on the stack (they are
// then never released). Not copyable.

#include <cstddef>
#include <string_view>

#include "urlclassifier/nsIUrlClassifierUtils.h"
#include "nsStringFwd.h"

class nsUrlClassifierUtils final : public nsIUrlClassifierUtils {
 public:
  nsUrlClassifierUtils() = default;
  ~nsUrlClassifierUtils() override = default;
  nsUrlClassifierUtils(const nsUrlClassifierUtils&) = delete;
  nsUrlClassifierUtils& operator=(const nsUrlClassifierUtils&) = delete;

  NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) override;
  NS_IMETHOD_(nsrefcnt) AddRef() override;
  NS_IMETHOD_(nsrefcnt) Release() override;

  NS_IMETHOD GetKeyForURI(nsIURI* aURI, nsACString_internal& aKey) override;

  // Always NS_OK.
  nsresult Init();

  // Appends the canonical host to out. Always NS_OK.
  nsresult CanonicalizeHostname(const nsACString_internal& hostname, nsACString_internal& out);
  // Replaces out with the canonical path. Always NS_OK.
  nsresult CanonicalizePath(const nsACString_internal& path, nsACString_internal& out);

  // Replaces out with hostname without leading, trailing and repeated dots.
  void CleanupHostname(const nsACString_internal& hostname, nsACString_internal& out);
  // Replaces out with the dotted quad that host spells, or empties it when
  // host is no numeric address. A host of fewer than 16 bytes is read only
  // up to its first space.
  void ParseIPAddress(const nsACString_internal& host, nsACString_internal& out);
  // Replaces out with the low `bytes` bytes of the number num (octal when
  // octalOk and num starts with '0', hexadecimal after "0x", else
  // decimal), most significant first, joined by dots; empty when num is no
  // number or bytes is 0.
  void CanonicalNum(const nsACString_internal& num, PRUint32 bytes, PRBool octalOk,
                    nsACString_internal& out);
  // Appends url to out with every byte that ShouldURLEscape escaped; with
  // collapseSlashes, runs of '/' come out as one. True when something was
  // escaped.
  bool SpecialEncode(const nsACString_internal& url, PRBool collapseSlashes,
                     nsACString_internal& out);
  bool ShouldURLEscape(unsigned char c) const;

 private:
  // The steps without strings of their own: the canonical path appended to
  // aOut, a numeric part (at most four bytes) and a whole numeric host
  // written into a caller's buffer (16 bytes for a host).
  void AppendCanonicalPath(std::string_view aPath, nsACString_internal& aOut);
  size_t WriteNumberPart(std::string_view aNum, PRUint32 aBytes, bool aOctalOk, char* aOut);
  size_t WriteIPAddress(std::string_view aHost, char* aOut);

  nsAutoRefCnt mRefCnt;
};

#endif  // nsUrlClassifierUtils_h__
