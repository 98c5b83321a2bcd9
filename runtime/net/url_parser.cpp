// The URL parser: a state machine over the input's bytes, one handler per
// state, dispatched through a table. Bytes of UTF-8 sequences are carried
// along and percent-encoded byte by byte where a state encodes.
#include <array>
#include <string>

#include "nsURLRecord.h"
#include "url_encode.h"

namespace net {
namespace {

enum class State : uint8_t {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
  kCount
};

constexpr int kEOF = -1;

bool IsWindowsDriveLetter(std::string_view s) {
  return s.size() == 2 && IsASCIIAlpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool IsNormalizedWindowsDriveLetter(std::string_view s) {
  return IsWindowsDriveLetter(s) && s[1] == ':';
}

bool StartsWithWindowsDriveLetter(std::string_view s) {
  if (s.size() < 2 || !IsWindowsDriveLetter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool IsSingleDotSegment(std::string_view s) {
  return s == "." || EqualsASCIIIgnoreCase(s, "%2e");
}

bool IsDoubleDotSegment(std::string_view s) {
  return s == ".." || EqualsASCIIIgnoreCase(s, ".%2e") || EqualsASCIIIgnoreCase(s, "%2e.") ||
         EqualsASCIIIgnoreCase(s, "%2e%2e");
}

// Strips leading and trailing C0 controls and spaces, drops every tab and
// newline, and reads invalid UTF-8 as U+FFFD.
std::string Preprocess(std::string_view in) {
  size_t b = 0, e = in.size();
  while (b < e && static_cast<unsigned char>(in[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(in[e - 1]) <= 0x20) --e;
  std::string out;
  out.reserve(e - b);
  for (size_t i = b; i < e; ++i) {
    char c = in[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return SanitizeUTF8(out);
}

class Parser {
 public:
  Parser(std::string input, const nsURLRecord* base, nsURLRecord* url)
      : mInput(std::move(input)), mBase(base), mURL(url) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  nsURLParseError Run();

 private:
  using Handler = nsURLParseError (Parser::*)(int c);
  static const std::array<Handler, static_cast<size_t>(State::kCount)> kHandlers;

  nsURLParseError SchemeStart(int c);
  nsURLParseError Scheme(int c);
  nsURLParseError NoScheme(int c);
  nsURLParseError SpecialRelativeOrAuthority(int c);
  nsURLParseError PathOrAuthority(int c);
  nsURLParseError Relative(int c);
  nsURLParseError RelativeSlash(int c);
  nsURLParseError SpecialAuthoritySlashes(int c);
  nsURLParseError SpecialAuthorityIgnoreSlashes(int c);
  nsURLParseError Authority(int c);
  nsURLParseError Host(int c);
  nsURLParseError Port(int c);
  nsURLParseError File(int c);
  nsURLParseError FileSlash(int c);
  nsURLParseError FileHost(int c);
  nsURLParseError PathStart(int c);
  nsURLParseError Path(int c);
  nsURLParseError OpaquePath(int c);
  nsURLParseError Query(int c);
  nsURLParseError Fragment(int c);

  bool Special() const { return mURL->IsSpecial(); }
  // The text after the current byte.
  std::string_view Remaining() const {
    size_t next = mPointer + 1;
    return next <= mInput.size() ? std::string_view(mInput).substr(next) : std::string_view();
  }
  std::string_view FromPointer() const {
    return mPointer <= mInput.size() ? std::string_view(mInput).substr(mPointer)
                                     : std::string_view();
  }
  // Ends a host, path or query part: EOF, '/', '?', '#' and, for special
  // URLs, '\'.
  bool IsPartEnd(int c) const {
    return c == kEOF || c == '/' || c == '?' || c == '#' || (Special() && c == '\\');
  }
  void Back() { --mPointer; }  // the loop's increment then re-reads this byte
  void CopyHostFromBase() {
    mURL->hasHost = mBase->hasHost;
    mURL->host = mBase->host;
  }
  void CopyAuthorityFromBase() {
    mURL->username = mBase->username;
    mURL->password = mBase->password;
    CopyHostFromBase();
    mURL->port = mBase->port;
  }
  bool InheritBasePathAndQuery(int c);
  void ShortenPath();
  void StartQuery() {
    mURL->hasQuery = true;
    mURL->query.clear();
    mState = State::kQuery;
  }
  void StartFragment() {
    mURL->hasFragment = true;
    mURL->fragment.clear();
    mState = State::kFragment;
  }

  std::string mInput;
  const nsURLRecord* mBase;
  nsURLRecord* mURL;
  State mState = State::kSchemeStart;
  std::string mBuffer;
  size_t mPointer = 0;
  uint32_t mPortValue = 0;  // saturates above 65535
  bool mPortDigitSeen = false;
  bool mAtSignSeen = false;
  bool mInsideBrackets = false;
  bool mPasswordTokenSeen = false;
};

const std::array<Parser::Handler, static_cast<size_t>(State::kCount)> Parser::kHandlers = {
    &Parser::SchemeStart,
    &Parser::Scheme,
    &Parser::NoScheme,
    &Parser::SpecialRelativeOrAuthority,
    &Parser::PathOrAuthority,
    &Parser::Relative,
    &Parser::RelativeSlash,
    &Parser::SpecialAuthoritySlashes,
    &Parser::SpecialAuthorityIgnoreSlashes,
    &Parser::Authority,
    &Parser::Host,
    &Parser::Port,
    &Parser::File,
    &Parser::FileSlash,
    &Parser::FileHost,
    &Parser::PathStart,
    &Parser::Path,
    &Parser::OpaquePath,
    &Parser::Query,
    &Parser::Fragment,
};

nsURLParseError Parser::Run() {
  // mPointer is unsigned; a step back from 0 wraps and the increment below
  // brings it back to 0, which is well defined for unsigned arithmetic.
  for (mPointer = 0;; ++mPointer) {
    int c = mPointer < mInput.size() ? static_cast<unsigned char>(mInput[mPointer]) : kEOF;
    nsURLParseError rv = (this->*kHandlers[static_cast<size_t>(mState)])(c);
    if (rv != nsURLParseError::kOk) return rv;
    // A handler that stepped back re-reads its byte (or EOF) in the next state.
    if (mPointer == mInput.size()) return nsURLParseError::kOk;
  }
}

// A reference without a scheme or leading slash keeps the base's path and
// query: c then starts a new query ('?'), a fragment ('#'), ends the URL
// (EOF), or starts a relative path, which drops the query. True in the last
// case: the caller trims the path and re-reads c in the path state.
bool Parser::InheritBasePathAndQuery(int c) {
  mURL->path = mBase->path;
  mURL->hasQuery = mBase->hasQuery;
  mURL->query = mBase->query;
  if (c == '?') {
    StartQuery();
  } else if (c == '#') {
    StartFragment();
  } else if (c != kEOF) {
    mURL->hasQuery = false;
    mURL->query.clear();
    return true;
  }
  return false;
}

void Parser::ShortenPath() {
  std::vector<std::string>& path = mURL->path;
  if (mURL->scheme == "file" && path.size() == 1 && IsNormalizedWindowsDriveLetter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

nsURLParseError Parser::SchemeStart(int c) {
  if (c != kEOF && IsASCIIAlpha(static_cast<unsigned char>(c))) {
    mBuffer += ASCIILower(static_cast<char>(c));
    mState = State::kScheme;
  } else {
    mState = State::kNoScheme;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Scheme(int c) {
  if (c != kEOF && (IsASCIIAlpha(static_cast<unsigned char>(c)) ||
                    IsASCIIDigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                    c == '.')) {
    mBuffer += ASCIILower(static_cast<char>(c));
    return nsURLParseError::kOk;
  }
  if (c == ':') {
    mURL->scheme = std::move(mBuffer);
    mBuffer.clear();
    if (mURL->scheme == "file") {
      mState = State::kFile;
    } else if (Special() && mBase && mBase->scheme == mURL->scheme) {
      mState = State::kSpecialRelativeOrAuthority;
    } else if (Special()) {
      mState = State::kSpecialAuthoritySlashes;
    } else if (!Remaining().empty() && Remaining()[0] == '/') {
      mState = State::kPathOrAuthority;
      ++mPointer;
    } else {
      mURL->hasOpaquePath = true;
      mURL->opaquePath.clear();
      mState = State::kOpaquePath;
    }
    return nsURLParseError::kOk;
  }
  // Not a scheme after all: start over without one.
  mBuffer.clear();
  mState = State::kNoScheme;
  mPointer = static_cast<size_t>(-1);
  return nsURLParseError::kOk;
}

nsURLParseError Parser::NoScheme(int c) {
  if (!mBase || (mBase->hasOpaquePath && c != '#')) return nsURLParseError::kMissingScheme;
  if (mBase->hasOpaquePath && c == '#') {
    mURL->scheme = mBase->scheme;
    mURL->hasOpaquePath = true;
    mURL->opaquePath = mBase->opaquePath;
    mURL->hasQuery = mBase->hasQuery;
    mURL->query = mBase->query;
    StartFragment();
  } else if (mBase->scheme != "file") {
    mState = State::kRelative;
    Back();
  } else {
    mState = State::kFile;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::SpecialRelativeOrAuthority(int c) {
  if (c == '/' && !Remaining().empty() && Remaining()[0] == '/') {
    mState = State::kSpecialAuthorityIgnoreSlashes;
    ++mPointer;
  } else {
    mState = State::kRelative;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::PathOrAuthority(int c) {
  if (c == '/') {
    mState = State::kAuthority;
  } else {
    mState = State::kPath;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Relative(int c) {
  mURL->scheme = mBase->scheme;
  if (c == '/' || (Special() && c == '\\')) {
    mState = State::kRelativeSlash;
    return nsURLParseError::kOk;
  }
  CopyAuthorityFromBase();
  if (InheritBasePathAndQuery(c)) {
    ShortenPath();
    mState = State::kPath;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::RelativeSlash(int c) {
  if (Special() && (c == '/' || c == '\\')) {
    mState = State::kSpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    mState = State::kAuthority;
  } else {
    CopyAuthorityFromBase();
    mState = State::kPath;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::SpecialAuthoritySlashes(int c) {
  if (c == '/' && !Remaining().empty() && Remaining()[0] == '/') {
    ++mPointer;
  } else {
    Back();
  }
  mState = State::kSpecialAuthorityIgnoreSlashes;
  return nsURLParseError::kOk;
}

nsURLParseError Parser::SpecialAuthorityIgnoreSlashes(int c) {
  if (c != '/' && c != '\\') {
    mState = State::kAuthority;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Authority(int c) {
  if (c == '@') {
    if (mAtSignSeen) mBuffer.insert(0, "%40");
    mAtSignSeen = true;
    for (char ch : mBuffer) {
      if (ch == ':' && !mPasswordTokenSeen) {
        mPasswordTokenSeen = true;
        continue;
      }
      AppendEncoded(static_cast<unsigned char>(ch), kUserinfoSet,
                    mPasswordTokenSeen ? mURL->password : mURL->username);
    }
    mBuffer.clear();
    return nsURLParseError::kOk;
  }
  if (IsPartEnd(c)) {
    if (mAtSignSeen && mBuffer.empty()) return nsURLParseError::kHostMissing;
    // Re-read the buffered bytes as the host.
    mPointer -= mBuffer.size() + 1;
    mBuffer.clear();
    mState = State::kHost;
    return nsURLParseError::kOk;
  }
  mBuffer += static_cast<char>(c);
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Host(int c) {
  if (c == ':' && !mInsideBrackets) {
    if (mBuffer.empty()) return nsURLParseError::kHostMissing;
    nsURLParseError rv = NS_ParseURLHost(mBuffer, !Special(), &mURL->host);
    if (rv != nsURLParseError::kOk) return rv;
    mURL->hasHost = true;
    mBuffer.clear();
    mState = State::kPort;
    return nsURLParseError::kOk;
  }
  if (IsPartEnd(c)) {
    Back();
    if (Special() && mBuffer.empty()) return nsURLParseError::kHostMissing;
    nsURLParseError rv = NS_ParseURLHost(mBuffer, !Special(), &mURL->host);
    if (rv != nsURLParseError::kOk) return rv;
    mURL->hasHost = true;
    mBuffer.clear();
    mState = State::kPathStart;
    return nsURLParseError::kOk;
  }
  if (c == '[') mInsideBrackets = true;
  if (c == ']') mInsideBrackets = false;
  mBuffer += static_cast<char>(c);
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Port(int c) {
  if (c != kEOF && IsASCIIDigit(static_cast<unsigned char>(c))) {
    // The value saturates so that any number of leading zeros or digits is
    // read safely.
    mPortDigitSeen = true;
    mPortValue = mPortValue * 10 + static_cast<uint32_t>(c - '0');
    if (mPortValue > 65535) mPortValue = 65536;
    return nsURLParseError::kOk;
  }
  if (IsPartEnd(c)) {
    if (mPortDigitSeen) {
      if (mPortValue > 65535) return nsURLParseError::kInvalidPort;
      int32_t port = static_cast<int32_t>(mPortValue);
      mURL->port = (port == NS_URLDefaultPort(mURL->scheme)) ? -1 : port;
    }
    mState = State::kPathStart;
    Back();
    return nsURLParseError::kOk;
  }
  return nsURLParseError::kInvalidPort;
}

nsURLParseError Parser::File(int c) {
  mURL->scheme = "file";
  mURL->hasHost = true;
  mURL->host.clear();
  if (c == '/' || c == '\\') {
    mState = State::kFileSlash;
    return nsURLParseError::kOk;
  }
  if (mBase && mBase->scheme == "file") {
    CopyHostFromBase();
    if (InheritBasePathAndQuery(c)) {
      if (!StartsWithWindowsDriveLetter(FromPointer())) {
        ShortenPath();
      } else {
        mURL->path.clear();
      }
      mState = State::kPath;
      Back();
    }
    return nsURLParseError::kOk;
  }
  mState = State::kPath;
  Back();
  return nsURLParseError::kOk;
}

nsURLParseError Parser::FileSlash(int c) {
  if (c == '/' || c == '\\') {
    mState = State::kFileHost;
    return nsURLParseError::kOk;
  }
  if (mBase && mBase->scheme == "file") {
    CopyHostFromBase();
    if (!StartsWithWindowsDriveLetter(FromPointer()) && !mBase->path.empty() &&
        IsNormalizedWindowsDriveLetter(mBase->path[0])) {
      mURL->path.push_back(mBase->path[0]);
    }
  }
  mState = State::kPath;
  Back();
  return nsURLParseError::kOk;
}

nsURLParseError Parser::FileHost(int c) {
  if (c == kEOF || c == '/' || c == '\\' || c == '?' || c == '#') {
    Back();
    if (IsWindowsDriveLetter(mBuffer)) {
      // "file://C:/x": the drive letter is the first path segment.
      mState = State::kPath;
    } else if (mBuffer.empty()) {
      mURL->hasHost = true;
      mURL->host.clear();
      mState = State::kPathStart;
    } else {
      nsURLParseError rv = NS_ParseURLHost(mBuffer, false, &mURL->host);
      if (rv != nsURLParseError::kOk) return rv;
      if (mURL->host == "localhost") mURL->host.clear();
      mURL->hasHost = true;
      mBuffer.clear();
      mState = State::kPathStart;
    }
    return nsURLParseError::kOk;
  }
  mBuffer += static_cast<char>(c);
  return nsURLParseError::kOk;
}

nsURLParseError Parser::PathStart(int c) {
  if (Special()) {
    mState = State::kPath;
    if (c != '/' && c != '\\') Back();
  } else if (c == '?') {
    StartQuery();
  } else if (c == '#') {
    StartFragment();
  } else if (c != kEOF) {
    mState = State::kPath;
    if (c != '/') Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Path(int c) {
  bool slash = c == '/' || (Special() && c == '\\');
  if (c == kEOF || slash || c == '?' || c == '#') {
    if (IsDoubleDotSegment(mBuffer)) {
      ShortenPath();
      if (!slash) mURL->path.emplace_back();
    } else if (IsSingleDotSegment(mBuffer) && !slash) {
      mURL->path.emplace_back();
    } else if (!IsSingleDotSegment(mBuffer)) {
      if (mURL->scheme == "file" && mURL->path.empty() && IsWindowsDriveLetter(mBuffer)) {
        mBuffer[1] = ':';
      }
      mURL->path.push_back(std::move(mBuffer));
    }
    mBuffer.clear();
    if (c == '?') StartQuery();
    if (c == '#') StartFragment();
    return nsURLParseError::kOk;
  }
  AppendEncoded(static_cast<unsigned char>(c), kPathSet, mBuffer);
  return nsURLParseError::kOk;
}

nsURLParseError Parser::OpaquePath(int c) {
  if (c == '?') {
    StartQuery();
  } else if (c == '#') {
    StartFragment();
  } else if (c == ' ') {
    // A space right before the query or fragment would be lost when the
    // serialized URL is parsed again, so it is encoded.
    std::string_view rest = Remaining();
    bool beforeDelimiter = !rest.empty() && (rest[0] == '?' || rest[0] == '#');
    mURL->opaquePath += beforeDelimiter ? "%20" : " ";
  } else if (c != kEOF) {
    AppendEncoded(static_cast<unsigned char>(c), kC0ControlSet, mURL->opaquePath);
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Query(int c) {
  if (c == '#' || c == kEOF) {
    AppendEncoded(mBuffer, Special() ? kSpecialQuerySet : kQuerySet, mURL->query);
    mBuffer.clear();
    if (c == '#') StartFragment();
    return nsURLParseError::kOk;
  }
  mBuffer += static_cast<char>(c);
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Fragment(int c) {
  if (c != kEOF) AppendEncoded(static_cast<unsigned char>(c), kFragmentSet, mURL->fragment);
  return nsURLParseError::kOk;
}

}  // namespace
}  // namespace net

int32_t NS_URLDefaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

nsURLParseError NS_ParseURLRecord(std::string_view input, const nsURLRecord* base,
                                  nsURLRecord* out) {
  if (input.size() > kMaxURLLength) return nsURLParseError::kTooLong;
  *out = nsURLRecord();
  net::Parser parser(net::Preprocess(input), base, out);
  return parser.Run();
}
