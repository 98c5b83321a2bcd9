#ifndef gfxShaper_h__
#define gfxShaper_h__

// Lays out a UTF-16 text with a font group's faces: bidi levels (fribidi,
// with the paragraph direction from TEXT_IS_RTL), a face for every cluster
// (gfxFontGroup::FindFontForCluster), and HarfBuzz shaping of each stretch
// of one face, one level and one script. Glyphs go to the sink in logical
// order; control characters give none.

#include "gfxGlyphSink.h"
#include "gfxTypes.h"

class gfxFontGroup;

void gfxShapeText(gfxFontGroup* aGroup, const PRUnichar* aText, PRUint32 aLength,
                  PRUint32 aFlags, gfxGlyphSink& aSink);

#endif  // gfxShaper_h__
