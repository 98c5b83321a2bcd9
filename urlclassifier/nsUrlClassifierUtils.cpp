#include "nsUrlClassifierUtils.h"

#include <prprf.h>

#include "nsCOMPtr.h"
#include "nsEscape.h"
#include "nsINestedURI.h"
#include "nsIURI.h"
#include "nsReadableUtils.h"
#include "nsString.h"
#include "nsVoidArray.h"

namespace {

// The escape class of every byte: 0x00-0x20, '%' and 0x7F-0xFF escape.
struct EscapeTable {
  bool escape[256];
  constexpr EscapeTable() : escape() {
    for (int c = 0; c < 256; ++c) escape[c] = c <= 0x20 || c == '%' || c >= 0x7F;
  }
};
constexpr EscapeTable kEscapeTable;

// Upper-case hex digit of 0 <= v <= 15.
char int_to_hex_digit(PRInt32 v) { return static_cast<char>(v <= 9 ? v + 48 : v + 55); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// Decodes every "%XX" triple of aText, again and again until none is
// left, in one pass: a decoded byte is pushed onto the output, and
// whenever the output ends in a triple it is decoded at once. Triples never
// overlap, so the order of decoding does not change the result, which is
// what repeated whole-text passes give, without their quadratic cost on
// input such as "%252525...".
bool UnescapeRepeatedly(const nsACString_internal& aText, nsACString_internal& aOut) {
  PRUint32 length = aText.Length();
  if (!aOut.SetLength(length)) return false;
  char* out = aOut.BeginWriting();
  const char* in = aText.BeginReading();
  PRUint32 n = 0;
  for (PRUint32 i = 0; i < length; ++i) {
    out[n++] = in[i];
    while (n >= 3 && out[n - 3] == '%') {
      int hi = HexValue(out[n - 2]), lo = HexValue(out[n - 1]);
      if (hi < 0 || lo < 0) break;
      out[n - 3] = static_cast<char>(hi * 16 + lo);
      n -= 2;
    }
  }
  return aOut.SetLength(n);
}

}  // namespace

// ---- nsISupports -------------------------------------------------------

NS_IMETHODIMP nsUrlClassifierUtils::QueryInterface(REFNSIID aIID, void** aInstancePtr) {
  static const QITableEntry kTable[] = {
      {&NS_GET_IID(nsIUrlClassifierUtils), 0},
      {&NS_GET_IID(nsISupports), 0},
      {nullptr, 0},
  };
  return NS_TableDrivenQI(this, kTable, aIID, aInstancePtr);
}

NS_IMETHODIMP_(nsrefcnt) nsUrlClassifierUtils::AddRef() { return ++mRefCnt; }

NS_IMETHODIMP_(nsrefcnt) nsUrlClassifierUtils::Release() {
  nsrefcnt count = --mRefCnt;
  if (count == 0) {
    mRefCnt = 1;  // a reference taken and dropped by the destructor must not free twice
    delete this;
    return 0;
  }
  return count;
}

nsresult nsUrlClassifierUtils::Init() { return NS_OK; }

// ---- keys ----------------------------------------------------------------

NS_IMETHODIMP nsUrlClassifierUtils::GetKeyForURI(nsIURI* aURI, nsACString_internal& aKey) {
  if (!aURI) return NS_ERROR_NULL_POINTER;
  nsCOMPtr<nsIURI> innerURI;
  nsCOMPtr<nsINestedURI> nestedURI = do_QueryInterface(aURI);
  if (nestedURI) {
    nsresult rv = nestedURI->GetInnermostURI(getter_AddRefs(innerURI));
    if (NS_FAILED(rv)) innerURI = nullptr;
  }
  if (!innerURI) innerURI = aURI;

  nsCAutoString host;
  innerURI->GetAsciiHost(host);
  if (host.IsEmpty()) return NS_ERROR_MALFORMED_URI;

  CanonicalizeHostname(host, aKey);

  nsCAutoString path;
  nsresult rv = innerURI->GetPath(path);
  if (NS_FAILED(rv)) return rv;

  PRInt32 ref = path.FindChar('#');
  if (ref != -1) path.SetLength(static_cast<PRUint32>(ref));

  nsCAutoString canonicalPath;
  CanonicalizePath(path, canonicalPath);
  aKey.Append(canonicalPath);
  return NS_OK;
}

nsresult nsUrlClassifierUtils::CanonicalizeHostname(const nsACString_internal& hostname,
                                                    nsACString_internal& out) {
  nsCAutoString unescaped;
  if (!NS_UnescapeURL(hostname.BeginReading(), static_cast<PRInt32>(hostname.Length()), 0,
                      unescaped)) {
    unescaped.Assign(hostname);
  }

  nsCAutoString cleaned;
  CleanupHostname(unescaped, cleaned);

  nsCAutoString address;
  ParseIPAddress(cleaned, address);
  if (!address.IsEmpty()) cleaned.Assign(address);

  ToLowerCase(cleaned);
  SpecialEncode(cleaned, PR_FALSE, out);
  return NS_OK;
}

nsresult nsUrlClassifierUtils::CanonicalizePath(const nsACString_internal& path,
                                                nsACString_internal& out) {
  out.Truncate();
  nsCAutoString decoded;
  if (!UnescapeRepeatedly(path, decoded)) return NS_OK;  // out of memory: empty result
  SpecialEncode(decoded, PR_TRUE, out);
  return NS_OK;
}

// ---- steps -----------------------------------------------------------------

void nsUrlClassifierUtils::CleanupHostname(const nsACString_internal& hostname,
                                           nsACString_internal& out) {
  out.Truncate();
  PRUint32 length = hostname.Length();
  if (!out.SetLength(length)) return;
  const char* in = hostname.BeginReading();
  char* dest = out.BeginWriting();
  PRUint32 n = 0;
  char prev = '\0';
  for (PRUint32 i = 0; i < length; ++i) {
    char c = in[i];
    if (!(c == '.' && (prev == '\0' || prev == '.'))) dest[n++] = c;
    prev = c;
  }
  while (n > 0 && dest[n - 1] == '.') --n;
  out.SetLength(n);
}

void nsUrlClassifierUtils::ParseIPAddress(const nsACString_internal& host,
                                          nsACString_internal& out) {
  out.Truncate();
  const char* begin = host.BeginReading();
  const char* end = host.EndReading();

  // Short hosts are read up to their first space only.
  if (host.Length() < 16) {
    const char* space = begin;
    if (FindCharInReadable(' ', space, end)) end = space;
  }

  for (const char* p = begin; p < end; ++p) {
    char c = *p;
    if (!IsHexDigit(c) && c != 'x' && c != 'X' && c != '.') return;
  }

  // The checked bytes hold no NUL, so the copy is a proper C string.
  nsCAutoString address(begin, static_cast<PRUint32>(end - begin));
  nsCStringArray parts;
  if (!parts.ParseString(address.get(), ".")) return;
  PRInt32 count = parts.Count();
  if (count > 4) return;

  // Octal reading is allowed unless a part that starts with '0' holds an
  // '8' or '9' before any lower-case 'x'.
  PRBool allowOctal = PR_TRUE;
  for (PRInt32 i = 0; i < count && allowOctal; ++i) {
    const nsCString* part = parts.CStringAt(i);
    if (part->Length() <= 1 || part->First() != '0') continue;
    for (PRUint32 j = 1; j < part->Length(); ++j) {
      char c = part->CharAt(j);
      if (c == 'x') break;
      if (c == '8' || c == '9') {
        allowOctal = PR_FALSE;
        break;
      }
    }
  }

  for (PRInt32 i = 0; i < count; ++i) {
    PRUint32 bytes = (i == count - 1) ? static_cast<PRUint32>(5 - count) : 1;
    nsCAutoString canonical;
    CanonicalNum(*parts.CStringAt(i), bytes, allowOctal, canonical);
    if (canonical.IsEmpty()) {
      out.Truncate();
      return;
    }
    if (!out.IsEmpty()) out.Append('.');
    out.Append(canonical);
  }
}

void nsUrlClassifierUtils::CanonicalNum(const nsACString_internal& num, PRUint32 bytes,
                                        PRBool octalOk, nsACString_internal& out) {
  out.Truncate();
  PRUint32 length = num.Length();
  if (length == 0) return;
  const char* p = num.BeginReading();

  auto allOf = [&](PRUint32 from, bool (*pred)(char)) {
    for (PRUint32 i = from; i < length; ++i) {
      if (!pred(p[i])) return false;
    }
    return true;
  };

  const char* format = nullptr;
  if (octalOk && length > 1 && p[0] == '0' && allOf(1, IsOctalDigit)) {
    format = "%o";
  } else if (allOf(0, IsDigit)) {
    format = "%u";
  } else if (length > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && allOf(2, IsHexDigit)) {
    format = p[1] == 'X' ? "0X%x" : "0x%x";
  } else {
    return;
  }

  nsCAutoString text(p, length);
  PRUint32 value = 0;
  if (PR_sscanf(text.get(), format, &value) != 1) return;

  // The parts are written most significant first. Counts above 4 give
  // leading zero parts; their text is written directly so that the
  // whole result costs one pass. A count whose text could not be held by
  // a string gives an empty result at once.
  if (bytes > 4) {
    uint64_t needed = (uint64_t{bytes} - 4) * 2 + 15;
    if (needed > nsACString_internal::kMaxLength || !out.SetCapacity(PRUint32(needed))) return;
  }
  for (PRUint32 i = bytes; i > 4; --i) {
    if (!out.AppendLiteral("0.")) {
      out.Truncate();
      return;
    }
  }
  PRUint32 shown = bytes < 4 ? bytes : 4;
  for (PRUint32 i = shown; i > 0; --i) {
    char buffer[20];
    PR_snprintf(buffer, sizeof(buffer), "%u", (value >> (8 * (i - 1))) & 0xFF);
    out.Append(buffer);
    if (i > 1) out.Append('.');
  }
}

bool nsUrlClassifierUtils::SpecialEncode(const nsACString_internal& url, PRBool collapseSlashes,
                                         nsACString_internal& out) {
  PRUint32 length = url.Length();
  PRUint32 start = out.Length();
  // Room for every byte escaped; trimmed to what was written at the end.
  uint64_t room = uint64_t{start} + uint64_t{length} * 3;
  if (room > nsACString_internal::kMaxLength || !out.SetLength(static_cast<PRUint32>(room))) {
    return false;
  }
  const unsigned char* in = reinterpret_cast<const unsigned char*>(url.BeginReading());
  char* dest = out.BeginWriting() + start;
  PRUint32 n = 0;
  bool escaped = false;
  unsigned char prev = '\0';
  for (PRUint32 i = 0; i < length; ++i) {
    unsigned char c = in[i];
    if (ShouldURLEscape(c)) {
      dest[n++] = '%';
      dest[n++] = int_to_hex_digit(c >> 4);
      dest[n++] = int_to_hex_digit(c & 0x0F);
      escaped = true;
    } else if (!(collapseSlashes && c == '/' && prev == '/')) {
      dest[n++] = static_cast<char>(c);
    }
    prev = c;
  }
  out.SetLength(start + n);
  return escaped;
}

bool nsUrlClassifierUtils::ShouldURLEscape(unsigned char c) const { return kEscapeTable.escape[c]; }
