/*
 * Parses JSON text into a JsonValue tree by recursive descent. ParseJson clears the result and
 * hands the text to a Reader, whose Value looks at the first character and passes control to the
 * routine for that kind; arrays and objects share Elements and call Value again one level deeper.
 * The routines share one position, mPos. A syntax error is recorded with its byte position and
 * comes back as false through the callers, so reading stops at the first one.
 */
#include "json_reader.h"

#include <cstdlib>

namespace urlconformance {
namespace {

// mText is a view, so the parsed text must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : mText(text) {}

  bool Document(JsonValue* out) {
    if (!Value(out, 0)) return false;
    SkipSpace();
    return mPos == mText.size() || Error("text after the value");
  }
  const std::string& error() const { return mError; }

 private:
  static constexpr int kMaxDepth = 64;

  // Returns false so that a caller can fail in one statement. The position is wherever reading had
  // got to, which can be past the offending character.
  bool Error(const char* what) {
    mError = std::string(what) + " at byte " + std::to_string(mPos);
    return false;
  }
  void SkipSpace() {
    while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\n' ||
                                   mText[mPos] == '\r' || mText[mPos] == '\t'))
      ++mPos;
  }
  bool Literal(std::string_view word) {
    if (mText.substr(mPos, word.size()) != word) return Error("unknown word");
    mPos += word.size();
    return true;
  }

  bool Value(JsonValue* out, int depth) {
    // The outermost value has depth 0 and each array or object adds 1, so depth 64 is still read
    // and 65 refused. This bounds the recursion and so the stack.
    if (depth > kMaxDepth) return Error("nested too deeply");
    SkipSpace();
    if (mPos >= mText.size()) return Error("value missing");
    char c = mText[mPos];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out->kind = JsonValue::Kind::kString;
      return String(&out->text);
    }
    // Nothing is stored for null: out is a fresh JsonValue, whose kind is kNull already.
    if (c == 'n') return Literal("null");
    if (c == 't' || c == 'f') {
      out->kind = JsonValue::Kind::kBool;
      out->boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    return Number(out);
  }

  bool Number(JsonValue* out) {
    std::string digits;
    while (mPos < mText.size() && std::string_view("+-0123456789.eE").find(mText[mPos]) !=
                                      std::string_view::npos)
      digits += mText[mPos++];
    if (digits.empty()) return Error("unexpected character");
    out->kind = JsonValue::Kind::kNumber;
    out->number = strtod(digits.c_str(), nullptr);
    return true;
  }

  // Consumes c after any white space; false when it is not there.
  bool Take(char c) {
    SkipSpace();
    if (mPos >= mText.size() || mText[mPos] != c) return false;
    ++mPos;
    return true;
  }

  // The elements of an array or object after its opening bracket, each read
  // by element, separated by ',' and ended by close.
  template <class Element>
  bool Elements(char close, Element element) {
    // Value has only looked at the opening bracket, so it is consumed here. An empty list ends at
    // once; after a ',' an element must follow, so "[1,]" is an error.
    ++mPos;
    if (Take(close)) return true;
    for (;;) {
      if (!element()) return false;
      if (Take(',')) continue;
      if (Take(close)) return true;
      return Error("',' or closing bracket expected");
    }
  }

  bool Array(JsonValue* out, int depth) {
    out->kind = JsonValue::Kind::kArray;
    return Elements(']', [&] {
      out->items.emplace_back();
      // The pointer to the new element stays good during this call, as nested values grow only
      // their own vectors.
      return Value(&out->items.back(), depth + 1);
    });
  }

  bool Object(JsonValue* out, int depth) {
    out->kind = JsonValue::Kind::kObject;
    return Elements('}', [&] {
      std::string name;
      SkipSpace();
      if (mPos >= mText.size() || mText[mPos] != '"') return Error("member name expected");
      if (!String(&name)) return false;
      if (!Take(':')) return Error("':' expected");
      // A repeated name is appended again, and Find returns the first.
      out->members.push_back(JsonMember{std::move(name), JsonValue()});
      return Value(&out->members.back().value, depth + 1);
    });
  }

  // cp must not be a surrogate; String replaces those first. The lead byte tells the length:
  // U+20AC becomes E2 82 AC.
  static void AppendUTF8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | (cp >> 6));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | (cp >> 12));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (cp >> 18));
      *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Four hex digits after "\u"; -1 when malformed.
  long Hex4() {
    if (mPos + 4 > mText.size()) return -1;
    std::string digits(mText.substr(mPos, 4));
    char* end = nullptr;
    long v = strtol(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 4) return -1;
    mPos += 4;
    return v;
  }

  bool String(std::string* out) {
    ++mPos;  // opening quote
    while (mPos < mText.size()) {
      char c = mText[mPos++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (mPos >= mText.size()) break;
      char e = mText[mPos++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'u': {
          long unit = Hex4();
          if (unit < 0) return Error("bad \\u escape");
          uint32_t cp = static_cast<uint32_t>(unit);
          if (cp >= 0xD800 && cp <= 0xDBFF && mText.substr(mPos, 2) == "\\u") {
            // If the second escape is no low surrogate, mPos goes back here so that the loop reads
            // it as a character of its own, or reports it when malformed.
            size_t save = mPos;
            mPos += 2;
            long low = Hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
            } else {
              mPos = save;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // lone surrogate
          AppendUTF8(cp, out);
          break;
        }
        default: *out += e; break;  // '"', '\\', '/'
      }
    }
    return Error("unterminated string");
  }

  std::string_view mText;
  size_t mPos = 0;
  std::string mError;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

// On failure *out may hold the part read so far.
bool ParseJson(std::string_view text, JsonValue* out, std::string* error) {
  Reader reader(text);
  *out = JsonValue();
  if (reader.Document(out)) return true;
  *error = reader.error();
  return false;
}

}  // namespace urlconformance
