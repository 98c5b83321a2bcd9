#ifndef FontTestStoreDump_h__
#define FontTestStoreDump_h__

// The dump lines of recorded and expected glyph runs:
// "Run[% 2d]: '%s' " with the run number and font name, then "%d " per
// glyph index, then a line feed.

#include "gfxTypes.h"

struct gfxFontTestStore;

void DumpRun(int aIndex, const char* aFontName, const PRUint32* aGlyphs, PRUint32 aCount);

// One line per item of the store, or "(empty)" when it has none.
void DumpStore(gfxFontTestStore* aStore);

#endif  // FontTestStoreDump_h__
