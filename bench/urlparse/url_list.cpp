/*
 * Generates test URLs by filling fixed templates with random picks from small tables. One
 * generator, seeded once in MakeURLList, is passed by reference through all the helpers, so each
 * draw moves its state on. Adding a draw, resizing a table or reordering statements therefore
 * changes the entries that follow, and timings or mismatch counts taken before and after are no
 * longer for the same input. About a quarter of the cases pair a relative reference with a page
 * address; the others come from Absolute and carry no base.
 */
#include "url_list.h"

#include <random>

namespace {

using Rng = std::mt19937;

template <size_t N>
const char* Pick(Rng& rng, const char* const (&list)[N]) {
  // N is deduced from the array, so a table can grow without any count to update. Plain modulo is
  // used because the standard fixes mt19937's output but not that of its distributions.
  return list[rng() % N];
}

const char* const kHosts[] = {"www.example.com", "example.org", "news.example.net",
                              "static.cdn-example.com", "shop.example.co.uk",
                              "api.service.example.io", "m.example.de",
                              "login.accounts.example.com", "en.wiki.example.org"};
// A hex escape swallows every hex digit after it, hence \x63 for the c after \xBC, and the split
// literal before "e.example.at".
const char* const kUnicodeHosts[] = {"m\xC3\xBCnchen.example", "\xE4\xBE\x8B\xE3\x81\x88.jp",
                                     "b\xC3\xBC\x63her.example.de", "caf\xC3\xA9.example.fr",
                                     "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.rf",
                                     "Stra\xC3\x9F" "e.example.at"};
const char* const kPunycodeHosts[] = {"xn--mnchen-3ya.example", "xn--r8jz45g.jp",
                                      "xn--caf-dma.example.fr"};
const char* const kWords[] = {"index", "article", "news", "2024", "products", "item",
                              "search", "images", "user", "settings", "docs", "v2",
                              "category", "a-long-slug-for-an-article-about-something"};
// The repeated entry comes up 2 times in 8, the others once in 8.
const char* const kExtensions[] = {".html", ".php", ".js", ".css", ".png", "", "", "/"};
// Against /section/page.html, "./a/./b/../c" gives /section/a/c, while "../../up/two" tries to
// climb past the root and gives /up/two.
const char* const kRelative[] = {"../images/logo.png", "?page=2", "#comments",
                                 "//cdn.example.net/lib/app.min.js", "/about/team",
                                 "next.html", "./a/./b/../c", "../../up/two", "",
                                 "?q=caf%C3%A9+au+lait&x=1", "sub/dir/file.txt#part-3",
                                 "/search?q=a%20b&lang=en"};

// Gives 0 to limit - 1 without padding; limit must not be zero.
std::string Number(Rng& rng, unsigned limit) { return std::to_string(rng() % limit); }

std::string Token(Rng& rng, size_t length) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  std::string s;
  // The - 1 keeps the terminating NUL out of the draw, leaving 64 characters, none of which needs
  // escaping in a URL.
  for (size_t i = 0; i < length; ++i) s += kChars[rng() % (sizeof(kChars) - 1)];
  return s;
}

std::string Path(Rng& rng) {
  std::string p;
  for (unsigned i = 1 + rng() % 4; i > 0; --i) {
    p += '/';
    p += Pick(rng, kWords);
  }
  return p + Pick(rng, kExtensions);
}

std::string ShortQuery(Rng& rng) {
  return "?id=" + Number(rng, 100000) + "&ref=" + Token(rng, 6);
}

std::string LongQuery(Rng& rng) {
  return "?utm_source=newsletter&utm_medium=email&utm_campaign=" + Token(rng, 24) +
         "&session=" + Token(rng, 64) + "&redirect=https%3A%2F%2Fwww.example.com%2Fcheckout%3Fstep%3D" +
         Number(rng, 9) + "&items=" + Number(rng, 1000) + "%2C" + Number(rng, 1000) + "%2C" +
         Number(rng, 1000) + "&sig=" + Token(rng, 43);
}

std::string Absolute(Rng& rng) {
  const char* scheme = rng() % 4 ? "https" : "http";
  std::string host = Pick(rng, kHosts);
  // Cases 0 to 13 take 14 of the 20 values, so the default gets the other 6, or 30% of absolute
  // URLs.
  switch (rng() % 20) {
    case 0:
    case 1:  // long tracking query
      return std::string(scheme) + "://" + host + Path(rng) + LongQuery(rng);
    case 2:  // percent-encoded and raw parts
      return std::string(scheme) + "://" + host + "/search/caf%C3%A9%20cr%C3%A8me?q=na%C3%AFve&s=" +
             Token(rng, 8) + "#r%C3%A9sum%C3%A9";
    case 3:  // raw spaces, non-ASCII and quotes that must be encoded
      return std::string(scheme) + "://" + host + "/docs/r\xC3\xA9sum\xC3\xA9 final.pdf?name=J\xC3\xBCrgen "
             "M\xC3\xBCller&note=\"x\"";
    case 4:  // upper case and default port
      return "HTTPS://WWW.Example.COM:443" + Path(rng) + ShortQuery(rng);
    case 5:  // dot segments and doubled slashes
      // Resolves to /a/c/d//f.html: the encoded %2e%2E counts as ".." and removes e, while the
      // empty segment stays.
      return std::string(scheme) + "://" + host + "/a/b/../c/./d//e/%2e%2E/f.html";
    case 6:  // IPv4
      return "http://192.168." + Number(rng, 256) + "." + Number(rng, 256) + ":8080" + Path(rng);
    case 7:  // IPv4 number forms
      // 0x7f is 127, so a draw of 5 means 127.0.0.5.
      return "http://0x7f.0.0." + Number(rng, 256) + "/status";
    case 8:  // IPv6
      // The decimal digits are read as hexadecimal; the limit keeps them to four, the most an IPv6
      // group may have.
      return "http://[2001:db8:" + Number(rng, 9999) + "::1]:8443" + Path(rng) + ShortQuery(rng);
    case 9:
      return "https://[::ffff:192.0.2." + Number(rng, 256) + "]/";
    case 10:  // IDNA host that needs mapping
      return std::string(scheme) + "://" + Pick(rng, kUnicodeHosts) + Path(rng);
    case 11:  // IDNA host already in ASCII form
      return std::string(scheme) + "://" + Pick(rng, kPunycodeHosts) + Path(rng) + ShortQuery(rng);
    case 12:  // userinfo and an explicit port
      // Token cannot produce ':', '@' or '/', so the password never ends the userinfo early.
      return "ftp://user:" + Token(rng, 8) + "@files.example.com:2121/pub" + Path(rng);
    case 13: {  // other schemes
      const char* const kOther[] = {"mailto:someone@example.com?subject=Hello%20there",
                                    "data:text/plain;base64,SGVsbG8sIFdvcmxkIQ==",
                                    "file:///home/user/Documents/report%202024.pdf",
                                    "javascript:void(0)", "tel:+1-555-0100",
                                    "blob:https://www.example.com/6a2f3c1e-8d2b-4c7a-9f1e-2b3c4d5e6f70"};
      return Pick(rng, kOther);
    }
    default:  // canonical links, the most common shape
      return std::string(scheme) + "://" + host + Path(rng) + (rng() % 2 ? ShortQuery(rng) : "");
  }
}

}  // namespace

std::vector<URLCase> MakeURLList(size_t count, unsigned seed) {
  Rng rng(seed);
  std::vector<URLCase> list;
  list.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (rng() % 4 == 0) {
      std::string base = "https://" + std::string(Pick(rng, kHosts)) + "/section/page.html?x=1";
      list.push_back({Pick(rng, kRelative), base});
    } else {
      list.push_back({Absolute(rng), ""});
    }
  }
  return list;
}
