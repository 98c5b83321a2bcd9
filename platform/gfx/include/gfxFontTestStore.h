#ifndef gfxFontTestStore_h__
#define gfxFontTestStore_h__

// gfxFontTestStore: a record of the glyph runs drawn while it is installed
// in gfxFontTestStore::sCurrentStore. gfxTextRun::Draw appends one item per
// glyph run. The caller owns the stores it installs; deleting a store
// frees its items (their names and glyph arrays).

#include <memory>
#include <string>
#include <vector>

#include "gfxTypes.h"

struct gfxFontTestGlyph {
  PRUint32 index;  // glyph index in the face
  double x;        // drawn position, device pixels
  double y;
};

struct gfxFontTestItem {
  gfxFontTestItem(std::string aFontName, std::unique_ptr<gfxFontTestGlyph[]> aGlyphs,
                  PRInt32 aGlyphCount)
      : fontName(std::move(aFontName)), glyphs(std::move(aGlyphs)), glyphCount(aGlyphCount) {}

  std::string fontName;                       // the face's PostScript name
  std::unique_ptr<gfxFontTestGlyph[]> glyphs;  // glyphCount records, logical order
  PRInt32 glyphCount;
};

struct gfxFontTestStore {
  std::vector<gfxFontTestItem> items;

  static gfxFontTestStore* sCurrentStore;
};

#endif  // gfxFontTestStore_h__
