// The string classes: storage forms, exact byte semantics of the editing
// operations, comparison, searching and out-of-memory behaviour.

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "nsString.h"

namespace {

std::string Bytes(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }
// The 16-bit counterpart of Bytes, also by length, so inner NULs are kept.
std::u16string Units(const nsAString_internal& s) { return std::u16string(s.BeginReading(), s.Length()); }

// Whether the string's text lies inside the object itself (inline storage).
template <class S>
bool IsInline(const S& s) {
  auto text = reinterpret_cast<const char*>(s.BeginReading());
  auto self = reinterpret_cast<const char*>(&s);
  // The range is half open and sized by the static type S, so the string has to be passed as its
  // own class and not as a base. A heap block or a caller's buffer lies outside it.
  return text >= self && text < self + sizeof(S);
}

// Makes every allocation fail for the life of the guard.
class AllocationsFail {
 public:
  explicit AllocationsFail(long aAfter = 0) { nsMemory::SetFailureCountdownForTesting(aAfter); }
  // Allocation works again from here on, which is why tests put the guard in an inner block when
  // later steps need memory.
  ~AllocationsFail() { nsMemory::SetFailureCountdownForTesting(-1); }
  // A copy would switch the failures off in its destructor while the first guard is still alive.
  AllocationsFail(const AllocationsFail&) = delete;
  AllocationsFail& operator=(const AllocationsFail&) = delete;
};

}  // namespace

// ---- Storage forms --------------------------------------------------------

TEST(StringStorage, AutoStringKeeps63UnitsInlineAndMovesToHeapAt64) {
  nsCAutoString s;
  EXPECT_TRUE(s.IsEmpty());
  std::string expected;
  for (int i = 0; i < 63; ++i) {
    ASSERT_TRUE(s.Append(char('a' + i % 26)));
    expected += char('a' + i % 26);
    EXPECT_TRUE(IsInline(s)) << "length " << s.Length();
  }
  ASSERT_TRUE(s.Append('!'));
  expected += '!';
  EXPECT_FALSE(IsInline(s));
  EXPECT_EQ(Bytes(s), expected);
  // Index 64 is the terminator behind 64 units, now in the heap block; the inline room ends at 63
  // units plus terminator.
  EXPECT_EQ(s.get()[64], '\0');
}

TEST(StringStorage, AutoStringNeedsNoHeapBelow64Units) {
  AllocationsFail noHeap;
  nsCAutoString s;
  // Exactly fills the inline room. The std::string temporary does not allocate through nsMemory,
  // so the guard does not touch it.
  EXPECT_TRUE(s.Assign(std::string(63, 'x').c_str()));
  EXPECT_EQ(s.Length(), 63u);
  // The 64th unit needs the heap, which is refused: reported, unchanged.
  EXPECT_FALSE(s.Append('y'));
  EXPECT_EQ(Bytes(s), std::string(63, 'x'));
  nsAutoString w;
  EXPECT_TRUE(w.AssignLiteral("sixteen-bit text"));
  EXPECT_TRUE(IsInline(w));
}

TEST(StringStorage, AutoStringCopyIsIndependent) {
  nsCAutoString a("first");
  // Each auto string has to point at its own inline room. If the copy took over the pointer, the
  // append below would write into a.
  nsCAutoString b(a);
  ASSERT_TRUE(b.Append(" second"));
  EXPECT_EQ(Bytes(a), "first");
  EXPECT_EQ(Bytes(b), "first second");
  EXPECT_TRUE(IsInline(b));
}

TEST(StringStorage, FixedStringUsesCallerBufferThenHeap) {
  char buffer[8] = "abc";
  // The initial length is found by looking for the terminator within the 8 bytes, which gives 3
  // here.
  nsFixedCString s(buffer, sizeof(buffer));
  EXPECT_EQ(Bytes(s), "abc");
  EXPECT_EQ(s.BeginReading(), buffer);
  ASSERT_TRUE(s.Append("defg"));  // 7 units: still fits with the terminator
  EXPECT_EQ(s.BeginReading(), buffer);
  EXPECT_STREQ(buffer, "abcdefg");
  ASSERT_TRUE(s.Append('h'));  // 8 units: heap
  EXPECT_NE(s.BeginReading(), buffer);
  EXPECT_EQ(Bytes(s), "abcdefgh");
}

TEST(StringStorage, FixedStringWithoutTerminatorInBufferIsCut) {
  char buffer[4] = {'w', 'x', 'y', 'z'};
  // None of the four bytes is NUL, so the last one is given up for the terminator and "wxyz"
  // becomes "wxy".
  nsFixedCString s(buffer, sizeof(buffer));
  EXPECT_EQ(Bytes(s), "wxy");
  EXPECT_EQ(buffer[3], '\0');
  PRUnichar wide[10];
  // The buffer is not initialised; the explicit length 0 states that it holds no text yet.
  nsFixedString w(wide, 10, 0);
  ASSERT_TRUE(w.AssignLiteral("wide"));
  EXPECT_EQ(w.BeginReading(), wide);
  EXPECT_EQ(Units(w), u"wide");
}

TEST(StringStorage, DependentStringNeverWritesTheViewedText) {
  // A writable array, so that a stray write would show in the comparison below.
  char text[] = "viewed text";
  nsDependentCString view(text);
  EXPECT_EQ(view.BeginReading(), text);
  EXPECT_EQ(view.Length(), 11u);
  // "changed" is one unit longer than "viewed"; the view has to move to storage of its own, which
  // the pointer check at the end confirms.
  ASSERT_TRUE(view.Replace(0, 6, "changed"));
  EXPECT_STREQ(text, "viewed text");
  EXPECT_EQ(Bytes(view), "changed text");
  EXPECT_NE(view.BeginReading(), text);
}

TEST(StringStorage, DependentSubstringIsAViewOfAPart) {
  nsCString whole("hello world");
  // The length of 100 is cut to the 5 units left behind offset 6.
  nsDependentCSubstring part(whole, 6, 100);
  EXPECT_EQ(Bytes(part), "world");
  EXPECT_EQ(part.BeginReading(), whole.BeginReading() + 6);
  EXPECT_TRUE(part.IsTerminated());  // it reaches the end of a terminated string
  nsDependentCSubstring middle = Substring(whole, 2, 3);
  EXPECT_EQ(Bytes(middle), "llo");
  // The unit behind "llo" is "o", followed by the rest of the text, so this view must not be
  // handed on as a C string. The flat copy below adds the terminator that get() needs.
  EXPECT_FALSE(middle.IsTerminated());
  nsCString flat = PromiseFlatCString(middle);
  EXPECT_STREQ(flat.get(), "llo");
  EXPECT_EQ(Bytes(StringHead(whole, 4)), "hell");
  EXPECT_EQ(Bytes(StringTail(whole, 3)), "rld");
  // A start past the end gives an empty view, not an error.
  EXPECT_EQ(Bytes(Substring(whole, 50, 3)), "");
}

TEST(StringStorage, LiteralsKeepEmbeddedNuls) {
  // The length comes from the literal and not from a scan, which would stop after the "a".
  const nsACString_internal& lit = NS_LITERAL_CSTRING("a\0b");
  EXPECT_EQ(lit.Length(), 3u);
  EXPECT_EQ(Bytes(lit), std::string("a\0b", 3));
  NS_NAMED_LITERAL_STRING(wide, "wide\0x");
  EXPECT_EQ(wide.Length(), 6u);
  EXPECT_EQ(wide.CharAt(5), u'x');
}

TEST(StringStorage, CopiesAndMovesOfOwningStrings) {
  nsCString a("payload");
  nsCString b(a);
  // A copy has a buffer of its own, so the later move out of b leaves a untouched.
  EXPECT_NE(a.BeginReading(), b.BeginReading());
  const char* buffer = b.BeginReading();
  nsCString c(std::move(b));
  EXPECT_EQ(c.BeginReading(), buffer);  // the heap buffer moved over
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(Bytes(c), "payload");
  a = c;
  EXPECT_EQ(Bytes(a), "payload");
  const nsCString& alias = a;
  // Source and target are one buffer here, so releasing the old text before copying would lose it.
  a = alias;  // self-assignment keeps the text
  EXPECT_EQ(Bytes(a), "payload");
}

// ---- Byte semantics of the editing operations ------------------------------

TEST(StringEdit, EmbeddedNulsAreContent) {
  nsCString s;
  ASSERT_TRUE(s.Assign("ab\0cd", 5));
  EXPECT_EQ(s.Length(), 5u);
  ASSERT_TRUE(s.Append('\0'));
  ASSERT_TRUE(s.Append("ef", 2));
  EXPECT_EQ(Bytes(s), std::string("ab\0cd\0ef", 8));
  EXPECT_EQ(s.get()[8], '\0');
  // The text is a b NUL c d NUL e f, so the NULs sit at 2 and 5 and can be searched for like other
  // units.
  EXPECT_EQ(s.FindChar('\0'), 2);
  EXPECT_EQ(s.RFindChar('\0'), 5);
  EXPECT_EQ(s.Find(NS_LITERAL_CSTRING("\0e")), 5);
  EXPECT_FALSE(s.Equals("ab"));  // C-string comparison stops at its NUL
  EXPECT_TRUE(s.Equals(NS_LITERAL_CSTRING("ab\0cd\0ef")));
}

// One row of the table. The cut may start or reach past the end of the text; the string is
// expected to clamp it, so with "abcdef", start 4 and length 100 only "ef" goes.
struct ReplaceCase {
  const char* name;
  const char* start;
  uint32_t cutStart;
  uint32_t cutLength;
  const char* data;
  const char* expected;
};

TEST(StringEdit, ReplaceTable) {
  static const ReplaceCase kCases[] = {
      {"middle, same length", "abcdef", 2, 2, "XY", "abXYef"},
      {"middle, longer", "abcdef", 2, 2, "WXYZ", "abWXYZef"},
      {"middle, shorter", "abcdef", 1, 4, "-", "a-f"},
      {"pure insert", "abcdef", 3, 0, "123", "abc123def"},
      {"pure delete", "abcdef", 0, 3, "", "def"},
      {"whole string", "abcdef", 0, 6, "new", "new"},
      {"cut length past end", "abcdef", 4, 100, "!", "abcd!"},
      {"cut start past end appends", "abc", 10, 2, "de", "abcde"},
      {"empty string", "", 0, 0, "x", "x"},
      {"at end", "abc", 3, 0, "d", "abcd"},
  };
  for (const ReplaceCase& c : kCases) {
    nsCString s(c.start);
    ASSERT_TRUE(s.Replace(c.cutStart, c.cutLength, c.data)) << c.name;
    EXPECT_EQ(Bytes(s), c.expected) << c.name;
    // Looks at the terminator itself, since the byte comparison above goes by length and would not
    // notice a missing one.
    EXPECT_EQ(s.get()[s.Length()], '\0') << c.name;
    // The same through an auto string (inline storage) and a view.
    nsCAutoString a(c.start);
    ASSERT_TRUE(a.Replace(c.cutStart, c.cutLength, c.data)) << c.name;
    EXPECT_EQ(Bytes(a), c.expected) << c.name;
    // The view starts on the literal in the table, so it has to copy before it edits.
    nsDependentCString d(c.start);
    ASSERT_TRUE(d.Replace(c.cutStart, c.cutLength, c.data)) << c.name;
    EXPECT_EQ(Bytes(d), c.expected) << c.name;
  }
}

TEST(StringEdit, SourceInsideTheStringIsReadBeforeTheChange) {
  nsCString s("abc");
  // The source is the string's own buffer, which may be replaced as it grows.
  ASSERT_TRUE(s.Append(s));
  EXPECT_EQ(Bytes(s), "abcabc");
  // Replaces the first "a" of "abcabc" by the "abc" at 3 to 5. The insert below then passes a raw
  // pointer to offset 5 of the same buffer, so overlap has to be noticed for pointers as well as
  // for views.
  ASSERT_TRUE(s.Replace(0, 1, Substring(s, 3, 3)));
  EXPECT_EQ(Bytes(s), "abcbcabc");
  ASSERT_TRUE(s.Insert(s.BeginReading() + 5, 0, 3));
  EXPECT_EQ(Bytes(s), "abcabcbcabc");
  // Keeps the last three of eleven units; source and target share the buffer.
  ASSERT_TRUE(s.Assign(Substring(s, 8)));
  EXPECT_EQ(Bytes(s), "abc");
  nsCAutoString big;
  ASSERT_TRUE(big.Assign(std::string(40, 'q').c_str()));
  ASSERT_TRUE(big.Append(big));  // 80 units: moves to the heap while reading itself
  EXPECT_EQ(Bytes(big), std::string(80, 'q'));
}

struct TruncateCase {
  const char* name;
  uint32_t newLength;
  const char* expected;
};

TEST(StringEdit, TruncateAndSetLength) {
  static const TruncateCase kTruncate[] = {
      {"to zero", 0, ""},
      {"to one", 1, "a"},
      {"to length", 5, "abcde"},
      {"past length changes nothing", 9, "abcde"},
  };
  for (const TruncateCase& c : kTruncate) {
    nsCString s("abcde");
    // A length past the end succeeds without growing the text, unlike SetLength, which pads with
    // NULs further down.
    ASSERT_TRUE(s.Truncate(c.newLength)) << c.name;
    EXPECT_EQ(Bytes(s), c.expected) << c.name;
    EXPECT_EQ(s.get()[s.Length()], '\0') << c.name;
    nsDependentCString view("abcde");
    ASSERT_TRUE(view.Truncate(c.newLength)) << c.name;
    EXPECT_EQ(Bytes(view), c.expected) << c.name;
  }
  nsCString s("ab");
  ASSERT_TRUE(s.SetLength(5));
  EXPECT_EQ(Bytes(s), std::string("ab\0\0\0", 5));
  ASSERT_TRUE(s.SetLength(1));
  EXPECT_EQ(Bytes(s), "a");
  // Reserves room only: the text stays "a", and the capacity may come out larger than asked for.
  ASSERT_TRUE(s.SetCapacity(100));
  EXPECT_GE(s.Capacity(), 100u);
  EXPECT_EQ(Bytes(s), "a");
}

TEST(StringEdit, CutInsertAndReplaceChar) {
  nsCString s("0123456789");
  ASSERT_TRUE(s.Cut(2, 3));
  EXPECT_EQ(Bytes(s), "0156789");
  // Only two units are left behind position 5, so the count of 100 is cut to 2. A cut that starts
  // past the end succeeds and removes nothing.
  ASSERT_TRUE(s.Cut(5, 100));
  EXPECT_EQ(Bytes(s), "01567");
  ASSERT_TRUE(s.Cut(100, 1));
  EXPECT_EQ(Bytes(s), "01567");
  ASSERT_TRUE(s.Insert('x', 0));
  // A position past the end appends.
  ASSERT_TRUE(s.Insert("yz", 100));
  EXPECT_EQ(Bytes(s), "x01567yz");
  ASSERT_TRUE(s.ReplaceChar('5', '-'));
  EXPECT_EQ(Bytes(s), "x01-67yz");
  // The first argument is a set: x, y and z are each replaced, wherever they stand.
  ASSERT_TRUE(s.ReplaceChar("xyz", '_'));
  EXPECT_EQ(Bytes(s), "_01-67__");
}

struct SubstringCase {
  const char* name;
  const char* text;
  const char* target;
  const char* replacement;
  const char* expected;
};

TEST(StringEdit, ReplaceSubstringNeverRescansInsertedText) {
  // The search goes on behind the text just inserted. With "aa" and "a" replaced by "aa", each
  // original unit is handled once and gives "aaaa"; a search that looked at the inserted units
  // again would never end.
  static const SubstringCase kCases[] = {
      {"backslash doubled once", "a\\b\\", "\\", "\\\\", "a\\\\b\\\\"},
      {"line feed escaped", "a\nb\n\n", "\n", "\\n", "a\\nb\\n\\n"},
      {"replacement holds target", "aa", "a", "aa", "aaaa"},
      {"no match", "abc", "x", "y", "abc"},
      {"longer target", "one two one", "one", "1", "1 two 1"},
      {"empty replacement", "a-b-c", "-", "", "abc"},
      {"empty target changes nothing", "abc", "", "x", "abc"},
  };
  for (const SubstringCase& c : kCases) {
    nsCString s(c.text);
    ASSERT_TRUE(s.ReplaceSubstring(c.target, c.replacement)) << c.name;
    EXPECT_EQ(Bytes(s), c.expected) << c.name;
  }
}

TEST(StringEdit, ReplaceSubstringWithArgumentsInsideTheString) {
  nsCString s("abcabc");
  // Each "a" becomes the old "abcabc", and each "bc" after it stays, which makes 16 units. Reading
  // the arguments after the first write would give something else.
  ASSERT_TRUE(s.ReplaceSubstring(Substring(s, 0, 1), s));  // both read before the change
  EXPECT_EQ(Bytes(s), "abcabcbcabcabcbc");

  nsCAutoString fixed("x-y");
  ASSERT_TRUE(fixed.ReplaceSubstring("-", "--"));
  EXPECT_EQ(Bytes(fixed), "x--y");
  // The target is the string itself, so there is one match over the full length and nothing
  // remains.
  ASSERT_TRUE(fixed.ReplaceSubstring(fixed, nsCString()));
  EXPECT_TRUE(fixed.IsEmpty());
}

TEST(StringEdit, ReplaceSubstringWithoutMemoryChangesNothing) {
  nsCString s("a.b.c");
  {
    AllocationsFail fail;
    // The result would need 7 units instead of 5, so memory is needed; it has to be obtained
    // before the first unit is changed.
    EXPECT_FALSE(s.ReplaceSubstring(".", "::"));
  }
  EXPECT_EQ(Bytes(s), "a.b.c");
}

TEST(StringEdit, TrimAndStrip) {
  nsCString s("  \t padded\t  ");
  ASSERT_TRUE(s.Trim(" \t"));
  EXPECT_EQ(Bytes(s), "padded");
  nsCString lead("..x..");
  // The two flags select the leading and the trailing end; only the leading dots go here.
  ASSERT_TRUE(lead.Trim(".", true, false));
  EXPECT_EQ(Bytes(lead), "x..");
  nsDependentCString view("xxabcxx");
  ASSERT_TRUE(view.Trim("x"));
  EXPECT_EQ(Bytes(view), "abc");
  nsCString all("....");
  // With nothing but trimmed units the two ends meet, and the result has to be empty.
  ASSERT_TRUE(all.Trim("."));
  EXPECT_TRUE(all.IsEmpty());
  nsCString strip("a-b_c-d");
  // Removes the units of the set anywhere in the text, where Trim works at the ends only.
  ASSERT_TRUE(strip.StripChars("-_"));
  EXPECT_EQ(Bytes(strip), "abcd");
  nsCString ws(" a \r\n b\t");
  ASSERT_TRUE(ws.StripWhitespace());
  EXPECT_EQ(Bytes(ws), "ab");
  nsCString compress("  a  \t b \n");
  // Each inner run of white space becomes one space, and the runs at both ends vanish.
  ASSERT_TRUE(compress.CompressWhitespace());
  EXPECT_EQ(Bytes(compress), "a b");
  nsString wide(u"--wide--");
  ASSERT_TRUE(wide.Trim("-"));
  EXPECT_EQ(Units(wide), u"wide");
}

TEST(StringEdit, AppendInt) {
  struct IntCase {
    const char* name;
    PRInt64 value;
    PRInt32 radix;
    const char* expected;
  };
  // The smallest 64-bit value has no positive counterpart in 64 bits, so printing it by negating
  // first would overflow.
  static const IntCase kCases[] = {
      {"zero", 0, 10, "0"},
      {"positive", 1234567, 10, "1234567"},
      {"negative", -42, 10, "-42"},
      {"smallest 64-bit", INT64_MIN, 10, "-9223372036854775808"},
      {"hex", 255, 16, "ff"},
      {"octal", 8, 8, "10"},
  };
  for (const IntCase& c : kCases) {
    nsCString s("n=");
    ASSERT_TRUE(s.AppendInt(c.value, c.radix)) << c.name;
    EXPECT_EQ(Bytes(s), std::string("n=") + c.expected) << c.name;
  }
  nsCString s;
  // The 32-bit overload has to print 8 digits; widening the value to 64 bits first would give 16.
  ASSERT_TRUE(s.AppendInt(PRInt32(-1), 16));
  EXPECT_EQ(Bytes(s), "ffffffff");  // the 32-bit pattern
  nsString w;
  ASSERT_TRUE(w.AppendInt(PRUint32(4000000000u)));
  EXPECT_EQ(Units(w), u"4000000000");
}

TEST(StringEdit, AdoptTakesOwnership) {
  // The string takes over the block and releases it later, so it comes from NS_Alloc and is not
  // freed here. Six bytes hold "owned" and its terminator.
  char* buffer = static_cast<char*>(NS_Alloc(6));
  memcpy(buffer, "owned", 6);
  nsCString s("old");
  s.Adopt(buffer);
  EXPECT_EQ(s.BeginReading(), buffer);
  EXPECT_EQ(Bytes(s), "owned");
  ASSERT_TRUE(s.Append(" and grown"));
  EXPECT_EQ(Bytes(s), "owned and grown");
  PRUnichar* wide = static_cast<PRUnichar*>(NS_Alloc(4 * sizeof(PRUnichar)));
  memcpy(wide, u"a\0b", 4 * sizeof(PRUnichar));
  nsString w;
  // The length is passed because a scan would stop at the inner NUL and give 1 instead of 3.
  w.Adopt(wide, 3);
  EXPECT_EQ(w.Length(), 3u);
  // Adopting null makes the string void, and the assignment below ends that state.
  w.Adopt(nullptr);
  EXPECT_TRUE(w.IsVoid());
  EXPECT_TRUE(w.IsEmpty());
  ASSERT_TRUE(w.Assign(u'x'));
  EXPECT_FALSE(w.IsVoid());
}

// ---- Comparison and searching ----------------------------------------------

TEST(StringCompare, EqualsAndComparators) {
  nsCString s("MixedCase");
  EXPECT_TRUE(s.Equals("MixedCase"));
  EXPECT_FALSE(s.Equals("mixedcase"));
  EXPECT_TRUE(s.Equals(NS_LITERAL_CSTRING("mixedCASE"), nsCaseInsensitiveCStringComparator()));
  EXPECT_FALSE(s.Equals(NS_LITERAL_CSTRING("mixedCAS"), nsCaseInsensitiveCStringComparator()));
  EXPECT_TRUE(s.LowerCaseEqualsLiteral("mixedcase"));
  EXPECT_TRUE(s.EqualsLiteral("MixedCase"));
  // A null pointer compares like an empty string: unequal to this text, equal to an empty one.
  EXPECT_FALSE(s.Equals(nullptr));
  EXPECT_TRUE(nsCString().Equals(nullptr));
  // Bytes of 0x80 and above are compared unsigned and never case-folded.
  nsCString high("\xC6");
  // 0xC6 and 0xE6 are the two cases of one Latin-1 letter, and the comparator must still tell them
  // apart.
  EXPECT_FALSE(high.Equals(NS_LITERAL_CSTRING("\xE6"), nsCaseInsensitiveCStringComparator()));
  // 0x61 is below 0xC6 when unsigned; as signed char the second would be negative and the order
  // would turn round.
  EXPECT_TRUE(NS_LITERAL_CSTRING("a") < high);
  EXPECT_TRUE(NS_LITERAL_CSTRING("ab") > NS_LITERAL_CSTRING("a"));
  EXPECT_TRUE(s == "MixedCase");
  EXPECT_TRUE(s != NS_LITERAL_CSTRING("other"));
  nsString w(u"Wide");
  EXPECT_TRUE(w.EqualsASCII("Wide"));
  EXPECT_TRUE(w.Equals(NS_LITERAL_STRING("WIDE"), nsCaseInsensitiveStringComparator()));
}

// The offset is where the search starts, and find is the expected index in the whole text, with -1
// for no match. A negative offset counts as 0.
struct FindCase {
  const char* name;
  const char* text;
  const char* pattern;
  PRInt32 offset;
  bool ignoreCase;
  PRInt32 find;
};

TEST(StringSearch, FindTable) {
  static const FindCase kCases[] = {
      {"at start", "abcabc", "abc", 0, false, 0},
      {"from offset", "abcabc", "abc", 1, false, 3},
      {"not found", "abcabc", "abd", 0, false, -1},
      {"pattern longer than text", "ab", "abc", 0, false, -1},
      {"empty pattern", "abc", "", 2, false, 2},
      {"offset past end", "abc", "a", 10, false, -1},
      {"negative offset", "abc", "c", -5, false, 2},
      {"ignore case", "xxABC", "abc", 0, true, 2},
      {"case matters", "xxABC", "abc", 0, false, -1},
  };
  for (const FindCase& c : kCases) {
    nsCString s(c.text);
    EXPECT_EQ(s.Find(c.pattern, c.offset, c.ignoreCase), c.find) << c.name;
  }
  nsCString s("abcabc");
  EXPECT_EQ(s.RFind("abc"), 3);
  // The offset bounds where a match may start, so the one at 3 is out and the one at 0 is found.
  EXPECT_EQ(s.RFind("abc", 2), 0);
  EXPECT_EQ(s.RFind("x"), -1);
  EXPECT_EQ(s.FindChar('c', 3), 5);
  EXPECT_EQ(s.RFindChar('a', 2), 0);
  // The earliest unit out of the set wins, whatever its order in the set: "b" at 1 comes before
  // "c" at 2.
  EXPECT_EQ(s.FindCharInSet("cb"), 1);
  EXPECT_EQ(s.RFindCharInSet("ab"), 4);
  EXPECT_EQ(s.CountChar('a'), 2u);
  EXPECT_EQ(s.First(), 'a');
  EXPECT_EQ(s.Last(), 'c');
  // Reading past the end yields NUL, as does First on an empty string.
  EXPECT_EQ(s.CharAt(100), '\0');
  EXPECT_EQ(nsCString().First(), '\0');
}

// ---- Out of memory -------------------------------------------------------

TEST(StringMemory, FailedGrowthIsReportedAndChangesNothing) {
  nsCString s("kept");
  {
    AllocationsFail fail;
    EXPECT_FALSE(s.Append(std::string(100, 'x').c_str()));
    EXPECT_FALSE(s.Replace(0, 1, "longer text than before"));
    EXPECT_FALSE(s.SetCapacity(1000));
    EXPECT_FALSE(s.SetLength(500));
    EXPECT_FALSE(s.Insert(s, 2));  // aliasing copy refused
    EXPECT_EQ(Bytes(s), "kept");
    s.Truncate();  // never needs memory
  }
  nsCString t("unchanged");
  // Both strings are built before the guard starts, so the failures hit the edits and not the
  // set-up.
  nsDependentCString view("view text");
  {
    AllocationsFail fail;
    EXPECT_FALSE(t.Append(std::string(100, 'y').c_str()));
    EXPECT_EQ(Bytes(t), "unchanged");
    EXPECT_FALSE(view.Append('!'));  // a view must copy before it changes
    EXPECT_EQ(Bytes(view), "view text");
    // Write access needs a private copy first. When that fails the result is null, so callers have
    // to check it.
    EXPECT_EQ(view.BeginWriting(), nullptr);
    EXPECT_FALSE(view.ReplaceChar('v', 'V'));
    EXPECT_TRUE(view.ReplaceChar('#', '!'));  // nothing to change: no copy needed
    EXPECT_TRUE(view.Cut(0, 100));  // an empty result needs no memory
    EXPECT_TRUE(view.IsEmpty());
    nsCString copy(t);  // a copy that cannot be made is void
    EXPECT_TRUE(copy.IsVoid());
    EXPECT_TRUE(copy.IsEmpty());
  }
}

TEST(StringMemory, LengthLimitIsCheckedBeforeGrowth) {
  nsCString s("x");
  EXPECT_FALSE(s.SetLength(UINT32_MAX - 1));
  EXPECT_FALSE(s.SetCapacity(nsCString::kMaxLength + 1));
  EXPECT_EQ(Bytes(s), "x");
  nsString w(u"y");
  // At two bytes a unit this length comes to 2 to the power of 32 bytes, which no longer fits a
  // 32-bit size.
  EXPECT_FALSE(w.SetLength(0x80000000u));
  EXPECT_EQ(Units(w), u"y");
}

// AppendWritten: the writer fills room after the text and says how much of
// it counts; the room is the string's own (a view copies first); growth
// that fails, or a length past the limit, leaves the string as it was and
// never calls the writer.
TEST(StringMemory, AppendWrittenKeepsWhatTheWriterCounts) {
  nsCAutoString s("ab");
  // The writer fills 10 units but counts 2, so the length goes from 2 to 4 and the terminator
  // lands on the first of the leftover X units.
  EXPECT_TRUE(s.AppendWritten(10, [](char* aDest) {
    memcpy(aDest, "cdXXXXXXXX", 10);  // scribbles on the whole room
    return 2u;
  }));
  EXPECT_EQ(Bytes(s), "abcd");
  EXPECT_EQ(s.BeginReading()[4], '\0');
  EXPECT_TRUE(IsInline(s));
  // 204 units exceed the inline room, so the text moves to the heap and "abcd" has to move with
  // it.
  EXPECT_TRUE(s.AppendWritten(200, [](char* aDest) {
    memset(aDest, 'e', 200);
    return 200u;
  }));
  EXPECT_EQ(Bytes(s), "abcd" + std::string(200, 'e'));
  EXPECT_FALSE(IsInline(s));

  nsDependentCString view("view");
  // The comma expression stores the unit and then returns the count of 1.
  EXPECT_TRUE(view.AppendWritten(3, [](char* aDest) { return aDest[0] = '!', 1u; }));
  EXPECT_EQ(Bytes(view), "view!");

  bool called = false;
  auto writer = [&](char*) { return called = true, 0u; };
  nsCString t("kept");
  {
    AllocationsFail fail;
    EXPECT_FALSE(t.AppendWritten(1000, writer));
  }
  // The guard is gone here, so the refusal comes from the length check: the 4 units held plus
  // kMaxLength exceed the limit.
  EXPECT_FALSE(t.AppendWritten(nsCString::kMaxLength, writer));
  EXPECT_FALSE(called);
  EXPECT_EQ(Bytes(t), "kept");
}

TEST(StringStorage, CopiesOfViewsViewTheSameTextUntilOneChanges) {
  const char* text = "shared";
  nsDependentCString a(text);
  nsDependentCString b(a);
  EXPECT_EQ(b.BeginReading(), text);
  ASSERT_TRUE(a.Append('!'));
  nsDependentCString c(a);  // a owns its text now: the copy takes the text
  EXPECT_NE(c.BeginReading(), a.BeginReading());
  // c has to keep "shared!" after a is overwritten, which shows that the two do not share storage.
  ASSERT_TRUE(a.Assign("gone"));
  EXPECT_EQ(Bytes(c), "shared!");
  EXPECT_EQ(Bytes(b), "shared");
  b.Rebind("other", 5);
  EXPECT_EQ(Bytes(b), "other");
  nsDependentCSubstring part(text, 3);
  nsDependentCSubstring partCopy(part);
  EXPECT_EQ(partCopy.BeginReading(), text);
  EXPECT_EQ(Bytes(partCopy), "sha");
}

TEST(StringStorage, VoidReadsAsEmptyAndEveryChangeClearsIt) {
  nsCString s("text");
  s.SetIsVoid(true);
  EXPECT_TRUE(s.IsVoid());
  EXPECT_TRUE(s.IsEmpty());
  // A void string still gives a readable empty C string, not a null pointer.
  EXPECT_STREQ(s.get(), "");
  ASSERT_TRUE(s.Append('x'));
  EXPECT_FALSE(s.IsVoid());
  s.SetIsVoid(true);
  // The text is empty already, yet Truncate still has to end the void state.
  s.Truncate();
  EXPECT_FALSE(s.IsVoid());
  nsCString v;
  v.SetIsVoid(true);
  // Moving carries the void state along; it does not turn into an ordinary empty string.
  nsCString moved(std::move(v));
  EXPECT_TRUE(moved.IsVoid());
}

TEST(StringCompare, CompareOrdersByUnsignedUnitsThenLength) {
  struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    int sign;
  };
  static const CompareCase kCases[] = {
      {"equal", "abc", "abc", 0},       {"prefix first", "ab", "abc", -1},
      {"longer last", "abd", "abc", 1}, {"high byte after ASCII", "\x80", "z", 1},
      {"empty first", "", "a", -1},
  };
  for (const CompareCase& c : kCases) {
    int r = nsDependentCString(c.a).Compare(nsDependentCString(c.b));
    // Reduces the result to -1, 0 or 1, since only the sign of Compare is relied on.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.name;
  }
  EXPECT_EQ(NS_LITERAL_CSTRING("ABC").Compare(NS_LITERAL_CSTRING("abc"), nsCaseInsensitiveCStringComparator()), 0);
}

TEST(StringStorage, RangeWithEndBeforeStartIsEmpty) {
  const char* text = "abc";
  // The distance is negative here; taken as an unsigned length it would be huge, so it has to be
  // treated as empty.
  EXPECT_TRUE(Substring(text + 2, text).IsEmpty());
  EXPECT_EQ(Bytes(Substring(text, text + 2)), "ab");
  EXPECT_TRUE(nsDependentCString(text + 3, text).IsEmpty());
}
