#ifndef gfxShaper_h__
#define gfxShaper_h__

// Lays out a UTF-16 text with a font group's faces: bidi levels (fribidi,
// with the paragraph direction from TEXT_IS_RTL), a face for every cluster
// (gfxFontGroup::FindFontForCluster), and HarfBuzz shaping of each stretch
// of one face, one level and one script. Glyphs go to the sink in logical
// order; control characters give none.

#include <vector>

#include "gfxGlyphSink.h"
#include "gfxTypes.h"

class gfxFontGroup;

// aUnitLevels, when not null, gives the bidi level of every UTF-16 unit
// (as gfxBidiLevels finds them for a longer text that this one is part
// of); otherwise the levels are found for this text alone.
void gfxShapeText(gfxFontGroup* aGroup, const PRUnichar* aText, PRUint32 aLength,
                  PRUint32 aFlags, gfxGlyphSink& aSink, const PRUint8* aUnitLevels = nullptr);

// The bidi level of every UTF-16 unit of a paragraph; false (and nothing
// filled) when every level is 0: left-to-right text without characters
// of right-to-left scripts or bidi controls.
bool gfxBidiLevels(const PRUnichar* aText, PRUint32 aLength, PRUint32 aFlags,
                   std::vector<PRUint8>& aUnitLevels);

#endif  // gfxShaper_h__
