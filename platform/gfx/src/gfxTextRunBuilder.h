#ifndef gfxTextRunBuilder_h__
#define gfxTextRunBuilder_h__

// The library's access to the inside of a text run while it is made.

#include <string>

#include "gfxGlyphSink.h"
#include "gfxTextRun.h"

class gfxTextRunBuilder {
 public:
  // A new run of aText without glyphs, or null when no memory can be had.
  static gfxTextRun* NewRun(gfxFontGroup* aGroup, const gfxTextRunFactory::Parameters* aParams,
                            std::u16string aText, PRUint32 aFlags);
  // A sink that appends to aRun at character aCharOffset.
  static gfxGlyphSink SinkFor(gfxTextRun* aRun, PRUint32 aCharOffset) {
    return gfxGlyphSink{&aRun->mGlyphs, &aRun->mGlyphRuns, gfxFloat(aRun->mAppUnitsPerDevUnit),
                        aCharOffset};
  }
  static std::vector<gfxShapedWord*>& Words(gfxTextRun* aRun) { return aRun->mWords; }
};

#endif  // gfxTextRunBuilder_h__
