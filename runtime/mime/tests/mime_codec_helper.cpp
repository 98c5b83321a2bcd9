// Line-based access to the header encoder and decoder for the Python
// round-trip test. Each input line is one request, each output line the
// answer, texts in hexadecimal:
//   E <charset> <field-name length> <word size> <hex UTF-8>  ->  <hex encoded> | ERROR
//   D <hex header>                                           ->  <hex UTF-8>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "rfc2047.h"

namespace {

std::string FromHex(const std::string& aHex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < aHex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(aHex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string ToHex(const std::string& aBytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : aBytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "E") {
      std::string charset, hex;
      int fieldName = 0, size = 0;
      fields >> charset >> fieldName >> size >> hex;
      std::string out;
      if (charset == "-") charset.clear();
      auto result = orvex::mime::EncodeHeader(FromHex(hex), charset, fieldName, size, out);
      std::cout << (result == orvex::mime::EncodeResult::kOk ? ToHex(out) : "ERROR") << '\n';
    } else {
      std::string hex;
      fields >> hex;
      orvex::mime::DecodeOptions options;
      options.unfold = true;
      std::cout << ToHex(orvex::mime::DecodeHeader(FromHex(hex), options)) << '\n';
    }
  }
  return std::cout.good() ? 0 : 1;
}
