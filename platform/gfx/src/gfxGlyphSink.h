#ifndef gfxGlyphSink_h__
#define gfxGlyphSink_h__

// gfxGlyphSink: where shaped glyphs go, a text run's arrays or a cached
// word's, with the run's unit scale and the offset of the shaped text in
// the run. Glyph runs are merged while the face stays the same.

#include <vector>

#include "gfxFont.h"
#include "gfxTextRun.h"

struct gfxGlyphSink {
  std::vector<gfxTextRun::Glyph>* mGlyphs;
  std::vector<gfxTextRun::GlyphRun>* mRuns;
  gfxFloat mScale;       // units per device pixel of the target
  PRUint32 mCharOffset;  // of the shaped text within the target

  // Opens (or continues) the glyph run for [aStart, aEnd) of the shaped
  // text in aFont; glyphs appended next belong to it.
  void BeginRun(gfxFont* aFont, PRUint32 aStart, PRUint32 aEnd) {
    PRUint32 start = aStart + mCharOffset, end = aEnd + mCharOffset;
    if (!mRuns->empty() && mRuns->back().mFont == aFont) {
      mRuns->back().mCharacterEnd = end;
      return;
    }
    aFont->AddRef();
    mRuns->push_back({aFont, start, end, PRUint32(mGlyphs->size()), 0});
  }

  // Room for aCount more glyphs of the open run; Set fills them.
  gfxTextRun::Glyph* Extend(PRUint32 aCount) {
    size_t first = mGlyphs->size();
    mGlyphs->resize(first + aCount);
    mRuns->back().mGlyphCount += aCount;
    return mGlyphs->data() + first;
  }
  // One glyph in the shaped text's units (device pixels) and character
  // positions.
  void Set(gfxTextRun::Glyph* aSlot, PRUint32 aGlyphID, PRUint32 aCharIndex, gfxFloat aAdvance,
           gfxFloat aXOffset, gfxFloat aYOffset, PRUint8 aLevel) const {
    *aSlot = {aGlyphID, aCharIndex + mCharOffset, aAdvance * mScale, aXOffset * mScale,
              aYOffset * mScale, aLevel};
  }

  // Copies shaped glyphs and their runs (device pixels, positions from 0).
  void AppendShaped(const std::vector<gfxTextRun::Glyph>& aGlyphs,
                    const std::vector<gfxTextRun::GlyphRun>& aRuns) {
    for (const gfxTextRun::GlyphRun& run : aRuns) {
      BeginRun(run.mFont, run.mCharacterOffset, run.mCharacterEnd);
      gfxTextRun::Glyph* slot = Extend(run.mGlyphCount);
      for (PRUint32 g = run.mGlyphOffset; g < run.mGlyphOffset + run.mGlyphCount; ++g) {
        const gfxTextRun::Glyph& glyph = aGlyphs[g];
        Set(slot++, glyph.mGlyphID, glyph.mCharIndex, glyph.mAdvance, glyph.mXOffset,
            glyph.mYOffset, glyph.mLevel);
      }
    }
  }
};

// Drops the font references of glyph runs.
inline void gfxReleaseGlyphRuns(std::vector<gfxTextRun::GlyphRun>& aRuns) {
  for (gfxTextRun::GlyphRun& run : aRuns) run.mFont->Release();
  aRuns.clear();
}

#endif  // gfxGlyphSink_h__
