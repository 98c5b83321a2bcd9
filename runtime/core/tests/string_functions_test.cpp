// The free string functions: searching, case mapping, hashing, heap copies
// and the shared empty strings.

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "nsString.h"

namespace {
// Copies by pointer and length, so NULs inside the text take part in the comparison instead of
// ending it.
std::string Bytes(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }
}  // namespace

// Shared by the forward and reverse tables. The texts are std::string so that a row can hold NULs,
// built with an explicit length. The start offset is read for found rows only; the 0 in the other
// rows has no meaning.
struct FindInReadableCase {
  const char* name;
  std::string text;
  std::string pattern;
  bool found;
  size_t start;  // offset of the match
};

// The two iterators go in as the range to search and come out as the range of the match: for
// "key=value" and "=" they end up at offsets 3 and 4. The overload that takes the whole text has
// to give the same answer.
TEST(FindInReadable, IteratorFormMarksTheFirstMatch) {
  const FindInReadableCase kCases[] = {
      {"at start", "key=value", "key", true, 0},
      {"equals sign", "key=value", "=", true, 3},
      {"line feed", std::string("a\nb"), "\n", true, 1},
      {"absent", "key value", "=", false, 0},
      {"pattern longer than text", "ab", "abc", false, 0},
      {"embedded NUL in text", std::string("a\0=", 3), "=", true, 2},
      {"NUL pattern", std::string("ab\0", 3), std::string(1, '\0'), true, 2},
      {"first of two", "x==y", "=", true, 1},
      {"case matters", "ABC", "b", false, 0},
      {"at end", "abc", "bc", true, 1},
  };
  for (const FindInReadableCase& c : kCases) {
    // Built from pointer and size, because a length found by scanning would cut "a\0=" to one byte
    // and lose the match at 2.
    nsDependentCSubstring text(c.text.data(), uint32_t(c.text.size()));
    nsDependentCSubstring pattern(c.pattern.data(), uint32_t(c.pattern.size()));
    const char* start = text.BeginReading();
    const char* end = text.EndReading();
    bool found = FindInReadable(pattern, start, end);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(FindInReadable(pattern, text), c.found) << c.name;
    if (found) {
      EXPECT_EQ(size_t(start - text.BeginReading()), c.start) << c.name;
      EXPECT_EQ(size_t(end - start), c.pattern.size()) << c.name;
    } else {
      // A failed search moves start up to the end of the text, so a caller can see the failure
      // from the iterator as well as from the result.
      EXPECT_EQ(start, text.EndReading()) << c.name;
    }
  }
}

// In "x==y" the pattern sits at 1 and 2, and the reverse search reports 2. An empty pattern counts
// as found at the very end, which leaves start and end equal at offset 3 of "abc".
TEST(FindInReadable, ReverseFormMarksTheLastMatch) {
  const FindInReadableCase kCases[] = {
      {"last of two", "x==y", "=", true, 2},
      {"at start", "abc", "ab", true, 0},
      {"whole text", "abc", "abc", true, 0},
      {"absent", "abc", "x", false, 0},
      {"pattern longer than text", "ab", "abc", false, 0},
      {"empty pattern matches at the end", "abc", "", true, 3},
      {"empty text, empty pattern", "", "", true, 0},
  };
  for (const FindInReadableCase& c : kCases) {
    nsDependentCSubstring text(c.text.data(), uint32_t(c.text.size()));
    nsDependentCSubstring pattern(c.pattern.data(), uint32_t(c.pattern.size()));
    const char* start = text.BeginReading();
    const char* end = text.EndReading();
    EXPECT_EQ(RFindInReadable(pattern, start, end), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(size_t(start - text.BeginReading()), c.start) << c.name;
      EXPECT_EQ(size_t(end - start), c.pattern.size()) << c.name;
    } else {
      EXPECT_EQ(start, text.EndReading()) << c.name;
    }
  }
}

TEST(FindInReadable, ComparatorAndReverseForms) {
  nsCString text("Hello hello");
  EXPECT_FALSE(FindInReadable(NS_LITERAL_CSTRING("HELLO"), text));
  EXPECT_TRUE(FindInReadable(NS_LITERAL_CSTRING("HELLO"), text, nsCaseInsensitiveCStringComparator()));
  // The search narrows both iterators to the match, so they are set up again before each search of
  // the whole text.
  const char* start = text.BeginReading();
  const char* end = text.EndReading();
  ASSERT_TRUE(RFindInReadable(NS_LITERAL_CSTRING("ello"), start, end));
  // "ello" occurs at 1 and at 7; the reverse form has to take the later one.
  EXPECT_EQ(start - text.BeginReading(), 7);
  // A search can continue behind a previous match.
  start = text.BeginReading();
  end = text.EndReading();
  ASSERT_TRUE(FindInReadable(NS_LITERAL_CSTRING("l"), start, end));
  // The first "l" is at 2, so end is now 3 and becomes the new start. End itself must go back to
  // the end of the text, or the second search would get an empty range.
  start = end;
  end = text.EndReading();
  ASSERT_TRUE(FindInReadable(NS_LITERAL_CSTRING("l"), start, end));
  EXPECT_EQ(start - text.BeginReading(), 3);
  nsString wide(u"wide text");
  EXPECT_TRUE(FindInReadable(NS_LITERAL_STRING("text"), wide));
}

TEST(FindCharInReadable, FindsOrStopsAtTheEnd) {
  nsCString text("a.b.c");
  const char* p = text.BeginReading();
  ASSERT_TRUE(FindCharInReadable('.', p, text.EndReading()));
  EXPECT_EQ(p - text.BeginReading(), 1);
  // Steps over the dot just found; without this the next call would stop at the same dot again.
  ++p;
  ASSERT_TRUE(FindCharInReadable('.', p, text.EndReading()));
  EXPECT_EQ(p - text.BeginReading(), 3);
  ++p;
  EXPECT_FALSE(FindCharInReadable('.', p, text.EndReading()));
  // The last search starts at 4, meets only the "c" and leaves p at the end of the range.
  EXPECT_EQ(p, text.EndReading());
  // The range bounds the search, not the terminator.
  const char* q = text.BeginReading();
  // The first three bytes are "a.b"; the "c" at offset 4 lies outside them and must not be found.
  EXPECT_FALSE(FindCharInReadable('c', q, text.BeginReading() + 3));
  nsString wide(u"x y");
  const PRUnichar* w = wide.BeginReading();
  ASSERT_TRUE(FindCharInReadable(PRUnichar(' '), w, wide.EndReading()));
  EXPECT_EQ(w - wide.BeginReading(), 1);
}

// '@' and '[' are the direct neighbours of 'A' and 'Z' in ASCII, so a range check that is off by
// one would change them. The bytes 0xC6 and 0xD8 are letters in Latin-1 and must still stay as
// they are.
TEST(StringCase, ToLowerAndUpperTouchAsciiLettersOnly) {
  nsCString s("MiXeD 123 \xC6\xD8 Z@[");
  ASSERT_TRUE(ToLowerCase(s));
  EXPECT_EQ(Bytes(s), "mixed 123 \xC6\xD8 z@[");
  ASSERT_TRUE(ToUpperCase(s));
  EXPECT_EQ(Bytes(s), "MIXED 123 \xC6\xD8 Z@[");
  // The two-argument form replaces what the target held; "old" must not survive in front of the
  // result.
  nsCString out("old");
  ASSERT_TRUE(ToLowerCase(NS_LITERAL_CSTRING("ABC"), out));
  EXPECT_EQ(Bytes(out), "abc");
  nsString w(u"\u00C6Bc");
  ASSERT_TRUE(ToLowerCase(w));
  EXPECT_EQ(std::u16string(w.get()), u"\u00C6bc");
  // A view with nothing to change is not copied.
  nsDependentCString view("lower");
  ASSERT_TRUE(ToLowerCase(view));
  EXPECT_STREQ(view.get(), "lower");
}

TEST(StringBeginsEnds, Table) {
  nsCString s("prefix-body-suffix");
  EXPECT_TRUE(StringBeginsWith(s, NS_LITERAL_CSTRING("prefix")));
  EXPECT_FALSE(StringBeginsWith(s, NS_LITERAL_CSTRING("body")));
  EXPECT_TRUE(StringBeginsWith(s, NS_LITERAL_CSTRING("PREFIX"), nsCaseInsensitiveCStringComparator()));
  EXPECT_TRUE(StringEndsWith(s, NS_LITERAL_CSTRING("suffix")));
  // No tail of that length exists, so the answer has to be false without reading in front of the
  // text.
  EXPECT_FALSE(StringEndsWith(s, NS_LITERAL_CSTRING("a-much-longer-text-than-the-string")));
  EXPECT_TRUE(StringBeginsWith(s, EmptyCString()));
}

// One overload gets a pointer and has to find the length itself, the other is given it. Both must
// give one value, or a key hashed through one form would not be found through the other.
TEST(HashString, StringAndCStringFormsAgree) {
  static const char* const kTexts[] = {"", "a", "foobar", "key-0123456789abcdef", "a text longer than thirty-two bytes"};
  for (const char* text : kTexts) {
    EXPECT_EQ(HashString(text), HashString(nsDependentCString(text))) << text;
    NS_ConvertASCIItoUTF16 wide(text);
    EXPECT_EQ(HashString(wide.get()), HashString(wide)) << text;
  }
  // The casts choose the overload, since a bare nullptr fits both pointer types. A null pointer
  // hashes like an empty string.
  EXPECT_EQ(HashString(static_cast<const char*>(nullptr)), HashString(EmptyCString()));
  EXPECT_EQ(HashString(static_cast<const PRUnichar*>(nullptr)), HashString(EmptyString()));
}

// The same value in every build and run: tables and their enumeration
// order must not depend on the compiler.
TEST(HashString, IsStable) {
  // These constants pin the function itself: a change to its mixing fails here even when the other
  // hash tests still pass. The texts are 0, 11, 20 and 35 bytes long, so different lengths are
  // covered.
  EXPECT_EQ(HashString(NS_LITERAL_CSTRING("")), 0xDB7042D7u);
  EXPECT_EQ(HashString(NS_LITERAL_CSTRING("StartupTime")), 0xC4CDF5A3u);
  EXPECT_EQ(HashString(NS_LITERAL_CSTRING("key-0123456789abcdef")), 0x1AC883F0u);
  EXPECT_EQ(HashString(NS_LITERAL_CSTRING("a text longer than thirty-two bytes")), 0x626D5EF1u);
}

// Every bit of every byte takes part, at every length the word reads
// treat differently (short, one or two words, blocks and a tail).
TEST(HashString, EveryBitOfEveryByteCounts) {
  for (size_t length = 1; length <= 72; ++length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
    // The hash of the unchanged text. The view is given the exact length, so neither the
    // terminator nor a neighbouring byte can slip into the result.
    const PRUint32 base = HashString(nsDependentCSubstring(text.data(), PRUint32(length)));
    for (size_t at = 0; at < length; ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string changed = text;
        // Flips one bit and leaves the rest alone; bit 7 turns an ASCII letter into a byte of 0x80
        // or above. Over lengths 1 to 72 this makes 21024 comparisons on fixed input, so the
        // outcome is the same on each run.
        changed[at] = char(changed[at] ^ (1 << bit));
        EXPECT_NE(HashString(nsDependentCSubstring(changed.data(), PRUint32(length))), base)
            << "length " << length << ", byte " << at << ", bit " << bit;
      }
    }
  }
}

TEST(HashString, LengthAndCaseCount) {
  std::set<PRUint32> zeros;
  // The lengths 0 to 40 give 41 hashes and the set drops duplicates, so a size of 41 proves that
  // no two lengths collide.
  for (PRUint32 n = 0; n <= 40; ++n) zeros.insert(HashString(nsDependentCSubstring("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", n)));
  EXPECT_EQ(zeros.size(), 41u);  // runs of NUL bytes hash apart by length
  EXPECT_NE(HashString(NS_LITERAL_CSTRING("a\0b")), HashString(NS_LITERAL_CSTRING("a")));
  // The two bytes differ in the top bit alone, which a hash that masks to seven bits would lose.
  EXPECT_NE(HashString(NS_LITERAL_CSTRING("\xFF")), HashString(NS_LITERAL_CSTRING("\x7F")));
  EXPECT_NE(HashString(NS_LITERAL_CSTRING("Key")), HashString(NS_LITERAL_CSTRING("key")));
}

// What the double-hash table makes of a hash: its top bits after a
// golden-ratio multiply pick the slot. Keys that differ in one place
// only must still spread over the slots.
TEST(HashString, SimilarKeysSpreadOverSlots) {
  // Eight bits give 256 slots, and 4096 keys over 256 slots make the average of 16.
  constexpr int kBits = 8;
  constexpr int kKeys = 4096;  // 16 a slot on average
  static const struct {
    const char* prefix;
    const char* suffix;
  } kForms[] = {{"key-", ""}, {"", "-same-tail-of-a-longer-key"}, {"annotation", "x"}};
  // The number that varies sits at the end of the key, at its start in front of a long equal tail,
  // or in the middle.
  for (const auto& form : kForms) {
    std::vector<int> slots(1 << kBits);
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = form.prefix + std::to_string(i) + form.suffix;
      // The cast keeps the product to 32 bits, so the shift by 24 leaves an index from 0 to 255,
      // which fits the vector.
      ++slots[PRUint32(HashString(key.c_str()) * 0x9E3779B9u) >> (32 - kBits)];
    }
    // A random spread strays from 16 by about 4, so the accepted range of 3 to 39 is wide, while
    // keys that cluster would leave it.
    EXPECT_LT(*std::max_element(slots.begin(), slots.end()), 40) << form.prefix << form.suffix;
    EXPECT_GT(*std::min_element(slots.begin(), slots.end()), 2) << form.prefix << form.suffix;
  }
}

TEST(HeapCopies, ToNewCStringAndFriends) {
  char* copy = ToNewCString(NS_LITERAL_CSTRING("path/to/client"));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "path/to/client");
  NS_Free(copy);
  char* withNul = ToNewCString(NS_LITERAL_CSTRING("a\0b"));
  ASSERT_NE(withNul, nullptr);
  // Compares four bytes, the three of the text and the terminator; a C-string comparison would
  // stop at the inner NUL.
  EXPECT_EQ(memcmp(withNul, "a\0b", 4), 0);
  nsMemory::Free(withNul);
  char* lossy = ToNewCString(NS_LITERAL_STRING("wide"));
  EXPECT_STREQ(lossy, "wide");
  NS_Free(lossy);
  uint32_t count = 0;
  char* utf8 = ToNewUTF8String(NS_LITERAL_STRING("\u20AC"), &count);
  EXPECT_STREQ(utf8, "\xE2\x82\xAC");
  // The count is in units of the result, without the terminator: one 16-bit unit becomes three
  // UTF-8 bytes here, and two bytes become one unit below.
  EXPECT_EQ(count, 3u);
  NS_Free(utf8);
  PRUnichar* unicode = UTF8ToNewUnicode(NS_LITERAL_CSTRING("\xC3\xA9"), &count);
  EXPECT_EQ(unicode[0], 0xE9);
  EXPECT_EQ(unicode[1], 0);
  EXPECT_EQ(count, 1u);
  NS_Free(unicode);
  // The size covers the terminator, so the clone can be read as a C string.
  void* block = nsMemory::Clone("abc", 4);
  EXPECT_STREQ(static_cast<char*>(block), "abc");
  NS_Free(block);
  NS_Free(nullptr);

  nsMemory::SetFailureCountdownForTesting(0);
  char* refused = ToNewCString(NS_LITERAL_CSTRING("x"));
  // Failure is switched off again before the result is checked, so that no later allocation is
  // refused by accident.
  nsMemory::SetFailureCountdownForTesting(-1);
  EXPECT_EQ(refused, nullptr);
}

TEST(EmptyStrings, AreEmptyTerminatedAndShared) {
  EXPECT_TRUE(EmptyCString().IsEmpty());
  EXPECT_STREQ(EmptyCString().get(), "");
  EXPECT_TRUE(EmptyString().IsEmpty());
  EXPECT_EQ(EmptyString().get()[0], 0);
  EXPECT_EQ(&EmptyCString(), &EmptyCString());
  // Callers share one object, so a change to a copy must not reach it.
  nsString copy(EmptyString());
  ASSERT_TRUE(copy.Append(u'x'));
  EXPECT_TRUE(EmptyString().IsEmpty());
}
