// test_textrun_perf's per-entry work: a font group per change of family
// list (compared exactly), and every word of the table laid out once.

#include "TextRunPerf.h"

#include "gfxFontGroup.h"
#include "graphics_test_fixture.h"

namespace {

class TextRunPerfTest : public GraphicsTest {
 protected:
  void TearDown() override {
    ReleaseFontGroup();
    GraphicsTest::TearDown();
  }
};

TEST_F(TextRunPerfTest, AGroupIsMadeOnlyWhenTheFamilyListChangesExactly) {
  // Distinct arrays with equal text: the comparison is of the bytes.
  static const char kSerif1[] = "serif";
  static const char kSerif2[] = "serif";
  static const char kSerifUpper[] = "Serif";
  const TestEntry entries[] = {
      {kSerif1, "abc"}, {kSerif2, "d\xC3\xA9" "f"}, {kSerifUpper, "ghi"}, {kSerif1, "jkl"}};

  RunTest(&entries[0], context);
  gfxFontGroup* first = CurrentFontGroup();
  ASSERT_NE(first, nullptr);
  // Kept alive here, so that no later group can take its address.
  first->AddRef();

  RunTest(&entries[1], context);
  EXPECT_EQ(CurrentFontGroup(), first);

  RunTest(&entries[2], context);
  gfxFontGroup* upper = CurrentFontGroup();
  EXPECT_NE(upper, first);
  EXPECT_EQ(upper->GetFamilies(), u"Serif");

  RunTest(&entries[3], context);
  EXPECT_NE(CurrentFontGroup(), upper);
  EXPECT_NE(CurrentFontGroup()->GetSerial(), first->GetSerial());
  first->Release();
}

TEST_F(TextRunPerfTest, EveryWordOfTheTableIsLaidOutOnce) {
  unsigned groups = 0;
  gfxFontGroup* last = nullptr;
  PRUint64 lastSerial = 0;
  for (unsigned i = 0; i < kTestListLength; ++i) {
    RunTest(&testList[i], context);
    gfxFontGroup* group = CurrentFontGroup();
    ASSERT_NE(group, nullptr) << testList[i].families;
    if (group != last || group->GetSerial() != lastSerial) ++groups;
    last = group;
    lastSerial = group->GetSerial();
  }
  // One group per stretch of equal family lists.
  EXPECT_EQ(groups, 2001u);
}

}  // namespace
