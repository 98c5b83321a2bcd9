// The vectors of setters_tests.json, run through the IO service's URI
// objects: parse "href", call the setter named by the vector's group, and
// compare every field it expects, read through the URI's getters.
#ifndef urlconformance_setter_vectors_h__
#define urlconformance_setter_vectors_h__

#include <string>

#include "json_reader.h"

namespace urlconformance {

// True when every expected field matches; else false with *why set.
// setter is the group's name ("protocol", "host", ..., "href").
bool RunSetterVector(const std::string& setter, const JsonValue& t, std::string* why);

}  // namespace urlconformance

#endif  // urlconformance_setter_vectors_h__
