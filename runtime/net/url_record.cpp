// Components of URL records that need more than a range of the text.
#include "nsURLRecord.h"

bool nsURLRecord::IsSpecial() const {
  std::string_view s = Scheme();
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::string_view nsURLRecord::Username() const {
  return hasHost ? View(schemeEnd + 3, usernameEnd) : std::string_view();
}

std::string_view nsURLRecord::Password() const {
  // With a password, href[usernameEnd] is ':' and href[hostStart - 1] '@'.
  if (!hasHost || hostStart < usernameEnd + 2) return std::string_view();
  return View(usernameEnd + 1, hostStart - 1);
}

std::string_view nsURLRecord::Query() const {
  return queryStart != kNone ? View(queryStart + 1, QueryEnd()) : std::string_view();
}

std::string_view nsURLRecord::Fragment() const {
  return fragmentStart != kNone ? View(fragmentStart + 1, Size()) : std::string_view();
}
