/*
 * Measures and draws a finished run. Its glyphs lie in logical order, grouped into glyph runs of
 * one face, and each names the character where its cluster starts; a range of characters is served
 * by picking the glyphs whose index falls inside it. Drawing works out the visual order and pen
 * positions first, then sends the glyphs face by face to cairo, to the test store, or to both. The
 * run holds counted references to its font group and its cached words until it dies or drops them.
 */
#include "gfxTextRun.h"

#include <algorithm>
#include <memory>
#include <new>

#include "gfxContext.h"
#include "gfxFont.h"
#include "gfxFontGroup.h"
#include "gfxFontTestStore.h"
#include "gfxShapedWord.h"
#include "gfxTextRunBuilder.h"

// Null means that nothing is recorded; Draw looks at it on each call.
gfxFontTestStore* gfxFontTestStore::sCurrentStore = nullptr;

// A missing or zero scale becomes 1, because Draw divides by it.
gfxTextRun::gfxTextRun(gfxFontGroup* aGroup, const gfxTextRunFactory::Parameters* aParams,
                       std::u16string aText, PRUint32 aFlags)
    : mText(std::move(aText)),
      mFlags(aFlags),
      mAppUnitsPerDevUnit(aParams && aParams->mAppUnitsPerDevUnit ? aParams->mAppUnitsPerDevUnit
                                                                  : 1),
      mFontGroup(aGroup) {
  if (mFontGroup) mFontGroup->AddRef();
}

gfxTextRun::~gfxTextRun() {
  DropWords();
  gfxReleaseGlyphRuns(mGlyphRuns);
  if (mFontGroup) mFontGroup->Release();
}

// Clearing the list keeps the destructor from releasing the same words again after an earlier
// call. Measuring and drawing don't look at the words, only at the run's own glyph arrays.
void gfxTextRun::DropWords() {
  for (gfxShapedWord* word : mWords) word->Release();
  mWords.clear();
}

gfxTextRun* gfxTextRunBuilder::NewRun(gfxFontGroup* aGroup,
                                      const gfxTextRunFactory::Parameters* aParams,
                                      std::u16string aText, PRUint32 aFlags) {
  return new (std::nothrow) gfxTextRun(aGroup, aParams, std::move(aText), aFlags);
}

namespace {

// The range [aStart, aStart + aLength) cut to the run's length.
void ClampRange(PRUint32 aRunLength, PRUint32& aStart, PRUint32& aLength) {
  // The start is cut first so that the subtraction can't wrap. In a run of 10, start 8 with length
  // 5 becomes 8 and 2, and start 12 becomes 10 with length 0.
  aStart = std::min(aStart, aRunLength);
  aLength = std::min(aLength, aRunLength - aStart);
}

// The provider's spacing summed per character of [aStart, aStart + aLength).
std::vector<gfxFloat> SpacingPerCharacter(gfxTextRun::PropertyProvider* aProvider,
                                          bool aEnabled, PRUint32 aStart, PRUint32 aLength) {
  std::vector<gfxFloat> extra;
  // An empty result stands for no spacing at all, which callers test before they index it.
  if (!aProvider || !aEnabled || aLength == 0) return extra;
  std::vector<gfxTextRun::PropertyProvider::Spacing> spacing(aLength, {0.0, 0.0});
  aProvider->GetSpacing(aStart, aLength, spacing.data());
  extra.reserve(aLength);
  for (const auto& s : spacing) extra.push_back(s.mBefore + s.mAfter);
  return extra;
}

}  // namespace

gfxFloat gfxTextRun::GetAdvanceWidth(PRUint32 aStart, PRUint32 aLength,
                                     PropertyProvider* aProvider) {
  ClampRange(GetLength(), aStart, aLength);
  PRUint32 end = aStart + aLength;
  gfxFloat width = 0.0;
  // A glyph counts in full where its cluster starts. If "ffi" is one glyph at character 0, the
  // range [0, 1) gets its whole width and [1, 3) gets none.
  for (const Glyph& glyph : mGlyphs) {
    if (glyph.mCharIndex >= aStart && glyph.mCharIndex < end) width += glyph.mAdvance;
  }
  bool spacing = (mFlags & gfxTextRunFactory::TEXT_ENABLE_SPACING) != 0;
  for (gfxFloat extra : SpacingPerCharacter(aProvider, spacing, aStart, aLength)) width += extra;
  return width;
}

void gfxTextRun::Draw(gfxContext* aContext, gfxPoint aPt, PRUint32 aStart, PRUint32 aLength,
                      const gfxRect*, PropertyProvider* aProvider, gfxFloat* aAdvanceWidth) {
  ClampRange(GetLength(), aStart, aLength);
  const PRUint32 end = aStart + aLength;
  bool spacingEnabled = (mFlags & gfxTextRunFactory::TEXT_ENABLE_SPACING) != 0;
  std::vector<gfxFloat> extra = SpacingPerCharacter(aProvider, spacingEnabled, aStart, aLength);

  // The glyphs of the range in logical order, each with the spacing of the
  // characters of its cluster on its first glyph.
  std::vector<PRUint32> visual;
  // Indexed by place in mGlyphs, not by place in the range, so reordering leaves it valid.
  std::vector<gfxFloat> advance(mGlyphs.size(), 0.0);
  for (PRUint32 g = 0; g < mGlyphs.size(); ++g) {
    const Glyph& glyph = mGlyphs[g];
    if (glyph.mCharIndex < aStart || glyph.mCharIndex >= end) continue;
    visual.push_back(g);
    advance[g] = glyph.mAdvance;
    bool clusterStart = g == 0 || mGlyphs[g - 1].mCharIndex != glyph.mCharIndex;
    if (!extra.empty() && clusterStart) {
      // The cluster reaches to the next glyph with another index, or to the end of the range. For
      // a ligature at 2 followed by a glyph at 5, the spacing of characters 2, 3 and 4 is added
      // here; if the range ends at 4, only that of 2 and 3.
      PRUint32 clusterEnd = end;
      for (PRUint32 n = g + 1; n < mGlyphs.size(); ++n) {
        if (mGlyphs[n].mCharIndex != glyph.mCharIndex) {
          clusterEnd = std::min(end, mGlyphs[n].mCharIndex);
          break;
        }
      }
      for (PRUint32 c = glyph.mCharIndex; c < clusterEnd; ++c) advance[g] += extra[c - aStart];
    }
  }

  // Visual order (the bidi reordering rule): from the highest level down
  // to the lowest odd one, reverse every stretch at that level or above.
  PRUint8 highest = 0, lowestOdd = 255;
  for (PRUint32 g : visual) {
    highest = std::max(highest, mGlyphs[g].mLevel);
    if (mGlyphs[g].mLevel & 1) lowestOdd = std::min(lowestOdd, mGlyphs[g].mLevel);
  }
  // Levels 0 0 1 2 2 1 start as glyphs 0 1 2 3 4 5. Level 2 turns them into 0 1 2 4 3 5, then
  // level 1 into 0 1 5 3 4 2. Without an odd level lowestOdd stays 255 and the loop doesn't run.
  for (int level = highest; level >= int(lowestOdd) && level > 0; --level) {
    for (size_t i = 0; i < visual.size();) {
      if (mGlyphs[visual[i]].mLevel < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < visual.size() && mGlyphs[visual[j]].mLevel >= level) ++j;
      std::reverse(visual.begin() + long(i), visual.begin() + long(j));
      i = j;
    }
  }

  // Pen positions in visual order, in device pixels.
  const gfxFloat unit = gfxFloat(mAppUnitsPerDevUnit);
  std::vector<gfxPoint> position(mGlyphs.size());
  gfxFloat pen = 0.0;
  for (PRUint32 g : visual) {
    // Pen and offsets are divided by the scale while aPt is used as it is: with a unit of 60, a
    // pen at 600 lies 10 pixels right of aPt. Positive y offsets point up and device y grows
    // downwards, hence the minus.
    position[g] = gfxPoint(aPt.x + (pen + mGlyphs[g].mXOffset) / unit,
                           aPt.y - mGlyphs[g].mYOffset / unit);
    pen += advance[g];
  }

  // Each glyph run in logical order: drawn with its face, and recorded.
  cairo_t* cairo = aContext ? aContext->GetCairo() : nullptr;
  gfxFontTestStore* store = gfxFontTestStore::sCurrentStore;
  std::vector<cairo_glyph_t> glyphs;
  // Visual order is already contained in the positions, so glyphs can be sent by face without
  // disturbing it.
  for (const GlyphRun& run : mGlyphRuns) {
    glyphs.clear();
    for (PRUint32 g = run.mGlyphOffset; g < run.mGlyphOffset + run.mGlyphCount; ++g) {
      if (mGlyphs[g].mCharIndex < aStart || mGlyphs[g].mCharIndex >= end) continue;
      glyphs.push_back({mGlyphs[g].mGlyphID, position[g].x, position[g].y});
    }
    // A glyph run wholly outside the range leaves no empty record in the store.
    if (glyphs.empty()) continue;
    if (cairo) {
      cairo_set_scaled_font(cairo, run.mFont->GetScaledFont());
      cairo_show_glyphs(cairo, glyphs.data(), int(glyphs.size()));
    }
    if (store) {
      auto records = std::make_unique<gfxFontTestGlyph[]>(glyphs.size());
      for (size_t i = 0; i < glyphs.size(); ++i) {
        records[i] = {PRUint32(glyphs[i].index), glyphs[i].x, glyphs[i].y};
      }
      store->items.emplace_back(run.mFont->GetName(), std::move(records),
                                PRInt32(glyphs.size()));
    }
  }
  // The pen has not been divided by the scale, and it includes the spacing added above.
  if (aAdvanceWidth) *aAdvanceWidth = pen;
}
