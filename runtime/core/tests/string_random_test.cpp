// Random editing operations on each string form, checked after every step
// against std::string as the reference (fixed seed).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "nsString.h"

namespace {

// Reads exactly Length() units; the terminator is not part of the result, and RunRandom checks it
// separately.
std::string Bytes(const nsACString_internal& s) { return std::string(s.BeginReading(), s.Length()); }

std::string RandomText(std::mt19937& aRng, size_t aMaxLength) {
  std::uniform_int_distribution<size_t> length(0, aMaxLength);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(length(aRng), '\0');
  // A quarter of the first draws are multiples of 4 and become NUL; otherwise a second draw
  // supplies the byte.
  for (char& c : s) c = char(byte(aRng) % 4 == 0 ? 0 : byte(aRng));  // NULs are frequent
  return s;
}

// Applies one random operation to both and reports it for messages.
std::string Step(std::mt19937& aRng, nsACString_internal& aStr, std::string& aRef) {
  std::uniform_int_distribution<int> op(0, 8);
  // Positions run up to 3 past the end, so out-of-range arguments come up too.
  std::uniform_int_distribution<uint32_t> pos(0, uint32_t(aRef.size() + 3));
  std::string text = RandomText(aRng, 90);
  uint32_t a = pos(aRng), b = pos(aRng);
  uint32_t size = uint32_t(aRef.size());
  // std::string throws on a start past its end, so the reference gets clamped values while the
  // tested string gets the raw ones. With size 5, a 7 and b 2, start is 5 and cut is 0, and
  // Replace has to append.
  uint32_t start = a < size ? a : size;
  uint32_t cut = b < size - start ? b : size - start;
  switch (op(aRng)) {
    case 0:
      EXPECT_TRUE(aStr.Assign(text.data(), uint32_t(text.size())));
      aRef = text;
      return "Assign";
    case 1:
      EXPECT_TRUE(aStr.Append(text.data(), uint32_t(text.size())));
      aRef += text;
      return "Append";
    case 2:
      EXPECT_TRUE(aStr.Replace(a, b, text.data(), uint32_t(text.size())));
      aRef.replace(start, cut, text);
      return "Replace";
    case 3:
      EXPECT_TRUE(aStr.Insert(text.data(), a, uint32_t(text.size())));
      aRef.insert(start, text);
      return "Insert";
    case 4:
      EXPECT_TRUE(aStr.Cut(a, b));
      aRef.erase(start, cut);
      return "Cut";
    case 5:
      EXPECT_TRUE(aStr.Truncate(a));
      // Truncate never lengthens, whereas resize would, hence the condition.
      if (a < aRef.size()) aRef.resize(a);
      return "Truncate";
    case 6:
      EXPECT_TRUE(aStr.SetLength(a));
      aRef.resize(a, '\0');
      return "SetLength";
    case 7: {
      // A piece of the string itself as the source.
      nsCString piece(Substring(aStr, a, b));
      // The source view points into the buffer that may move as it grows; piece was copied
      // beforehand for the reference.
      EXPECT_TRUE(aStr.Append(Substring(aStr, a, b)));
      aRef += Bytes(piece);
      return "Append self";
    }
    default:
      // The arguments swap roles, so source and cut may overlap. With size 10, a 2 and b 6, the
      // units 2 to 7 replace the units 6 and 7.
      EXPECT_TRUE(aStr.Replace(b, a, Substring(aStr, a, b)));
      {
        std::string piece = aRef.substr(start, cut);
        uint32_t rs = b < size ? b : size;
        uint32_t rc = a < size - rs ? a : size - rs;
        aRef.replace(rs, rc, piece);
      }
      return "Replace with self";
  }
}

template <class S>
void RunRandom(S& aStr, unsigned aSeed) {
  std::mt19937 rng(aSeed);
  // Starts from the text the string already holds, so each storage form is first edited in its
  // initial state.
  std::string ref = Bytes(aStr);
  for (int i = 0; i < 10000; ++i) {
    std::string op = Step(rng, aStr, ref);
    ASSERT_EQ(Bytes(aStr), ref) << "step " << i << " (" << op << ")";
    ASSERT_TRUE(aStr.IsTerminated()) << "step " << i;
    ASSERT_EQ(aStr.BeginReading()[aStr.Length()], '\0') << "step " << i << " (" << op << ")";
    // Appending itself can double the text, so the length is cut back to keep the steps short.
    if (ref.size() > 2000) {
      ASSERT_TRUE(aStr.Truncate(100));
      ref.resize(100);
    }
  }
}

}  // namespace

TEST(StringRandom, OwningString) {
  nsCString s;
  RunRandom(s, 1);
}

TEST(StringRandom, AutoString) {
  nsCAutoString s;
  RunRandom(s, 2);
}

TEST(StringRandom, FixedString) {
  // Texts of up to 90 bytes outgrow this buffer, so the run also covers the move to the heap.
  char buffer[40] = "start";
  nsFixedCString s(buffer, sizeof(buffer));
  RunRandom(s, 3);
}

TEST(StringRandom, DependentString) {
  static const char kText[] = "a dependent start";
  nsDependentCString s(kText);
  RunRandom(s, 4);
  // After all the edits the viewed constant must still hold its first text.
  EXPECT_STREQ(kText, "a dependent start");
}
