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

  // aGlyph in the shaped text's units (device pixels) and character
  // positions.
  void Append(const gfxTextRun::Glyph& aGlyph) {
    mGlyphs->push_back({aGlyph.mGlyphID, aGlyph.mCharIndex + mCharOffset,
                        aGlyph.mAdvance * mScale, aGlyph.mXOffset * mScale,
                        aGlyph.mYOffset * mScale, aGlyph.mLevel});
    mRuns->back().mGlyphCount++;
  }

  // Copies shaped glyphs and their runs (device pixels, positions from 0).
  void AppendShaped(const std::vector<gfxTextRun::Glyph>& aGlyphs,
                    const std::vector<gfxTextRun::GlyphRun>& aRuns) {
    for (const gfxTextRun::GlyphRun& run : aRuns) {
      BeginRun(run.mFont, run.mCharacterOffset, run.mCharacterEnd);
      for (PRUint32 g = run.mGlyphOffset; g < run.mGlyphOffset + run.mGlyphCount; ++g) {
        Append(aGlyphs[g]);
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
