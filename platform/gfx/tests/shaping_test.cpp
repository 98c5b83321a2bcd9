// Text runs: HarfBuzz shaping per face run with the script and direction
// found for the text, glyphs in logical order, advances, drawing and what
// drawing records.
//
// Glyph indexes checked with `hb-shape --no-glyph-names` (libharfbuzz-bin
// 6.0.0) on Debian's fonts-dejavu 2.37, fonts-lohit-deva 2.95.4 and
// fonts-lohit-mlym 2.92.2; hb-shape lists right-to-left glyphs visually,
// runs keep them in logical order.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "gfx_test_support.h"
#include "gfxImageSurface.h"

using gfxtest::Canvas;
using gfxtest::Group;
using gfxtest::Recorded;

namespace {

// Lays short literal texts out through font groups and compares glyph indexes, advances, recorded
// runs and pixels with fixed expectations. The table cases use a helper that makes a new canvas,
// group and run for each text; the other tests ask a group for runs and query or draw them
// directly. Tests delete their runs themselves, while canvases and groups drop their references at
// the end of the scope. Recorded drawing goes into one global store that the next recorded draw
// replaces, so a reference to a recorded item is valid only until then.
constexpr PRUint32 kRTL = gfxTextRunFactory::TEXT_IS_RTL;

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. An empty list of runs means that drawing records nothing.
struct ShapeCase {
  const char* name;
  const char* families;
  std::u16string text;
  PRUint32 flags;
  std::vector<Recorded> runs;
};

class Shaping : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shaping, GivesTheShapersGlyphs) {
  // A null run comes back from the helper as a single "(no run)" entry, so it shows up as a
  // mismatch instead of a crash.
  EXPECT_EQ(gfxtest::LayOut(GetParam().families, GetParam().text, 1 | GetParam().flags),
            GetParam().runs);
}

// Expected glyphs follow the text, not the screen: in ArabicRTL the initial teh, 5265, stands
// before the final meem, 5340. Right-to-left output of hb-shape has to be reversed before it is
// entered here.
INSTANTIATE_TEST_SUITE_P(
    Texts, Shaping,
    ::testing::Values(
        ShapeCase{"Ligature", "sans-serif", u"fi", 0, {{"DejaVuSans", {5042}}}},
        ShapeCase{"NoLigature", "sans-serif", u"fi", gfxTextRunFactory::TEXT_DISABLE_LIGATURES,
                  {{"DejaVuSans", {73, 76}}}},
        // Teh then meem: initial and final forms, shaped right to left.
        ShapeCase{"ArabicRTL", "sans-serif", u" \u062A\u0645 ", kRTL,
                  {{"DejaVuSans", {3, 5265, 5340, 3}}}},
        ShapeCase{"ArabicInLTR", "sans-serif", u" \u0645\u062A ", 0,
                  {{"DejaVuSans", {3, 5341, 5264, 3}}}},
        // Left-to-right letters in a right-to-left paragraph: logical order.
        ShapeCase{"LeadingSpaceRTL", "sans-serif", u" ab", kRTL, {{"DejaVuSans", {3, 68, 69}}}},
        ShapeCase{"TrailingSpaceRTL", "sans-serif", u"ab ", kRTL, {{"DejaVuSans", {68, 69, 3}}}},
        ShapeCase{"Devanagari", "sans-serif", u"\u091A\u093E\u0939\u093F\u090F", 0,
                  {{"Lohit-Devanagari", {331, 367, 368, 362, 320}}}},
        // Ka, virama, ssa: the conjunct ksha.
        ShapeCase{"Conjunct", "sans-serif", u"\u0915\u094D\u0937", 0,
                  {{"Lohit-Devanagari", {520}}}},
        // ZWJ stays in the cluster before it (HarfBuzz gives it an
        // invisible space glyph there).
        ShapeCase{"ZWJInCluster", "sans-serif", u"a\u200Db", 0, {{"DejaVuSans", {68, 3, 69}}}},
        ShapeCase{"Chillu", "sans-serif", u"\u0D33\u0D4D\u200D", 0,
                  {{"Lohit-Malayalam", {112}}}},
        // Control characters make no glyph.
        ShapeCase{"LineFeed", "sans-serif", u"a\nb\t", 0, {{"DejaVuSans", {68, 69}}}},
        ShapeCase{"OnlyControls", "sans-serif", u"\n\r\x7F", 0, {}},
        // A lone surrogate is drawn as U+FFFD (hb-shape of U+FFFD: 5372).
        ShapeCase{"LoneSurrogate", "sans-serif", std::u16string(1, char16_t(0xD800)), 0,
                  {{"DejaVuSans", {5372}}}},
        ShapeCase{"NonBreakingHyphen", "verdana,sans-serif", u"foo\u2011bar", 0,
                  {{"DejaVuSans", {73, 82, 82, 2804, 69, 68, 85}}}}),
    [](const auto& aInfo) { return std::string(aInfo.param.name); });

TEST(TextRun, ControlCharactersHaveNoAdvance) {
  Group group("sans-serif");
  gfxTextRun* plain = group->NewTextRun(u"ab", 2, nullptr, 1);
  gfxTextRun* withFeed = group->NewTextRun(u"a\nb", 3, nullptr, 1);
  // The arguments are start and length, so this measures the line feed alone.
  EXPECT_EQ(withFeed->GetAdvanceWidth(1, 1, nullptr), 0.0);
  EXPECT_EQ(withFeed->GetAdvanceWidth(0, 3, nullptr), plain->GetAdvanceWidth(0, 2, nullptr));
  delete plain;
  delete withFeed;
}

// The last parameter is the number of app units per pixel. The four advances add up to 5777 font
// units, which is 5777 * 16 / 2048, about 45.13 pixels: about 45.13 units in one run and 2708 in
// the other.
TEST(TextRun, AdvancesInAppUnits) {
  Group group("sans-serif");
  gfxTextRunFactory::Parameters sixty = {nullptr, nullptr, nullptr, nullptr, 0, 60};
  gfxTextRunFactory::Parameters one = {nullptr, nullptr, nullptr, nullptr, 0, 1};
  gfxTextRun* run60 = group->NewTextRun(u"ABCD", 4, &sixty, 1);
  gfxTextRun* run1 = group->NewTextRun(u"ABCD", 4, &one, 1);
  // hb-shape: advances 1401 1369 1430 1577 in units of 2048 per em, at 16 px.
  double pixels = (1401 + 1369 + 1430 + 1577) * 16.0 / 2048.0;
  EXPECT_NEAR(run1->GetAdvanceWidth(0, 4, nullptr), pixels, 0.05);
  // The tolerance is tight because the unit count must act as a pure scale factor; rounding the
  // small run to whole units would show here sixty times larger.
  EXPECT_NEAR(run60->GetAdvanceWidth(0, 4, nullptr), 60 * run1->GetAdvanceWidth(0, 4, nullptr),
              1e-9);
  EXPECT_NEAR(run1->GetAdvanceWidth(1, 2, nullptr), (1369 + 1430) * 16.0 / 2048.0, 0.05);
  // Ranges beyond the end are cut.
  EXPECT_EQ(run1->GetAdvanceWidth(2, 100, nullptr), run1->GetAdvanceWidth(2, 2, nullptr));
  // Start 9 lies past the length of 4, and the result must be zero rather than a wrapped unsigned
  // difference.
  EXPECT_EQ(run1->GetAdvanceWidth(9, 1, nullptr), 0.0);
  delete run60;
  delete run1;
}

TEST(TextRun, EightAndSixteenBitFormsAgree) {
  Group group("serif");
  const PRUint8 narrow[] = "Hello, world";
  // The length 12 leaves out the terminating null of the array. The pointer type picks the 8-bit
  // overload.
  gfxTextRun* run8 = group->NewTextRun(narrow, 12, nullptr, 1 | 2);
  gfxTextRun* run16 = group->NewTextRun(u"Hello, world", 12, nullptr, 1);
  // Fatal on a mismatch, because the loop indexes both glyph arrays with the size of the first.
  ASSERT_EQ(run8->GetGlyphs().size(), run16->GetGlyphs().size());
  for (size_t i = 0; i < run8->GetGlyphs().size(); ++i) {
    EXPECT_EQ(run8->GetGlyphs()[i].mGlyphID, run16->GetGlyphs()[i].mGlyphID);
    EXPECT_EQ(run8->GetGlyphs()[i].mAdvance, run16->GetGlyphs()[i].mAdvance);
  }
  EXPECT_TRUE(run8->GetFlags() & gfxTextRunFactory::TEXT_IS_8BIT);
  EXPECT_TRUE(run16->GetFlags() & gfxTextRunFactory::TEXT_IS_16BIT);
  EXPECT_EQ(run8->GetText(), u"Hello, world");
  delete run8;
  delete run16;
}

TEST(TextRun, RightToLeftIsDrawnVisually) {
  Canvas canvas;
  Group group("sans-serif");
  gfxTextRun* run = group->NewTextRun(u" \u062A\u0645 ", 4, &canvas.params, 1 | kRTL);
  // Using at() turns an empty record into a reported exception instead of undefined behaviour.
  const gfxFontTestItem& item = gfxtest::DrawIntoStore(run, canvas.context)->items.at(0);
  ASSERT_EQ(item.glyphCount, 4);
  // Logical order in the record, positions from right to left.
  for (int i = 1; i < 4; ++i) EXPECT_LT(item.glyphs[i].x, item.glyphs[i - 1].x);
  // The helper draws at (0, 20), which is the left end of the baseline even for a right-to-left
  // run, so the last logical glyph sits at x = 0.
  EXPECT_EQ(item.glyphs[3].x, 0.0);
  EXPECT_EQ(item.glyphs[0].y, 20.0);
  delete run;
}

TEST(TextRun, MixedDirectionsPlaceEachStretch) {
  Canvas canvas;
  Group group("sans-serif");
  // "ab", then teh meem: in a left-to-right paragraph the Arabic comes
  // after the Latin letters and reads right to left.
  gfxTextRun* run = group->NewTextRun(u"ab\u062A\u0645", 4, &canvas.params, 1);
  const gfxFontTestItem& item = gfxtest::DrawIntoStore(run, canvas.context)->items.at(0);
  ASSERT_EQ(item.glyphCount, 4);
  // From left to right the glyphs stand as 0, 1, 3, 2: a, b, meem, teh.
  EXPECT_LT(item.glyphs[0].x, item.glyphs[1].x);
  EXPECT_LT(item.glyphs[1].x, item.glyphs[3].x);
  EXPECT_LT(item.glyphs[3].x, item.glyphs[2].x);
  // Odd bidi levels read right to left.
  EXPECT_EQ(run->GetGlyphs()[2].mLevel, 1);
  delete run;
}

// A ZWJ joins the character after it into its cluster, but where that
// character is at another bidi level the cluster is split there and each
// part is placed at its own level. The glyphs of each text as drawn, from
// left to right.
struct VisualCase {
  const char* name;
  std::u16string text;
  PRUint32 flags;
  std::vector<PRUint32> leftToRight;
};

std::vector<PRUint32> GlyphsFromLeftToRight(const std::u16string& aText, PRUint32 aFlags) {
  Canvas canvas;
  Group group("sans-serif");
  gfxTextRun* run =
      group->NewTextRun(aText.data(), PRUint32(aText.size()), &canvas.params, 1 | aFlags);
  // The records of the whole run are its glyphs in logical order; those
  // without an advance (a ZWJ's) share a place with a neighbour and are
  // left out.
  std::vector<gfxFontTestGlyph> glyphs;
  size_t logical = 0;
  for (const gfxFontTestItem& item : gfxtest::DrawIntoStore(run, canvas.context)->items) {
    for (PRInt32 i = 0; i < item.glyphCount; ++i, ++logical) {
      if (run->GetGlyphs().at(logical).mAdvance != 0) glyphs.push_back(item.glyphs[i]);
    }
  }
  delete run;
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const auto& aLeft, const auto& aRight) { return aLeft.x < aRight.x; });
  std::vector<PRUint32> indexes;
  for (const gfxFontTestGlyph& glyph : glyphs) indexes.push_back(glyph.index);
  return indexes;
}

void PrintTo(const VisualCase& aCase, std::ostream* aOut) { *aOut << aCase.name; }

class ZWJAcrossLevels : public ::testing::TestWithParam<VisualCase> {};

TEST_P(ZWJAcrossLevels, PlacesEachPartAtItsLevel) {
  EXPECT_EQ(GlyphsFromLeftToRight(GetParam().text, GetParam().flags), GetParam().leftToRight);
}

// Glyphs: DejaVuSans space 3, a 68, b 69, alef 1319, bet 1320, gimel 1321;
// Lohit-Malayalam chillu l 111.
INSTANTIATE_TEST_SUITE_P(
    Texts, ZWJAcrossLevels,
    ::testing::Values(
        // La, virama, ZWJ: the chillu; the space after it belongs to the
        // right-to-left paragraph and lies between it and the Hebrew.
        VisualCase{"ChilluThenSpaceRTL", u"\u0D32\u0D4D\u200D \u05D0\u05D2", kRTL,
                   {1321, 1319, 3, 111}},
        VisualCase{"ChilluAloneRTL", u"\u0D32\u0D4D\u200D", kRTL, {111}},
        VisualCase{"LatinJoinsHebrewLTR", u"a\u200D\u05D0\u05D1", 0, {68, 1320, 1319}},
        VisualCase{"HebrewJoinsLatinRTL", u"\u05D0\u200Dab", kRTL, {68, 69, 1319}}),
    [](const auto& aInfo) { return std::string(aInfo.param.name); });

TEST(TextRun, DrawReallyDraws) {
  Canvas canvas;
  Group group("sans-serif");
  gfxTextRun* run = group->NewTextRun(u"ABCD", 4, &canvas.params, 1);
  gfxFloat advance = 0.0;
  run->Draw(canvas.context, gfxPoint(10, 30), 0, 4, nullptr, nullptr, &advance);
  // The advance handed back by Draw is in app units, hence the division by 60 where it is compared
  // with pixel columns below.
  EXPECT_EQ(advance, run->GetAdvanceWidth(0, 4, nullptr));
  auto* surface = static_cast<gfxImageSurface*>(canvas.context->OriginalSurface());
  // Cairo may hold back drawing, so the surface must be flushed before its memory is read
  // directly.
  cairo_surface_flush(surface->WrappedSurface());
  // With an advance of about 45 pixels, dark pixels may lie only in rows 14 to 31 and columns 10
  // to 56.
  int dark = 0, darkOutside = 0;
  for (int y = 0; y < 200; ++y) {
    // Stride is in bytes and may exceed 200 * 4, so rows are found through it before the cast to
    // 32-bit pixels.
    const auto* row = reinterpret_cast<const PRUint32*>(surface->Data() + y * surface->Stride());
    for (int x = 0; x < 200; ++x) {
      // The low byte is the blue channel, which is enough to tell black text from a white ground.
      if ((row[x] & 0xFF) >= 0x80) continue;
      ++dark;
      // The glyphs stand on the baseline at y = 30, from x = 10 on.
      if (y > 31 || y < 30 - 16 || x < 10 || x > 10 + advance / 60 + 1) ++darkOutside;
    }
  }
  EXPECT_GT(dark, 100);
  EXPECT_EQ(darkOutside, 0);
  delete run;
}

// Dark pixels of the canvas.
int DarkPixels(Canvas& aCanvas) {
  auto* surface = static_cast<gfxImageSurface*>(aCanvas.context->OriginalSurface());
  cairo_surface_flush(surface->WrappedSurface());
  int dark = 0;
  for (int y = 0; y < 200; ++y) {
    const auto* row = reinterpret_cast<const PRUint32*>(surface->Data() + y * surface->Stride());
    for (int x = 0; x < 200; ++x) dark += (row[x] & 0xFF) < 0x80;
  }
  return dark;
}

// Cairo errors are sticky: once a context has failed, later drawing on it does nothing. The normal
// run therefore goes onto the same canvas after the sizes 0 and -3, and its dark pixels show that
// the context still works.
TEST(TextRun, UnscalableSizeNeitherDrawsNorBreaksTheContext) {
  Canvas canvas;
  for (gfxFloat size : {0.0, -3.0}) {
    Group tiny("serif", gfxtest::Style(400, 0, size));
    gfxTextRun* run = tiny->NewTextRun(u"abc", 3, &canvas.params, 1);
    EXPECT_EQ(run->GetAdvanceWidth(0, 3, nullptr), 0.0);
    EXPECT_EQ(gfxtest::Draw(run, canvas.context).size(), 1u);
    delete run;
  }
  EXPECT_EQ(DarkPixels(canvas), 0);
  Group normal("serif");
  gfxTextRun* run = normal->NewTextRun(u"abc", 3, &canvas.params, 1);
  gfxtest::Draw(run, canvas.context);
  EXPECT_GT(DarkPixels(canvas), 20);
  EXPECT_EQ(cairo_status(canvas.context->GetCairo()), CAIRO_STATUS_SUCCESS);
  delete run;
}

// Save, Paint and Restore have no result to check here; they only have to get through without a
// surface. Drawing must still record its one run.
TEST(TextRun, ContextWithoutSurface) {
  gfxContext* context = new gfxContext(nullptr);
  context->AddRef();
  EXPECT_FALSE(context->IsValid());
  context->Save();
  context->Paint();
  context->Restore();
  Group group("serif");
  gfxTextRun* run = group->NewTextRun(u"a", 1, nullptr, 1);
  EXPECT_EQ(gfxtest::Draw(run, context).size(), 1u);
  delete run;
  context->Release();
}

TEST(TextRun, DrawRecordsOnlyTheRange) {
  Canvas canvas;
  Group group("DejaVu Serif");
  gfxTextRun* run = group->NewTextRun(u"ab\u091Acd", 5, &canvas.params, 1);
  // Start 1 and length 3 cover b, the Devanagari letter and c, so the range touches three face
  // runs and takes only part of the two Latin ones.
  EXPECT_EQ(gfxtest::Draw(run, canvas.context, 1, 3),
            (std::vector<Recorded>{{"DejaVuSerif", {69}}, {"Lohit-Devanagari", {331}},
                                   {"DejaVuSerif", {70}}}));
  // Only two characters remain from index 3, so the length of 100 is cut to c and d.
  EXPECT_EQ(gfxtest::Draw(run, canvas.context, 3, 100),
            (std::vector<Recorded>{{"DejaVuSerif", {70, 71}}}));
  // No context: recorded, not drawn.
  EXPECT_EQ(gfxtest::Draw(run, nullptr, 0, 1), (std::vector<Recorded>{{"DejaVuSerif", {68}}}));
  delete run;
}

TEST(TextRun, EmptyAndSpaceRuns) {
  Canvas canvas;
  Group group("serif");
  gfxTextRun* empty = group->MakeEmptyTextRun(&canvas.params, 1);
  gfxTextRun* space = group->MakeSpaceTextRun(&canvas.params, 1);
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(empty->GetLength(), 0u);
  EXPECT_EQ(empty->GetAdvanceWidth(0, 0, nullptr), 0.0);
  // An empty run is a real object that can be measured and drawn, but it records no item at all.
  EXPECT_TRUE(gfxtest::Draw(empty, canvas.context).empty());
  EXPECT_EQ(space->GetText(), u" ");
  EXPECT_GT(space->GetAdvanceWidth(0, 1, nullptr), 0.0);
  EXPECT_EQ(gfxtest::Draw(space, canvas.context), (std::vector<Recorded>{{"DejaVuSerif", {3}}}));
  delete empty;
  delete space;
}

TEST(TextRun, StartsUntracked) {
  Group group("serif");
  gfxTextRun* run = group->NewTextRun(u"x", 1, nullptr, 1);
  EXPECT_FALSE(run->GetTrackingState()->IsTracked());
  // The untracked state goes with generation 15 here, so a test for zero would not recognise it.
  EXPECT_EQ(run->GetTrackingState()->Generation(), 15u);
  delete run;
}

// Adds two app units of spacing after every character.
class TwoAfterEach : public gfxTextRun::PropertyProvider {
 public:
  // The start can be ignored because the spacing is the same everywhere. Exactly aLength entries
  // are written, so the caller's array must hold that many.
  void GetSpacing(PRUint32, PRUint32 aLength, Spacing* aSpacing) override {
    for (PRUint32 i = 0; i < aLength; ++i) aSpacing[i] = {0.0, 2.0};
  }
};

TEST(TextRun, SpacingFromTheProvider) {
  Canvas canvas;
  Group group("sans-serif");
  TwoAfterEach provider;
  gfxTextRun* spaced =
      group->NewTextRun(u"abc", 3, &canvas.params, 1 | gfxTextRunFactory::TEXT_ENABLE_SPACING);
  gfxTextRun* plain = group->NewTextRun(u"abc", 3, &canvas.params, 1);
  // Three characters with 2 units each give the 6.
  EXPECT_EQ(spaced->GetAdvanceWidth(0, 3, &provider), plain->GetAdvanceWidth(0, 3, nullptr) + 6);
  // Without the flag a provider adds nothing.
  EXPECT_EQ(plain->GetAdvanceWidth(0, 3, &provider), plain->GetAdvanceWidth(0, 3, nullptr));
  gfxFloat drawn = 0.0;
  spaced->Draw(canvas.context, gfxPoint(0, 20), 0, 3, nullptr, &provider, &drawn);
  // Drawing and measuring must apply the same spacing, or text placed after this run would be off.
  EXPECT_EQ(drawn, spaced->GetAdvanceWidth(0, 3, &provider));
  delete spaced;
  delete plain;
}

TEST(TextRun, NullTextWithLengthGivesNoRun) {
  Group group("serif");
  // The casts choose between the 16-bit and 8-bit overloads, which a bare nullptr could not do.
  EXPECT_EQ(group->NewTextRun(static_cast<const PRUnichar*>(nullptr), 3, nullptr, 1), nullptr);
  EXPECT_EQ(group->NewTextRun(static_cast<const PRUint8*>(nullptr), 3, nullptr, 1), nullptr);
}

}  // namespace

// The environment has to be registered before the tests run, because its set-up initializes the
// platform they use. GoogleTest takes ownership of the object, so it is not deleted here.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new gfxtest::PlatformEnvironment());
  return RUN_ALL_TESTS();
}
