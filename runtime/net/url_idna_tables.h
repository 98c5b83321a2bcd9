// The URL parser's own UTS #46 tables, put ahead of the ICU library's.
#ifndef runtime_net_url_idna_tables_h__
#define runtime_net_url_idna_tables_h__

namespace net {

// Hands ICU the package of the parser's UTS #46 mapping (a newer Unicode
// version than the system's ICU may have), which ICU then searches before
// its own data. Takes effect only when called before ICU opens any of its
// data, so the UTS #46 processor calls it first.
void UseOwnIDNATables();

}  // namespace net

#endif  // runtime_net_url_idna_tables_h__
