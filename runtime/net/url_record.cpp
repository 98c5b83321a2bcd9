// Serialization of URL records.
#include <string>

#include "nsURLRecord.h"

bool nsURLRecord::IsSpecial() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string nsURLRecord::SerializedPath() const {
  if (hasOpaquePath) return opaquePath;
  std::string out;
  for (const std::string& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string nsURLRecord::PathQueryFragment() const {
  std::string out = SerializedPath();
  if (hasQuery) {
    out += '?';
    out += query;
  }
  if (hasFragment) {
    out += '#';
    out += fragment;
  }
  return out;
}

std::string nsURLRecord::Serialize(bool excludeFragment) const {
  std::string out = scheme;
  out += ':';
  if (hasHost) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += host;
    if (port >= 0) {
      out += ':';
      out += std::to_string(port);
    }
  } else if (!hasOpaquePath && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of a path from being read as an authority.
    out += "/.";
  }
  out += SerializedPath();
  if (hasQuery) {
    out += '?';
    out += query;
  }
  if (hasFragment && !excludeFragment) {
    out += '#';
    out += fragment;
  }
  return out;
}
