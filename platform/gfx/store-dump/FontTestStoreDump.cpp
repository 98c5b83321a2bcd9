/*
 * Prints glyph runs to standard output, reducing each store item to bare glyph indexes so that one
 * routine formats every line.
 */
#include "FontTestStoreDump.h"

#include <stdio.h>

#include <vector>

#include "gfxFontTestStore.h"

void DumpRun(int aIndex, const char* aFontName, const PRUint32* aGlyphs, PRUint32 aCount) {
  // The space flag keeps a sign column: 3 prints as " 3", 12 as " 12".
  printf("Run[% 2d]: '%s' ", aIndex, aFontName);
  for (PRUint32 i = 0; i < aCount; ++i) printf("%d ", int(aGlyphs[i]));
  printf("\n");
}

void DumpStore(gfxFontTestStore* aStore) {
  if (aStore->items.empty()) {
    printf("(empty)\n");
    return;
  }
  for (size_t i = 0; i < aStore->items.size(); ++i) {
    const gfxFontTestItem& item = aStore->items[i];
    std::vector<PRUint32> glyphs;
    // A zero or negative count adds nothing, yet the item still gets its line.
    for (PRInt32 g = 0; g < item.glyphCount; ++g) glyphs.push_back(item.glyphs[g].index);
    DumpRun(int(i), item.fontName.c_str(), glyphs.data(), PRUint32(glyphs.size()));
  }
}
