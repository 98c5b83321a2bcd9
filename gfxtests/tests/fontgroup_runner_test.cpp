// test_fontgroup's entry runner over the real library: what passes, what
// fails, and the exact dump of a failing entry.

#include "FontGroupTest.h"

#include <string>

#include "gfxFontTestStore.h"
#include "graphics_test_fixture.h"

namespace {

// Gives each test the entry runner together with its captured output and verdict. Entries live in
// the global testList, so a test adds them through AddTest and TearDown empties the list.
class FontGroupRunnerTest : public GraphicsTest {
 protected:
  void TearDown() override {
    // Without this, entries would carry over into the next test in the same process.
    testList.Clear();
    GraphicsTest::TearDown();
  }
  // Runs the entry; gives what it printed and stores its verdict.
  std::string Run(TestEntry* aEntry) {
    testing::internal::CaptureStdout();
    passed = RunTest(aEntry, context);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  // The returned pointer is into testList and ends with the next AddTest, so a test finishes with
  // one entry before it adds another.
  TestEntry* Abcd() { return AddTest("sans-serif", normal, 1, "ABCD"); }

  gfxFontStyle normal{FONT_STYLE_NORMAL, 400, 16.0, "x-western", 0.0, 0, 0, 0};
  bool passed = false;
};

TEST_F(FontGroupRunnerTest, AMatchingEntryPassesSilently) {
  TestEntry* t = Abcd();
  t->Expect(kPlatformName, "DejaVuSans", {36, 37, 38, 39});
  EXPECT_EQ(Run(t), "");
  EXPECT_TRUE(passed);
}

TEST_F(FontGroupRunnerTest, TheSameGlyphsInAnotherOrderFailWithBothDumps) {
  TestEntry* t = Abcd();
  // The same four indexes with the first two swapped: the comparison goes by position, not by set.
  t->Expect(kPlatformName, "DejaVuSans", {37, 36, 38, 39});
  EXPECT_EQ(Run(t),
            "Run[ 0]: 'DejaVuSans' 36 37 38 39 \n"
            "  expected:\n"
            "Run[ 0]: 'DejaVuSans' 37 36 38 39 \n");
  EXPECT_FALSE(passed);
}

TEST_F(FontGroupRunnerTest, ExpectationsOfOtherPlatformsAreIgnoredAndNoneMeansFailure) {
  TestEntry* t = Abcd();
  // Neither name is this build's platform, so both calls append nothing. One recorded run against
  // zero expected ones is then a failure, not a pass for want of anything to compare.
  t->Expect("win32", "Arial", {36, 37, 38, 39});
  t->Expect("macosx", nullptr, {36, 37, 38, 39});
  EXPECT_EQ(t->expectations.Length(), 0u);
  EXPECT_EQ(Run(t),
            "Run[ 0]: 'DejaVuSans' 36 37 38 39 \n"
            "  expected:\n");
  EXPECT_FALSE(passed);
}

TEST_F(FontGroupRunnerTest, MoreOrFewerRunsThanExpectedFail) {
  TestEntry* more = Abcd();
  more->Expect(kPlatformName, "DejaVuSans", {36, 37, 38, 39});
  // An empty name with no glyphs still counts as a run: two are expected, one is recorded.
  more->Expect(kPlatformName, "", {});
  // This is the last use of this entry's pointer, since the AddTest below ends its validity.
  Run(more);
  EXPECT_FALSE(passed);

  // Two faces, one expectation (glyph 326 of Lohit Devanagari: hb-shape).
  TestEntry* fewer = AddTest("sans-serif", normal, 0, "A\u0915");
  // Text kind 0 is needed because U+0915 does not fit in 8 bits. The two letters come from
  // different faces, which gives two recorded runs against this single expectation, although the
  // first run matches it.
  fewer->Expect(kPlatformName, "DejaVuSans", {36});
  EXPECT_EQ(Run(fewer),
            "Run[ 0]: 'DejaVuSans' 36 \n"
            "Run[ 1]: 'Lohit-Devanagari' 326 \n"
            "  expected:\n"
            "Run[ 0]: 'DejaVuSans' 36 \n");
  EXPECT_FALSE(passed);
}

TEST_F(FontGroupRunnerTest, NothingDrawnIsDumpedAsEmpty) {
  // A line feed makes no glyph, so drawing records no run.
  TestEntry* t = AddTest("sans-serif", normal, 1, "\n");
  // The store stays empty, so one expected run is enough to make the entry fail and to show both
  // halves of the dump.
  t->Expect(kPlatformName, "DejaVuSans", {3});
  EXPECT_EQ(Run(t),
            "(empty)\n"
            "  expected:\n"
            "Run[ 0]: 'DejaVuSans' 3 \n");
  EXPECT_FALSE(passed);
}

TEST_F(FontGroupRunnerTest, RunNumbersTakeTwoColumnsAfterTheFlagSpace) {
  TestEntry* t = Abcd();
  // Twelve expectations take the run numbers past 9, where they grow to two digits. The entry is
  // only dumped, never run, so the font name need not exist.
  for (int i = 0; i < 12; ++i) t->Expect(kPlatformName, "X", {PRUint32(i)});
  testing::internal::CaptureStdout();
  DumpTestExpect(t);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Run[ 9]: 'X' 9 \n"), std::string::npos);
  EXPECT_NE(out.find("Run[ 10]: 'X' 10 \n"), std::string::npos);
}

TEST_F(FontGroupRunnerTest, EachRunReplacesTheInstalledStore) {
  TestEntry* t = Abcd();
  t->Expect(kPlatformName, "DejaVuSans", {36, 37, 38, 39});
  Run(t);
  gfxFontTestStore* first = gfxFontTestStore::sCurrentStore;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->items.size(), 1u);
  Run(t);
  ASSERT_NE(gfxFontTestStore::sCurrentStore, nullptr);
  // Had the second run been recorded into the first store, there would be two items here. The
  // pointer in first is not followed again, as its store may be gone.
  EXPECT_EQ(gfxFontTestStore::sCurrentStore->items.size(), 1u);
}

}  // namespace
