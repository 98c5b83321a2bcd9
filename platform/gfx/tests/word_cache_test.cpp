// The word cache: words shaped once and reused, keyed by font group serial
// number, shaping flags, bidi levels and text; bounded; runs let go of
// their words when removed or deleted. Run under ASan, a cache that kept a
// deleted run or word would be reported here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_test_support.h"
#include "gfxTextRunWordCache.h"

using gfxtest::Canvas;
using gfxtest::Group;
using gfxtest::Recorded;

namespace {

constexpr PRUint32 kRTL = gfxTextRunFactory::TEXT_IS_RTL;

class WordCache : public ::testing::Test {
 protected:
  void SetUp() override {
    gfxTextRunWordCache::Flush();
    gfxTextRunWordCache::SetMaxWords(20000);
    gfxTextRunWordCache::ResetStatistics();
  }
  void TearDown() override { gfxTextRunWordCache::SetMaxWords(20000); }

  gfxTextRun* Make(const std::u16string& aText, gfxFontGroup* aGroup, PRUint32 aFlags = 1) {
    return gfxTextRunWordCache::MakeTextRun(aText.data(), PRUint32(aText.size()), aGroup,
                                            &mCanvas.params, aFlags);
  }
  static void Drop(gfxTextRun* aRun) {
    gfxTextRunWordCache::RemoveTextRun(aRun);
    delete aRun;
  }
  std::vector<Recorded> Drawn(gfxTextRun* aRun) { return gfxtest::Draw(aRun, mCanvas.context); }

  Canvas mCanvas;
};

TEST_F(WordCache, ReusesShapedWords) {
  Group group("serif");
  gfxTextRun* first = Make(u"one two one", group);
  auto stats = gfxTextRunWordCache::GetStatistics();
  // one, space, two, space, one: the second "one" and space are hits.
  EXPECT_EQ(stats.mLookups, 5u);
  EXPECT_EQ(stats.mHits, 2u);
  EXPECT_EQ(stats.mWords, 3u);
  gfxTextRun* second = Make(u"two one", group);
  stats = gfxTextRunWordCache::GetStatistics();
  EXPECT_EQ(stats.mLookups, 8u);
  EXPECT_EQ(stats.mHits, 5u);
  EXPECT_EQ(Drawn(second),
            (std::vector<Recorded>{{"DejaVuSerif", {87, 90, 82, 3, 82, 81, 72}}}));
  Drop(first);
  Drop(second);
}

TEST_F(WordCache, CachedRunsEqualFreshlyShapedRuns) {
  Group group("sans-serif");
  const std::u16string texts[] = {u"office affine fi", u" \u062A\u0645 \u0645\u062A ",
                                  u"hello world hello", u"ab \u062A\u0645 cd",
                                  u"\u0915\u094D\u0937 x \u0D33\u0D4D\u200D"};
  for (PRUint32 flags : {1u, 1u | kRTL}) {
    for (const std::u16string& text : texts) {
      gfxTextRun* cached = Make(text, group, flags);
      gfxTextRun* fresh = group->NewTextRun(text.data(), PRUint32(text.size()), &mCanvas.params, flags);
      EXPECT_EQ(Drawn(cached), Drawn(fresh)) << "flags " << flags;
      // Drawn positions agree as well (words are placed by the same levels).
      auto positions = [&](gfxTextRun* aRun) {
        std::vector<double> xs;
        for (const auto& item : gfxtest::DrawIntoStore(aRun, mCanvas.context)->items) {
          for (PRInt32 i = 0; i < item.glyphCount; ++i) xs.push_back(item.glyphs[i].x);
        }
        return xs;
      };
      std::vector<double> cachedX = positions(cached), freshX = positions(fresh);
      ASSERT_EQ(cachedX.size(), freshX.size());
      for (size_t i = 0; i < cachedX.size(); ++i) EXPECT_NEAR(cachedX[i], freshX[i], 0.5);
      Drop(cached);
      delete fresh;
    }
  }
}

TEST_F(WordCache, EightAndSixteenBitFormsShareWords) {
  Group group("sans-serif");
  const PRUint8 narrow[] = "fine office";
  gfxTextRun* run8 = gfxTextRunWordCache::MakeTextRun(narrow, 11, group, &mCanvas.params, 1 | 0x82);
  gfxTextRun* run16 = Make(u"fine office", group, 1 | 0x100);
  EXPECT_EQ(Drawn(run8), Drawn(run16));
  EXPECT_EQ(gfxTextRunWordCache::GetStatistics().mHits, 3u);
  EXPECT_TRUE(run8->GetFlags() & gfxTextRunFactory::TEXT_IS_8BIT);
  Drop(run8);
  Drop(run16);
}

TEST_F(WordCache, ShapingFlagsAreInTheKey) {
  Group group("sans-serif");
  gfxTextRun* ligature = Make(u"fi", group);
  gfxTextRun* separate = Make(u"fi", group, 1 | gfxTextRunFactory::TEXT_DISABLE_LIGATURES);
  EXPECT_EQ(Drawn(ligature), (std::vector<Recorded>{{"DejaVuSans", {5042}}}));
  EXPECT_EQ(Drawn(separate), (std::vector<Recorded>{{"DejaVuSans", {73, 76}}}));
  Drop(ligature);
  Drop(separate);
}

// Groups come and go; a new group at a freed group's address must never
// get that group's words.
TEST_F(WordCache, KeyedByGroupSerialNotAddress) {
  for (const char* families : {"DejaVu Serif", "DejaVu Sans Mono", "DejaVu Sans", "serif"}) {
    Group group(families);
    gfxTextRun* run = Make(u"word", group);
    const std::string expected = group->GetFontAt(0)->GetName();
    std::vector<Recorded> drawn = Drawn(run);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].font, expected) << families;
    Drop(run);
  }
}

TEST_F(WordCache, RemovedAndDeletedRunsLeaveNothingBehind) {
  Group group("serif");
  gfxTextRun* kept = Make(u"alpha beta", group);
  // Deleted without RemoveTextRun: its destructor lets go of the words.
  delete Make(u"alpha gamma", group);
  Drop(Make(u"beta gamma", group));
  gfxTextRunWordCache::Flush();
  EXPECT_EQ(gfxTextRunWordCache::GetStatistics().mWords, 0u);
  // The kept run still owns its glyphs and words.
  EXPECT_EQ(Drawn(kept).size(), 1u);
  gfxTextRun* again = Make(u"alpha beta", group);
  EXPECT_EQ(Drawn(again), Drawn(kept));
  // Removal is harmless twice, for null, and for runs not from the cache.
  gfxTextRunWordCache::RemoveTextRun(kept);
  gfxTextRunWordCache::RemoveTextRun(kept);
  gfxTextRunWordCache::RemoveTextRun(nullptr);
  gfxTextRun* uncached = group->NewTextRun(u"x", 1, nullptr, 1);
  gfxTextRunWordCache::RemoveTextRun(uncached);
  EXPECT_EQ(Drawn(kept).size(), 1u);
  delete uncached;
  delete kept;
  Drop(again);
}

TEST_F(WordCache, IsBounded) {
  Group group("serif");
  gfxTextRunWordCache::SetMaxWords(3);
  std::vector<gfxTextRun*> runs;
  for (int i = 0; i < 10; ++i) runs.push_back(Make(u"w" + std::u16string(1, char16_t('a' + i)), group));
  auto stats = gfxTextRunWordCache::GetStatistics();
  EXPECT_EQ(stats.mWords, 3u);
  EXPECT_EQ(stats.mEvictions, 7u);
  // Runs whose words were dropped still draw their own glyphs.
  EXPECT_EQ(Drawn(runs[0]), (std::vector<Recorded>{{"DejaVuSerif", {90, 68}}}));
  for (gfxTextRun* run : runs) Drop(run);
  // A limit of 0 caches nothing.
  gfxTextRunWordCache::SetMaxWords(0);
  Drop(Make(u"none", group));
  EXPECT_EQ(gfxTextRunWordCache::GetStatistics().mWords, 0u);
}

TEST_F(WordCache, LongWordsAreShapedButNotCached) {
  Group group("serif");
  std::u16string longWord(300, u'x');
  gfxTextRun* run = Make(longWord, group);
  EXPECT_EQ(run->GetGlyphs().size(), 300u);
  EXPECT_EQ(gfxTextRunWordCache::GetStatistics().mWords, 0u);
  Drop(run);
}

TEST_F(WordCache, EmptyAndNullInputs) {
  Group group("serif");
  gfxTextRun* empty = Make(u"", group);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetLength(), 0u);
  Drop(empty);
  EXPECT_EQ(Make(u"text", nullptr), nullptr);
  EXPECT_EQ(gfxTextRunWordCache::MakeTextRun(static_cast<const PRUnichar*>(nullptr), 2, group,
                                             nullptr, 1),
            nullptr);
}

TEST_F(WordCache, RunsOutliveTheirGroup) {
  gfxTextRun* run;
  {
    Group group("monospace");
    run = Make(u"mono spaced", group);
  }
  EXPECT_EQ(Drawn(run).at(0).font, "DejaVuSansMono");
  EXPECT_EQ(run->GetFontGroup()->GetFamilies(), u"monospace");
  Drop(run);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new gfxtest::PlatformEnvironment());
  return RUN_ALL_TESTS();
}
