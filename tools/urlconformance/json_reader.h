// A small JSON reader for the conformance files. Strings come out as UTF-8;
// a lone UTF-16 surrogate escape becomes U+FFFD, as a script's string does
// when it is handed to a URL parser.
#ifndef urlconformance_json_reader_h__
#define urlconformance_json_reader_h__

#include <string>
#include <string_view>
#include <vector>

namespace urlconformance {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;                                     // kString
  std::vector<JsonValue> items;                         // kArray
  std::vector<JsonMember> members;                      // kObject, in file order

  bool IsNull() const { return kind == Kind::kNull; }
  bool IsString() const { return kind == Kind::kString; }
  bool IsObject() const { return kind == Kind::kObject; }
  // The member called name, or null when there is none.
  const JsonValue* Find(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Parses the whole of text; false (with *error set) on malformed input.
bool ParseJson(std::string_view text, JsonValue* out, std::string* error);

}  // namespace urlconformance

#endif  // urlconformance_json_reader_h__
