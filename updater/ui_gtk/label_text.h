#ifndef updater_ui_gtk_label_text_h__
#define updater_ui_gtk_label_text_h__

// Turning the raw label bytes of "updater.ini" into text the toolkit and a
// terminal can show safely.

#include <cstddef>
#include <string>

// The NUL-terminated `bytes` as valid UTF-8: each byte that does not belong
// to a valid sequence becomes U+FFFD. The toolkit rejects (and complains
// about) invalid UTF-8, so every label goes through here first.
std::string ToValidUtf8(const char* bytes);

// `text` (valid UTF-8) made fit for one terminal line: control characters
// (C0, DEL, C1) become '?', so the label cannot move the cursor or send
// escape sequences, and the result is cut after `max_chars` characters,
// never inside a character.
std::string ToTerminalText(const std::string& text, std::size_t max_chars);

// Number of characters (code points) of the valid UTF-8 `text`.
std::size_t Utf8Length(const std::string& text);

#endif  // updater_ui_gtk_label_text_h__
