// Random texts from a mix of scripts, marks, joiners, controls, bidi
// controls and broken surrogates, laid out freshly and through the word
// cache, in both paragraph directions: the runs keep their invariants and
// the two ways agree. A fixed seed keeps failures reproducible.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gfx_test_support.h"
#include "gfxTextRunWordCache.h"

using gfxtest::Canvas;
using gfxtest::Group;

namespace {

// Joins randomly picked pieces into UTF-16 strings, lays each string out once straight from the
// group and once through the word cache, and puts both runs through one structural check. The test
// owns a single generator and passes it by reference, so a text depends on the draws before it and
// cannot be rebuilt from its index alone. The standard does not fix the algorithm of the
// distributions, so the same seed can give other texts with another standard library.
std::u16string RandomText(std::mt19937& aRandom) {
  static const std::vector<std::u16string> kPieces = {
      u"a", u"Z", u"fi", u" ", u" ", u"1", u"-", u"(", u")", u"\u00E9", u"e\u0301",
      u"\u062A", u"\u0645", u"\u0644\u0627", u"\u05D0", u"\u0661",
      u"\u091A", u"\u094D", u"\u0937", u"\u093F", u"\u0D33", u"\u0D4D", u"\u200D", u"\u200C",
      u"\uFE0F", u"\u202B", u"\u202C", u"\u2066", u"\u2069", u"\n", u"\t", u"\x7F",
      u"\u4E2D", u"\U0001D400", u"\U0001F600", std::u16string(1, char16_t(0xD83D)),
      std::u16string(1, char16_t(0xDE00)), u"\u0605", u"\uFFFD"};
  std::uniform_int_distribution<size_t> piece(0, kPieces.size() - 1);
  // Zero is a possible count, so empty texts are checked too.
  std::uniform_int_distribution<int> count(0, 24);
  std::u16string text;
  for (int n = count(aRandom); n > 0; --n) text += kPieces[piece(aRandom)];
  return text;
}

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// caller goes on.
void CheckInvariants(gfxTextRun* aRun, gfxContext* aContext) {
  const auto& glyphs = aRun->GetGlyphs();
  gfxFloat sum = 0.0;
  for (size_t g = 0; g < glyphs.size(); ++g) {
    ASSERT_LT(glyphs[g].mCharIndex, aRun->GetLength());
    if (g > 0) {
      // Equal indexes are allowed, since one cluster may give several glyphs.
      ASSERT_GE(glyphs[g].mCharIndex, glyphs[g - 1].mCharIndex);
    }
    sum += glyphs[g].mAdvance;
  }
  EXPECT_NEAR(aRun->GetAdvanceWidth(0, aRun->GetLength(), nullptr), sum, 1e-6);
  PRUint32 covered = 0;
  for (const gfxTextRun::GlyphRun& run : aRun->GetGlyphRuns()) {
    // Glyph runs must tile the glyph array without gap or overlap: counts 2 and 1 need offsets 0
    // and 2, and end with 3 covered.
    ASSERT_EQ(run.mGlyphOffset, covered);
    ASSERT_LE(run.mCharacterOffset, run.mCharacterEnd);
    ASSERT_LE(run.mCharacterEnd, aRun->GetLength());
    covered += run.mGlyphCount;
  }
  ASSERT_EQ(covered, glyphs.size());
  PRInt32 recorded = 0;
  for (const gfxFontTestItem& item : gfxtest::DrawIntoStore(aRun, aContext)->items) {
    recorded += item.glyphCount;
  }
  EXPECT_EQ(size_t(recorded), glyphs.size());
}

std::vector<PRUint32> GlyphIDs(gfxTextRun* aRun) {
  std::vector<PRUint32> ids;
  for (const gfxTextRun::Glyph& glyph : aRun->GetGlyphs()) ids.push_back(glyph.mGlyphID);
  return ids;
}

TEST(RandomText, RunsKeepTheirShapeAndTheCacheAgrees) {
  Canvas canvas;
  Group group("serif, Lohit Devanagari");
  std::mt19937 random(20261221);
  for (int i = 0; i < 400; ++i) {
    std::u16string text = RandomText(random);
    for (PRUint32 flags : {1u, 1u | gfxTextRunFactory::TEXT_IS_RTL}) {
      SCOPED_TRACE(testing::Message() << "text " << i << " flags " << flags);
      gfxTextRun* fresh =
          group->NewTextRun(text.data(), PRUint32(text.size()), &canvas.params, flags);
      gfxTextRun* cached = gfxTextRunWordCache::MakeTextRun(
          text.data(), PRUint32(text.size()), group, &canvas.params, flags);
      ASSERT_NE(fresh, nullptr);
      ASSERT_NE(cached, nullptr);
      CheckInvariants(fresh, canvas.context);
      CheckInvariants(cached, canvas.context);
      // Words are shaped apart, so only texts without spaces must give
      // the very same glyphs.
      if (text.find(u' ') == std::u16string::npos) {
        EXPECT_EQ(GlyphIDs(cached), GlyphIDs(fresh));
      }
      // Removal is given the run's pointer, so it has to come before the delete.
      gfxTextRunWordCache::RemoveTextRun(cached);
      delete cached;
      delete fresh;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new gfxtest::PlatformEnvironment());
  return RUN_ALL_TESTS();
}
