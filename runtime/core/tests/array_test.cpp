// nsTArray and nsCStringArray.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nsString.h"
#include "nsTArray.h"
#include "nsVoidArray.h"

namespace {

// Counts live objects so that tests can see every element destroyed once.
struct Tracked {
  // Raised by every constructor, including the move, and lowered by the destructor. A moved-from
  // object still counts until it is destroyed, so a skipped or repeated destruction leaves the
  // total wrong.
  static int sLive;
  int* mValue;
  // The default argument lets the array default-construct elements, which then hold 0.
  explicit Tracked(int v = 0) : mValue(new int(v)) { ++sLive; }
  Tracked(const Tracked& o) : mValue(new int(*o.mValue)) { ++sLive; }
  // Takes over the heap int and leaves null behind, so the source's destructor deletes nothing.
  Tracked(Tracked&& o) noexcept : mValue(o.mValue) {
    o.mValue = nullptr;
    ++sLive;
  }
  // With assignment deleted, the array operations used on this type have to shift elements by
  // constructing and destroying them.
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() {
    delete mValue;
    --sLive;
  }
  bool operator==(int v) const { return mValue && *mValue == v; }
};
int Tracked::sLive = 0;

// Dereferences every mValue unchecked, so each element must still own its int; a moved-from
// element left in the array would crash here.
std::vector<int> Values(const nsTArray<Tracked>& a) {
  std::vector<int> out;
  for (const Tracked& t : a) out.push_back(*t.mValue);
  return out;
}

// Builds each string from pointer and length, so a NUL inside a token would show up in the
// comparison instead of cutting it short.
std::vector<std::string> Strings(const nsCStringArray& a) {
  std::vector<std::string> out;
  for (PRInt32 i = 0; i < a.Count(); ++i) out.emplace_back(a.CStringAt(i)->get(), a.CStringAt(i)->Length());
  return out;
}

}  // namespace

TEST(TArray, AppendInsertRemoveKeepOrder) {
  nsTArray<int> a;
  EXPECT_TRUE(a.IsEmpty());
  for (int i = 0; i < 10; ++i) ASSERT_NE(a.AppendElement(i), nullptr);
  ASSERT_NE(a.InsertElementAt(0, -1), nullptr);
  ASSERT_NE(a.InsertElementAt(5, 100), nullptr);
  // An index equal to the length is valid and appends; only one beyond it is refused.
  ASSERT_NE(a.InsertElementAt(a.Length(), 99), nullptr);
  EXPECT_EQ(a.InsertElementAt(a.Length() + 1, 7), nullptr);  // past the end: refused
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()),
            (std::vector<int>{-1, 0, 1, 2, 3, 100, 4, 5, 6, 7, 8, 9, 99}));
  // From the 13 values, this drops the 100, the next call drops -1 and 0, and the clamped one
  // keeps the first eight of the ten left, giving 1 to 8.
  a.RemoveElementAt(5);
  a.RemoveElementsAt(0, 2);
  a.RemoveElementsAt(8, 100);  // clamped
  a.RemoveElementsAt(50, 1);   // past the end: nothing
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(a.IndexOf(4), 3u);
  EXPECT_EQ(a.IndexOf(42), nsTArray<int>::NoIndex);
  EXPECT_TRUE(a.Contains(8));
  EXPECT_EQ(a.LastElement(), 8);
  EXPECT_TRUE(a.RemoveElement(1));
  // The first call removed the only 1, so a second finds nothing and reports false.
  EXPECT_FALSE(a.RemoveElement(1));
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(a.SafeElementAt(100, -5), -5);
  int more[] = {10, 11};
  ASSERT_NE(a.AppendElements(more, 2), nullptr);
  EXPECT_EQ(a.Length(), 9u);
  EXPECT_EQ(a.Elements()[8], 11);
}

TEST(TArray, CapacityReservationAndShrinking) {
  nsTArray<int> a;
  ASSERT_TRUE(a.SetCapacity(100));
  // At least 100, because the array may round a reservation up; after Compact the test expects the
  // exact length instead.
  EXPECT_GE(a.Capacity(), 100u);
  int* block = a.Elements();
  for (int i = 0; i < 100; ++i) ASSERT_NE(a.AppendElement(i), nullptr);
  EXPECT_EQ(a.Elements(), block);  // reserved room: no move
  a.RemoveElementsAt(10, 90);
  EXPECT_GE(a.Capacity(), 100u);  // removal keeps the room
  a.Compact();
  EXPECT_EQ(a.Capacity(), 10u);
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  a.Compact();
  EXPECT_EQ(a.Capacity(), 0u);
  // Compacting an empty array gives up its block altogether, and the SetLength below has to start
  // again from none.
  EXPECT_EQ(a.Elements(), nullptr);
  ASSERT_TRUE(a.SetLength(5));
  // Elements added by SetLength are zero for int, not left uninitialized.
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>(5, 0)));
  ASSERT_TRUE(a.SetLength(2));
  EXPECT_EQ(a.Length(), 2u);
}

TEST(TArray, AddingNoElementsAlwaysSucceeds) {
  // Null means "no room"; nothing always fits, even in an array that has
  // no block yet.
  nsTArray<int> a;
  const int none[1] = {0};
  const nsTArray<int> empty;
  EXPECT_NE(a.AppendElements(none, 0), nullptr);
  EXPECT_NE(a.AppendElements(0u), nullptr);
  EXPECT_NE(a.InsertElementsAt(0, none, 0), nullptr);
  EXPECT_NE(a.AppendElements(empty), nullptr);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Capacity(), 0u);
  ASSERT_NE(a.AppendElement(5), nullptr);
  // With a block present, the result for zero elements is the position where the next one would
  // go, just behind the single 5.
  EXPECT_EQ(a.AppendElements(none, 0), a.Elements() + 1);
}

TEST(TArray, GrowthThatCannotBeHadIsReported) {
  nsTArray<int> a;
  ASSERT_NE(a.AppendElement(1), nullptr);
  EXPECT_FALSE(a.SetCapacity(UINT32_MAX));       // the size cannot even be computed in range
  // 0x20000001 ints of four bytes make 0x80000004 bytes, so the count is modest but the byte size
  // passes 2 GiB.
  EXPECT_FALSE(a.SetCapacity(0x80000000u / 4 + 1));  // just over the block limit
  EXPECT_FALSE(a.SetLength(UINT32_MAX));
  EXPECT_EQ(a.AppendElements(UINT32_MAX), nullptr);
  EXPECT_EQ(a.Length(), 1u);
  EXPECT_EQ(a[0], 1);

  uint32_t capacity = a.Capacity();
  // From here every runtime allocation fails. The outcomes are kept in locals and checked after
  // the countdown is switched off, because an ASSERT that returned early would leave this
  // process-wide setting on for later tests.
  nsMemory::SetFailureCountdownForTesting(0);
  bool reserved = a.SetCapacity(64);
  bool refused = false;
  for (int i = 0; i < 100 && !refused; ++i) refused = a.AppendElement(i) == nullptr;
  nsMemory::SetFailureCountdownForTesting(-1);
  EXPECT_FALSE(reserved);
  EXPECT_TRUE(refused);
  // Appends that fit in the existing block need no allocation, so they succeed until the length
  // reaches the old capacity.
  EXPECT_EQ(a.Length(), capacity);  // filled the room it had, then refused
  EXPECT_EQ(a[0], 1);
}

TEST(TArray, NonTrivialElementsAreConstructedMovedAndDestroyed) {
  Tracked::sLive = 0;
  {
    nsTArray<Tracked> a;
    for (int i = 0; i < 50; ++i) ASSERT_NE(a.AppendElement(Tracked(i)), nullptr);  // many regrowths
    EXPECT_EQ(Tracked::sLive, 50);
    Tracked first(-1);
    ASSERT_NE(a.InsertElementAt(0, first), nullptr);  // copy
    // The argument refers into the array's own block, which the insertion may move or shift, so
    // the value has to be secured before that happens. The count of 53 is 52 elements plus the
    // local first.
    ASSERT_NE(a.InsertElementAt(1, a[0]), nullptr);   // copy of an element of the array itself
    EXPECT_EQ(Tracked::sLive, 53);
    // The array holds -1, -1, 0 to 49; removing 48 from index 2 leaves 48 and 49 behind the two
    // copies. Four elements and first make five live objects.
    a.RemoveElementsAt(2, 48);
    EXPECT_EQ(Values(a), (std::vector<int>{-1, -1, 48, 49}));
    EXPECT_EQ(Tracked::sLive, 5);
    ASSERT_NE(a.AppendElements(3), nullptr);
    EXPECT_EQ(Tracked::sLive, 8);
    a.Compact();
    EXPECT_EQ(Values(a), (std::vector<int>{-1, -1, 48, 49, 0, 0, 0}));
    nsTArray<Tracked> moved(std::move(a));
    // Reading the moved-from array is deliberate: it must be empty, with its seven elements now in
    // moved. The live count stays 8, so the move neither duplicated nor dropped any.
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(moved.Length(), 7u);
    EXPECT_EQ(Tracked::sLive, 8);
  }
  EXPECT_EQ(Tracked::sLive, 0);

  nsTArray<nsCString> strings;
  ASSERT_NE(strings.AppendElement(nsCString("one")), nullptr);
  ASSERT_NE(strings.AppendElement(NS_LITERAL_CSTRING("two")), nullptr);
  nsCString* third = strings.AppendElement();
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(third->Assign("three"));
  EXPECT_EQ(strings.IndexOf(NS_LITERAL_CSTRING("two")), 1u);
  nsTArray<nsTArray<int>> nested;
  nsTArray<int>* inner = nested.AppendElement();
  ASSERT_NE(inner->AppendElement(7), nullptr);
  // Adding five more may relocate the outer block, so inner is not used afterwards; the 7 is read
  // through nested to show that the inner array survived.
  ASSERT_NE(nested.AppendElements(5), nullptr);
  EXPECT_EQ(nested[0][0], 7);
}

TEST(TArray, PointerElementsAsATrackerUsesThem) {
  int objects[4];
  nsTArray<int*> generation;
  for (int& o : objects) ASSERT_NE(generation.AppendElement(&o), nullptr);
  // Removal by moving the last element into the hole, then dropping it.
  uint32_t hole = 1;
  uint32_t last = generation.Length() - 1;
  // Fills the hole without shifting the rest, at the cost of order: slot 1 now holds the pointer
  // from slot 3. The array holds plain pointers, so removing or clearing them leaves the objects
  // alone.
  generation[hole] = generation[last];
  generation.RemoveElementAt(last);
  EXPECT_EQ(generation.Length(), 3u);
  EXPECT_EQ(generation[1], &objects[3]);
  generation.Clear();
  generation.Compact();
  EXPECT_EQ(generation.Capacity(), 0u);
}

// One row of the table: the input, its delimiter bytes and the tokens expected in order. The name
// is printed on failure to identify the row.
struct ParseCase {
  const char* name;
  const char* data;
  const char* delims;
  std::vector<std::string> tokens;
};

TEST(CStringArray, ParseStringTable) {
  // The high-byte row is not valid UTF-8, so it shows that tokens are split and kept as raw bytes.
  // The mixed-case row shows that any byte of the set separates and that letter case is untouched.
  const ParseCase kCases[] = {
      {"dotted quad", "10.1.2.3", ".", {"10", "1", "2", "3"}},
      {"single token", "167838211", ".", {"167838211"}},
      {"empty tokens skipped", "..a..b.", ".", {"a", "b"}},
      {"only delimiters", "...", ".", {}},
      {"empty text", "", ".", {}},
      {"several delimiters", "Re,RE;re rE", ",; ", {"Re", "RE", "re", "rE"}},
      {"no delimiter in text", "abc", ",", {"abc"}},
      {"empty delimiter set", "a.b", "", {"a.b"}},
      {"high bytes", "\xC6\xD8\xC5,SV", ",", {"\xC6\xD8\xC5", "SV"}},
  };
  for (const ParseCase& c : kCases) {
    // A fresh array for each row is needed because ParseString appends rather than replaces.
    nsCStringArray a;
    ASSERT_TRUE(a.ParseString(c.data, c.delims)) << c.name;
    EXPECT_EQ(Strings(a), c.tokens) << c.name;
  }
  nsCStringArray a;
  EXPECT_TRUE(a.ParseString(nullptr, "."));
  EXPECT_EQ(a.Count(), 0);
  ASSERT_TRUE(a.ParseString("x", nullptr));
  ASSERT_TRUE(a.ParseString("y.z", "."));  // appends to what is there
  EXPECT_EQ(Strings(a), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(CStringArray, AccessAndEditing) {
  nsCStringArray a;
  ASSERT_TRUE(a.AppendCString(NS_LITERAL_CSTRING("b")));
  ASSERT_TRUE(a.InsertCStringAt(NS_LITERAL_CSTRING("a"), 0));
  ASSERT_TRUE(a.InsertCStringAt(NS_LITERAL_CSTRING("c"), 2));
  EXPECT_FALSE(a.InsertCStringAt(NS_LITERAL_CSTRING("x"), 9));
  EXPECT_EQ(Strings(a), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a.IndexOf(NS_LITERAL_CSTRING("c")), 2);
  EXPECT_EQ(a.IndexOf(NS_LITERAL_CSTRING("z")), -1);
  EXPECT_EQ(a[1]->get()[0], 'b');
  EXPECT_EQ(a.CStringAt(3), nullptr);
  EXPECT_EQ(a.CStringAt(-1), nullptr);
  // Starts non-empty so that the out-of-range read below is seen to clear it. That read still
  // returns true, since false is kept for lack of memory.
  nsCString out("old");
  ASSERT_TRUE(a.CStringAt(7, out));
  EXPECT_TRUE(out.IsEmpty());
  ASSERT_TRUE(a.CStringAt(0, out));
  EXPECT_STREQ(out.get(), "a");
  EXPECT_TRUE(a.RemoveCStringAt(1));
  EXPECT_FALSE(a.RemoveCStringAt(5));
  EXPECT_EQ(Strings(a), (std::vector<std::string>{"a", "c"}));
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
}

TEST(CStringArray, ParseStringOutOfMemoryAddsNothing) {
  nsCStringArray a;
  ASSERT_TRUE(a.AppendCString(NS_LITERAL_CSTRING("before")));
  // Two allocations succeed and every later one fails, so parsing breaks down partway through the
  // eight tokens. The tokens already added must be taken out again, while "before", stored
  // earlier, has to stay.
  nsMemory::SetFailureCountdownForTesting(2);
  bool ok = a.ParseString("one.two.three.four.five.six.seven.eight", ".");
  nsMemory::SetFailureCountdownForTesting(-1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Strings(a), (std::vector<std::string>{"before"}));
}
