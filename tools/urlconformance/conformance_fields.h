// The fields that the URL standard's test files expect of a parsed URL
// (href, origin, protocol, ..., searchParams), computed from a URL record.
#ifndef urlconformance_conformance_fields_h__
#define urlconformance_conformance_fields_h__

#include <string>

#include "nsURLRecord.h"

namespace urlconformance {

// The value of the named field ("href", "origin", "host", "searchParams", ...)
// of url; false when the name is no field.
bool FieldOf(const nsURLRecord& url, const std::string& name, std::string* value);

// The serialized origin: "scheme://host[:port]" for http(s), ws(s) and ftp,
// the inner URL's origin for "blob:" around an http(s) URL, else "null".
std::string Origin(const nsURLRecord& url);

// The query read as form data and written back (the search parameters'
// text): '+' and percent-encoded bytes decoded, then re-encoded.
std::string SearchParams(const nsURLRecord& url);

}  // namespace urlconformance

#endif  // urlconformance_conformance_fields_h__
