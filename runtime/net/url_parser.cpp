// The URL parser: a state machine over the input's bytes, one handler per
// state. Each component is written straight
// into the record's text in serialized form, so an input that needs no
// rewriting is copied once; the handlers of the long states (host, path,
// query, fragment) take whole runs of bytes at a time. Bytes of UTF-8
// sequences are carried along and percent-encoded byte by byte where a
// state encodes.
#include <cstring>
#include <string>

#include "nsURLRecord.h"
#include "url_encode.h"
#include "url_host.h"
#include "url_override.h"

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

// Whether a segment may be a dot segment at all: short, and starting with
// '.' or '%'.
bool MayBeDotSegment(std::string_view s) {
  return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}

bool IsSingleDotSegment(std::string_view s) {
  return s == "." || EqualsASCIIIgnoreCase(s, "%2e");
}

bool IsDoubleDotSegment(std::string_view s) {
  return s == ".." || EqualsASCIIIgnoreCase(s, ".%2e") || EqualsASCIIIgnoreCase(s, "%2e.") ||
         EqualsASCIIIgnoreCase(s, "%2e%2e");
}

bool IsSpecialScheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Sets *tabOrNewline when text holds '\t', '\n' or '\r', *nonASCII when it
// holds a byte above 0x7F; eight bytes a step.
void ScanForTabNewlineAndNonASCII(std::string_view text, bool* tabOrNewline, bool* nonASCII) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    memcpy(&w, text.data() + i, 8);
    *nonASCII |= (w & kHigh) != 0;
    // Some byte below 0x0E: look at the eight one by one.
    if (((w - kOnes * 0x0E) & ~w & kHigh) == 0) continue;
    for (size_t j = i; j < i + 8; ++j) {
      char c = text[j];
      *tabOrNewline |= c == '\t' || c == '\n' || c == '\r';
    }
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    *tabOrNewline |= c == '\t' || c == '\n' || c == '\r';
    *nonASCII |= static_cast<unsigned char>(c) >= 0x80;
  }
}

// Strips leading and trailing C0 controls and spaces (unless the text is a
// setter's value, which keeps them), drops every tab and newline, and reads
// invalid UTF-8 as U+FFFD. Returns the text to parse: input itself when
// nothing needs changing (the common case, which costs one scan), else
// *scratch.
std::string_view Preprocess(std::string_view in, bool trim, std::string* scratch) {
  size_t b = 0, e = in.size();
  while (trim && b < e && static_cast<unsigned char>(in[b]) <= 0x20) ++b;
  while (trim && e > b && static_cast<unsigned char>(in[e - 1]) <= 0x20) --e;
  std::string_view trimmed = in.substr(b, e - b);
  bool tabOrNewline = false, nonASCII = false;
  ScanForTabNewlineAndNonASCII(trimmed, &tabOrNewline, &nonASCII);
  if (tabOrNewline) {
    scratch->reserve(trimmed.size());
    for (char c : trimmed) {
      if (c != '\t' && c != '\n' && c != '\r') *scratch += c;
    }
    trimmed = *scratch;
  }
  if (nonASCII && !IsValidUTF8(trimmed)) {
    *scratch = SanitizeUTF8(trimmed);
    trimmed = *scratch;
  }
  return trimmed;
}

class Parser {
 public:
  Parser(std::string_view input, const nsURLRecord* base, nsURLRecord* url)
      : mInput(input), mBase(base), mURL(url), mHref(url->href) {}
  // A setter's run: starts in `state` and stops where that part of the URL
  // ends; `old` is the URL being changed, url a scratch record that holds
  // its scheme (for every state but the scheme's).
  Parser(std::string_view input, const nsURLRecord& old, nsURLRecord* url, State state,
         bool hostnameOnly)
      : mInput(input), mBase(nullptr), mURL(url), mHref(url->href), mOld(&old),
        mHostnameOnly(hostnameOnly), mState(state), mSpecial(old.IsSpecial()) {
    // The host states read their text from the start to the part's end.
    mAuthorityEnd = FindPartEnd(0);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  nsURLParseError Run();
  nsURLParseError RunLoop();
  bool SchemeSet() const { return mSchemeSet; }
  bool PortSet() const { return mPortSet; }

 private:
  nsURLParseError Step(int c);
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
  void OverrideScheme();

  uint32_t HrefSize() const { return static_cast<uint32_t>(mHref.size()); }
  int At(size_t i) const { return i < mInput.size() ? static_cast<unsigned char>(mInput[i]) : kEOF; }
  std::string_view FromPointer() const {
    return mPointer <= mInput.size() ? mInput.substr(mPointer) : std::string_view();
  }
  // Ends a host, path or query part: EOF, '/', '?', '#' and, for special
  // URLs, '\'.
  bool IsPartEnd(int c) const {
    return c == kEOF || InEncodeSet(static_cast<unsigned char>(c), PartEndSet());
  }
  EncodeSet PartEndSet() const { return mSpecial ? kSpecialPathSegmentEnd : kPathSegmentEnd; }
  // Where the part that starts at `from` ends: the first part end byte, or
  // the end of the input.
  size_t FindPartEnd(size_t from) const {
    EncodeSet set = PartEndSet();
    while (from < mInput.size() && !InEncodeSet(static_cast<unsigned char>(mInput[from]), set)) {
      ++from;
    }
    return from;
  }
  void Back() { --mPointer; }  // the loop's increment then re-reads this byte
  // A setter's part is complete: the loop ends after this step.
  void Stop() { mPointer = mInput.size(); }
  // The loop's increment then reads input[next].
  void ContinueAt(size_t next) { mPointer = next - 1; }

  void SetScheme(std::string_view scheme);
  void BeginAuthority();
  void EndUserinfo();
  nsURLParseError WriteHost(std::string_view text, bool special);
  void CopyHostFromBase();
  void CopyAuthorityFromBase();
  void BeginPath();
  bool InheritBasePathAndQuery(int c);
  void ShortenPath();
  void StartQuery();
  void StartFragment();
  bool IsFile() const { return mURL->schemeEnd == 4 && mHref.compare(0, 4, "file") == 0; }
  std::string_view CurrentPath() const {
    return std::string_view(mHref).substr(mURL->pathStart);
  }

  std::string_view mInput;
  const nsURLRecord* mBase;
  nsURLRecord* mURL;
  std::string& mHref;
  const nsURLRecord* mOld = nullptr;  // a setter's URL; null in a plain parse
  bool mHostnameOnly = false;         // a setter's host without a port
  State mState = State::kSchemeStart;
  size_t mPointer = 0;
  size_t mBufferStart = 0;     // where the buffered authority or host text starts
  size_t mAuthorityEnd = 0;    // where the authority's text ends in the input
  uint32_t mSegmentStart = 0;  // where the open path segment's text starts in mHref
  uint32_t mPortValue = 0;     // saturates above 65535
  bool mSpecial = false;
  bool mPortDigitSeen = false;
  bool mPasswordTokenSeen = false;
  bool mPathStarted = false;
  bool mSegmentOpen = false;
  bool mSchemeSet = false;
  bool mPortSet = false;
};

// A switch rather than a table of member pointers: the calls are direct,
// so the small handlers are inlined.
nsURLParseError Parser::Step(int c) {
  switch (mState) {
    case State::kSchemeStart: return SchemeStart(c);
    case State::kScheme: return Scheme(c);
    case State::kNoScheme: return NoScheme(c);
    case State::kSpecialRelativeOrAuthority: return SpecialRelativeOrAuthority(c);
    case State::kPathOrAuthority: return PathOrAuthority(c);
    case State::kRelative: return Relative(c);
    case State::kRelativeSlash: return RelativeSlash(c);
    case State::kSpecialAuthoritySlashes: return SpecialAuthoritySlashes(c);
    case State::kSpecialAuthorityIgnoreSlashes: return SpecialAuthorityIgnoreSlashes(c);
    case State::kAuthority: return Authority(c);
    case State::kHost: return Host(c);
    case State::kPort: return Port(c);
    case State::kFile: return File(c);
    case State::kFileSlash: return FileSlash(c);
    case State::kFileHost: return FileHost(c);
    case State::kPathStart: return PathStart(c);
    case State::kPath: return Path(c);
    case State::kOpaquePath: return OpaquePath(c);
    case State::kQuery: return Query(c);
    case State::kFragment: return Fragment(c);
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Run() {
  mHref.reserve(mInput.size() + 8);
  nsURLParseError rv = RunLoop();
  if (rv != nsURLParseError::kOk) return rv;
  BeginPath();
  // Without a host, a path that starts with "//" is written after "/.".
  if (!mURL->hasHost && !mURL->hasOpaquePath && CurrentPath().substr(0, 2) == "//") {
    mHref.insert(mURL->pathStart, "/.");
    mURL->pathStart += 2;
    if (mURL->queryStart != nsURLRecord::kNone) mURL->queryStart += 2;
    if (mURL->fragmentStart != nsURLRecord::kNone) mURL->fragmentStart += 2;
  }
  return nsURLParseError::kOk;
}

// The state machine's loop, all of a setter's run: its part ends the text,
// and the path needs no "/." there (the setter writes the whole URL afresh).
nsURLParseError Parser::RunLoop() {
  // mPointer is unsigned; a step back from 0 wraps and the increment below
  // brings it back to 0, which is well defined for unsigned arithmetic.
  for (mPointer = 0;; ++mPointer) {
    nsURLParseError rv = Step(At(mPointer));
    if (rv != nsURLParseError::kOk) return rv;
    // A handler that stepped back re-reads its byte (or EOF) in the next state.
    if (mPointer >= mInput.size() && mPointer != static_cast<size_t>(-1)) break;
  }
  return nsURLParseError::kOk;
}

// Writes "scheme:" as the start of the text.
void Parser::SetScheme(std::string_view scheme) {
  mHref.assign(scheme);
  mHref += ':';
  mURL->schemeEnd = static_cast<uint32_t>(scheme.size());
  mSpecial = IsSpecialScheme(scheme);
}

void Parser::BeginAuthority() {
  mHref += "//";
  mURL->hasHost = true;
  mURL->usernameEnd = HrefSize();
  mBufferStart = mPointer + 1;
}

// Ends the userinfo that Authority wrote: an empty password loses its ':',
// and userinfo that is not empty gets its '@'.
void Parser::EndUserinfo() {
  if (!mPasswordTokenSeen) {
    mURL->usernameEnd = HrefSize();
  } else if (HrefSize() == mURL->usernameEnd + 1) {
    mHref.pop_back();
  }
  if (HrefSize() > mURL->schemeEnd + 3) mHref += '@';
  mURL->hostStart = HrefSize();
}

nsURLParseError Parser::WriteHost(std::string_view text, bool special) {
  mURL->hostStart = HrefSize();
  nsURLParseError rv = AppendURLHost(text, !special, mHref);
  if (rv != nsURLParseError::kOk) return rv;
  mURL->hasHost = true;
  mURL->hostEnd = HrefSize();
  return nsURLParseError::kOk;
}

void Parser::CopyHostFromBase() {
  // Only file URLs take the host alone; they have no userinfo or port.
  mURL->hostStart = HrefSize();
  mHref.append(mBase->Host());
  mURL->hostEnd = HrefSize();
}

// Copies "//userinfo@host:port" of the base; mHref holds just the scheme
// and ':', the same as the base's.
void Parser::CopyAuthorityFromBase() {
  mURL->hasHost = mBase->hasHost;
  if (!mBase->hasHost) return;
  // A base with a host has no "/." before its path: the authority ends
  // where the path starts.
  mHref.append(mBase->href, mHref.size(), mBase->pathStart - mHref.size());
  mURL->usernameEnd = mBase->usernameEnd;
  mURL->hostStart = mBase->hostStart;
  mURL->hostEnd = mBase->hostEnd;
  mURL->port = mBase->port;
}

// Marks where the path starts, once: everything written so far belongs to
// the scheme and the authority.
void Parser::BeginPath() {
  if (mPathStarted) return;
  mPathStarted = true;
  if (!mURL->hasHost) {
    mURL->usernameEnd = mURL->hostStart = mURL->hostEnd = HrefSize();
  }
  mURL->pathStart = HrefSize();
}

// A reference without a scheme or leading slash keeps the base's path and
// query: c then starts a new query ('?'), a fragment ('#'), ends the URL
// (EOF), or starts a relative path, which drops the query. True in the last
// case: the caller trims the path and re-reads c in the path state.
bool Parser::InheritBasePathAndQuery(int c) {
  BeginPath();
  mHref.append(mBase->Path());
  if (mBase->HasQuery()) {
    mURL->queryStart = HrefSize();
    mHref += '?';
    mHref.append(mBase->Query());
  }
  if (c == '?') {
    StartQuery();
  } else if (c == '#') {
    StartFragment();
  } else if (c != kEOF) {
    if (mURL->queryStart != nsURLRecord::kNone) {
      mHref.resize(mURL->queryStart);
      mURL->queryStart = nsURLRecord::kNone;
    }
    return true;
  }
  return false;
}

// Drops the last path segment; a file URL's lone drive letter stays.
void Parser::ShortenPath() {
  std::string_view path = CurrentPath();
  if (IsFile() && path.size() == 3 && IsNormalizedWindowsDriveLetter(path.substr(1))) return;
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) mHref.resize(mURL->pathStart + slash);
}

void Parser::StartQuery() {
  BeginPath();
  if (mURL->queryStart != nsURLRecord::kNone) mHref.resize(mURL->queryStart);
  mURL->queryStart = HrefSize();
  mHref += '?';
  mState = State::kQuery;
}

void Parser::StartFragment() {
  BeginPath();
  mURL->fragmentStart = HrefSize();
  mHref += '#';
  mState = State::kFragment;
}

nsURLParseError Parser::SchemeStart(int c) {
  if (c != kEOF && IsASCIIAlpha(static_cast<unsigned char>(c))) {
    mState = State::kScheme;
  } else if (mOld) {
    return nsURLParseError::kInvalidScheme;
  } else {
    mState = State::kNoScheme;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Scheme(int) {
  // The whole scheme in one step: letters, digits, '+', '-', '.' up to ':'.
  size_t end = mPointer;
  while (end < mInput.size()) {
    unsigned char u = static_cast<unsigned char>(mInput[end]);
    if (!IsASCIIAlpha(u) && !IsASCIIDigit(u) && u != '+' && u != '-' && u != '.') break;
    ++end;
  }
  if (At(end) != ':') {
    if (mOld) return nsURLParseError::kInvalidScheme;
    // Not a scheme after all: start over without one.
    mState = State::kNoScheme;
    mPointer = static_cast<size_t>(-1);
    return nsURLParseError::kOk;
  }
  mHref.assign(mInput.substr(0, end));
  for (char& ch : mHref) ch = ASCIILower(ch);
  mHref += ':';
  mURL->schemeEnd = static_cast<uint32_t>(end);
  mSpecial = IsSpecialScheme(mURL->Scheme());
  mPointer = end;  // at ':'
  if (mOld) {
    OverrideScheme();
    return nsURLParseError::kOk;
  }
  if (IsFile()) {
    mState = State::kFile;
  } else if (mSpecial && mBase && mBase->Scheme() == mURL->Scheme()) {
    mState = State::kSpecialRelativeOrAuthority;
  } else if (mSpecial) {
    int third = At(end + 3);
    if (At(end + 1) == '/' && At(end + 2) == '/' && third != '/' && third != '\\') {
      // "scheme://host": straight to the authority, as the slash states
      // would go.
      mPointer = end + 2;
      BeginAuthority();
      mState = State::kAuthority;
      return Authority(At(++mPointer));
    }
    mState = State::kSpecialAuthoritySlashes;
  } else if (At(mPointer + 1) == '/') {
    mState = State::kPathOrAuthority;
    ++mPointer;
  } else {
    mURL->hasOpaquePath = true;
    BeginPath();
    mState = State::kOpaquePath;
  }
  return nsURLParseError::kOk;
}

// A setter's scheme replaces the URL's only where the URL stays what it
// is: special or not, and a file URL only without userinfo and port, or
// with a host when it leaves "file".
void Parser::OverrideScheme() {
  Stop();
  std::string_view scheme = mURL->Scheme();
  if (mOld->IsSpecial() != mSpecial) return;
  bool credentials = !mOld->Username().empty() || !mOld->Password().empty();
  if (scheme == "file" && (credentials || mOld->Port() != -1)) return;
  if (mOld->Scheme() == "file" && mOld->Host().empty()) return;
  mSchemeSet = true;
}

nsURLParseError Parser::NoScheme(int c) {
  if (!mBase || (mBase->hasOpaquePath && c != '#')) return nsURLParseError::kMissingScheme;
  if (mBase->hasOpaquePath && c == '#') {
    SetScheme(mBase->Scheme());
    mURL->hasOpaquePath = true;
    BeginPath();
    mHref.append(mBase->href, mBase->pathStart, mBase->HrefWithoutFragment().size() - mBase->pathStart);
    mURL->queryStart = mBase->queryStart;
    StartFragment();
  } else if (mBase->Scheme() != "file") {
    mState = State::kRelative;
    Back();
  } else {
    mState = State::kFile;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::SpecialRelativeOrAuthority(int c) {
  if (c == '/' && At(mPointer + 1) == '/') {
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
    BeginAuthority();
  } else {
    mState = State::kPath;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Relative(int c) {
  SetScheme(mBase->Scheme());
  if (c == '/' || (mSpecial && c == '\\')) {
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
  if (mSpecial && (c == '/' || c == '\\')) {
    mState = State::kSpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    mState = State::kAuthority;
    BeginAuthority();
  } else {
    CopyAuthorityFromBase();
    mState = State::kPath;
    Back();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::SpecialAuthoritySlashes(int c) {
  if (c == '/' && At(mPointer + 1) == '/') {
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
    BeginAuthority();
  }
  return nsURLParseError::kOk;
}

// The authority up to its end at once: the text before its last '@' is the
// userinfo (up to the first ':' the username, after it the password, every
// byte of the userinfo set encoded, earlier '@'s included); the rest is
// read again as the host.
nsURLParseError Parser::Authority(int) {
  size_t end = FindPartEnd(mPointer);
  mAuthorityEnd = end;
  std::string_view authority = mInput.substr(0, end);
  size_t lastAt = std::string_view::npos;
  for (size_t at = authority.find('@', mPointer); at != std::string_view::npos;
       at = authority.find('@', at + 1)) {
    lastAt = at;
  }
  if (lastAt != std::string_view::npos) {
    std::string_view userinfo = mInput.substr(mBufferStart, lastAt - mBufferStart);
    size_t colon = userinfo.find(':');
    AppendEncoded(userinfo.substr(0, colon), kUserinfoSet, mHref);
    if (colon != std::string_view::npos) {
      mPasswordTokenSeen = true;
      mURL->usernameEnd = HrefSize();
      mHref += ':';
      AppendEncoded(userinfo.substr(colon + 1), kUserinfoSet, mHref);
    }
    if (lastAt + 1 == end) return nsURLParseError::kHostMissing;
    mBufferStart = lastAt + 1;
  }
  EndUserinfo();
  mPointer = mBufferStart;
  mState = State::kHost;
  return Host(At(mPointer));
}

// The host up to ':' (outside brackets) or the end of the part at once.
nsURLParseError Parser::Host(int) {
  // The authority's end is known; within it the host ends at the first ':'
  // outside brackets.
  std::string_view authority = mInput.substr(mPointer, mAuthorityEnd - mPointer);
  size_t length = authority.find(':');
  if (length != std::string_view::npos && authority.find('[') < length) {
    bool insideBrackets = false;
    for (length = 0; length < authority.size(); ++length) {
      char b = authority[length];
      if (b == '[') insideBrackets = true;
      if (b == ']') insideBrackets = false;
      if (b == ':' && !insideBrackets) break;
    }
  }
  if (length == std::string_view::npos || length == authority.size()) length = authority.size();
  size_t end = mPointer + length;
  int b = At(end);
  std::string_view text = mInput.substr(mPointer, end - mPointer);
  if (b == ':') {
    if (text.empty()) return nsURLParseError::kHostMissing;
    if (mHostnameOnly) return nsURLParseError::kInvalidHost;
    mState = State::kPort;
  } else {
    if (mSpecial && text.empty()) return nsURLParseError::kHostMissing;
    // A setter cannot empty the host of a URL with userinfo or a port:
    // they would be lost.
    if (mOld && text.empty() &&
        (!mOld->Username().empty() || !mOld->Password().empty() || mOld->Port() != -1)) {
      return nsURLParseError::kHostMissing;
    }
    mState = State::kPathStart;
  }
  nsURLParseError rv = WriteHost(text, mSpecial);
  if (rv != nsURLParseError::kOk) return rv;
  // ':' is consumed; a part end is read again in the path start state.
  if (b == ':') {
    ContinueAt(end + 1);
    return nsURLParseError::kOk;
  }
  if (mOld) {
    Stop();
    return nsURLParseError::kOk;
  }
  mPointer = end;
  return PathStart(b);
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
  // A setter's port ends at the first byte that is no digit.
  if (IsPartEnd(c) || mOld) {
    if (mPortDigitSeen) {
      if (mPortValue > 65535) return nsURLParseError::kInvalidPort;
      int32_t port = static_cast<int32_t>(mPortValue);
      if (port != NS_URLDefaultPort(mURL->Scheme())) {
        mURL->port = port;
        mHref += ':';
        mHref += std::to_string(port);
      }
      mPortSet = true;
      if (mOld) {
        Stop();
        return nsURLParseError::kOk;
      }
    }
    if (mOld) return nsURLParseError::kInvalidPort;
    mState = State::kPathStart;
    Back();
    return nsURLParseError::kOk;
  }
  return nsURLParseError::kInvalidPort;
}

nsURLParseError Parser::File(int c) {
  if (mHref.empty()) SetScheme("file");
  mHref += "//";
  mURL->hasHost = true;
  mURL->usernameEnd = mURL->hostStart = mURL->hostEnd = HrefSize();
  if (c == '/' || c == '\\') {
    mState = State::kFileSlash;
    return nsURLParseError::kOk;
  }
  if (mBase && mBase->Scheme() == "file") {
    CopyHostFromBase();
    if (InheritBasePathAndQuery(c)) {
      if (!StartsWithWindowsDriveLetter(FromPointer())) {
        ShortenPath();
      } else {
        mHref.resize(mURL->pathStart);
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
    mBufferStart = mPointer + 1;
    return nsURLParseError::kOk;
  }
  if (mBase && mBase->Scheme() == "file") {
    CopyHostFromBase();
    std::string_view basePath = mBase->Path();
    if (!StartsWithWindowsDriveLetter(FromPointer()) && basePath.size() >= 3 &&
        (basePath.size() == 3 || basePath[3] == '/') &&
        IsNormalizedWindowsDriveLetter(basePath.substr(1, 2))) {
      BeginPath();
      mHref.append(basePath.substr(0, 3));
    }
  }
  mState = State::kPath;
  Back();
  return nsURLParseError::kOk;
}

nsURLParseError Parser::FileHost(int c) {
  if (c == kEOF || c == '/' || c == '\\' || c == '?' || c == '#') {
    std::string_view text = mInput.substr(mBufferStart, mPointer - mBufferStart);
    Back();
    if (!mOld && IsWindowsDriveLetter(text)) {
      // "file://C:/x": the drive letter is the first path segment, so the
      // whole text is read again in the path state.
      mPointer = mBufferStart - 1;
      mState = State::kPath;
    } else if (text.empty()) {
      mURL->hasHost = true;
      mURL->hostStart = mURL->hostEnd = HrefSize();
      mState = State::kPathStart;
    } else {
      nsURLParseError rv = WriteHost(text, true);
      if (rv != nsURLParseError::kOk) return rv;
      if (mURL->Host() == "localhost") {
        mHref.resize(mURL->hostStart);
        mURL->hostEnd = mURL->hostStart;
      }
      mState = State::kPathStart;
    }
    if (mOld) Stop();
    return nsURLParseError::kOk;
  }
  return nsURLParseError::kOk;
}

// Goes on in the path state at once (a leading slash consumed), without a
// trip through the loop.
nsURLParseError Parser::PathStart(int c) {
  BeginPath();
  if (mSpecial) {
    mState = State::kPath;
    return (c == '/' || c == '\\') ? Path(At(++mPointer)) : Path(c);
  }
  // A setter's path holds '?' and '#' (encoded).
  if (c == '?' && !mOld) {
    StartQuery();
  } else if (c == '#' && !mOld) {
    StartFragment();
  } else if (c != kEOF) {
    mState = State::kPath;
    return c == '/' ? Path(At(++mPointer)) : Path(c);
  } else if (mOld && !mURL->hasHost) {
    // Without a host the path cannot be empty: it becomes "/".
    mHref += '/';
  }
  return nsURLParseError::kOk;
}

// The whole path in one call: segment after segment up to '?', '#' or the
// end, which is left for the loop to read on from.
nsURLParseError Parser::Path(int c) {
  BeginPath();
  const EncodeSet segmentEnd = mSpecial ? kSpecialPathSegmentEnd : kPathSegmentEnd;
  for (;;) {
    if (!mSegmentOpen) {
      mSegmentOpen = true;
      mHref += '/';
      mSegmentStart = HrefSize();
    }
    bool slash = c == '/' || (mSpecial && c == '\\');
    if (c != kEOF && !slash && c != '?' && c != '#') {
      // The rest of the segment at once.
      mPointer = AppendEncodedRun(mInput, mPointer, kPathSet, segmentEnd, mHref);
      c = At(mPointer);
      continue;
    }
    if (mOld && (c == '?' || c == '#')) {
      // A setter's path ends only with the text.
      AppendEncoded(static_cast<unsigned char>(c), kPathSet, mHref);
      c = At(++mPointer);
      continue;
    }
    mSegmentOpen = false;
    std::string_view segment = std::string_view(mHref).substr(mSegmentStart);
    bool mayBeDots = MayBeDotSegment(segment);
    if (mayBeDots && IsDoubleDotSegment(segment)) {
      mHref.resize(mSegmentStart - 1);
      ShortenPath();
      if (!slash) mHref += '/';
    } else if (mayBeDots && IsSingleDotSegment(segment)) {
      mHref.resize(mSegmentStart - 1);
      if (!slash) mHref += '/';
    } else if (IsFile() && mSegmentStart == mURL->pathStart + 1 && IsWindowsDriveLetter(segment)) {
      mHref[mSegmentStart + 1] = ':';
    }
    if (!slash) {
      if (c == '?') StartQuery();
      if (c == '#') StartFragment();
      return nsURLParseError::kOk;
    }
    c = At(++mPointer);
  }
}

nsURLParseError Parser::OpaquePath(int c) {
  if (c == '?') {
    StartQuery();
  } else if (c == '#') {
    StartFragment();
  } else if (c == ' ') {
    // A space right before the query or fragment would be lost when the
    // serialized URL is parsed again, so it is encoded.
    int next = At(mPointer + 1);
    mHref += (next == '?' || next == '#') ? "%20" : " ";
  } else if (c != kEOF) {
    size_t end = mPointer;
    for (int b = c; b != kEOF && b != '?' && b != '#' && b != ' '; b = At(++end)) {
    }
    AppendEncoded(mInput.substr(mPointer, end - mPointer), kC0ControlSet, mHref);
    ContinueAt(end);
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Query(int c) {
  // A setter's query holds '#' (encoded).
  if (c == '#' && !mOld) {
    StartFragment();
  } else if (c != kEOF) {
    size_t hash = mOld ? std::string_view::npos : mInput.find('#', mPointer);
    size_t end = hash == std::string_view::npos ? mInput.size() : hash;
    AppendEncoded(mInput.substr(mPointer, end - mPointer), mSpecial ? kSpecialQuerySet : kQuerySet,
                  mHref);
    mPointer = end;  // at '#' (the loop reads on after it) or the end
    if (hash != std::string_view::npos) StartFragment();
  }
  return nsURLParseError::kOk;
}

nsURLParseError Parser::Fragment(int c) {
  if (c != kEOF) {
    AppendEncoded(mInput.substr(mPointer), kFragmentSet, mHref);
    ContinueAt(mInput.size());
  }
  return nsURLParseError::kOk;
}

}  // namespace

nsURLParseError ParseWithOverride(std::string_view value, const nsURLRecord& url,
                                  OverrideState state, OverrideResult* out) {
  out->part.Clear();
  out->schemeSet = out->portSet = false;
  if (value.size() > kMaxURLLength) return nsURLParseError::kTooLong;
  nsURLRecord& part = out->part;
  if (state != OverrideState::kSchemeStart) {
    part.href.assign(url.Scheme());
    part.href += ':';
    part.schemeEnd = url.schemeEnd;
  }
  State start = State::kSchemeStart;
  switch (state) {
    case OverrideState::kSchemeStart:
      break;
    case OverrideState::kHost:
    case OverrideState::kHostname:
      start = url.Scheme() == "file" ? State::kFileHost : State::kHost;
      break;
    case OverrideState::kPort:
      start = State::kPort;
      break;
    case OverrideState::kPathStart:
      start = State::kPathStart;
      part.hasHost = url.hasHost;  // a path without a host is never empty
      break;
    case OverrideState::kQuery:
      start = State::kQuery;
      part.queryStart = static_cast<uint32_t>(part.href.size());
      part.href += '?';
      break;
    case OverrideState::kFragment:
      start = State::kFragment;
      part.fragmentStart = static_cast<uint32_t>(part.href.size());
      part.href += '#';
      break;
  }
  std::string scratch;
  Parser parser(Preprocess(value, false, &scratch), url, &part, start,
                state == OverrideState::kHostname);
  nsURLParseError rv = parser.RunLoop();
  out->schemeSet = parser.SchemeSet();
  out->portSet = parser.PortSet();
  return rv;
}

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
  out->Clear();
  std::string scratch;
  net::Parser parser(net::Preprocess(input, true, &scratch), base, out);
  return parser.Run();
}
