#ifndef updater_mstrtok_h__
#define updater_mstrtok_h__

// The manifest tokenizer. Texts are cut into tokens in place: the delimiter
// that ends a token is overwritten with a NUL, and the tokens are used where
// they lie, so the text must stay alive as long as its tokens.

// Delimiter sets.
inline constexpr char kNL[] = "\r\n";
inline constexpr char kWhitespace[] = " \t";
inline constexpr char kQuote[] = "\"";

// Next token of the writable text at *position. Returns null, leaving
// *position alone, when *position is null or at the end of the text.
// Leading delimiters are skipped; when only delimiters remain, *position is
// set to the end and null is returned. Otherwise the first delimiter after
// the token becomes a NUL and *position moves past it, or, when the text
// ends first, *position becomes null. An empty set makes the whole rest of
// the text one token.
char* mstrtok(const char* delimiters, char** position);

#endif  // updater_mstrtok_h__
