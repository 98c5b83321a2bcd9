/*
 * Makes label bytes fit for display and counts their characters. ToValidUtf8 has to come first,
 * because the decoding in ToTerminalText expects valid UTF-8.
 */
#include "label_text.h"

#include <glib.h>

std::string ToValidUtf8(const char* bytes) {
  gchar* valid = g_utf8_make_valid(bytes, -1);
  std::string text(valid);
  g_free(valid);
  return text;
}

namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string ToTerminalText(const std::string& text, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i + 1;
    while (end < text.size() && IsContinuationByte(static_cast<unsigned char>(text[end]))) ++end;
    if (chars == max_chars) break;
    gunichar c = g_utf8_get_char(text.c_str() + i);
    // Covers the control characters below space, DEL, and U+0080 to U+009F. An escape (0x1B)
    // becomes "?", so a label cannot send terminal commands.
    bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (control) {
      out += '?';
    } else {
      out.append(text, i, end - i);
    }
    ++chars;
    i = end;
  }
  return out;
}

std::size_t Utf8Length(const std::string& text) {
  std::size_t chars = 0;
  for (char byte : text) {
    if (!IsContinuationByte(static_cast<unsigned char>(byte))) ++chars;
  }
  return chars;
}
