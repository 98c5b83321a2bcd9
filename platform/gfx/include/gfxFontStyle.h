#ifndef gfxFontStyle_h__
#define gfxFontStyle_h__

// gfxFontStyle: what a font group asks of its faces.

#include <string>

#include "gfxTypes.h"

// Values of gfxFontStyle::style.
constexpr PRUint8 FONT_STYLE_NORMAL = 0;
constexpr PRUint8 FONT_STYLE_ITALIC = 1;
constexpr PRUint8 FONT_STYLE_OBLIQUE = 2;

// Common weights (100 to 900; 400 normal, 700 bold).
constexpr PRUint16 FONT_WEIGHT_NORMAL = 400;
constexpr PRUint16 FONT_WEIGHT_BOLD = 700;

struct gfxFontStyle {
  gfxFontStyle(PRUint8 aStyle, PRUint16 aWeight, gfxFloat aSize,
               const std::string& aLangGroup, float aSizeAdjust,
               PRPackedBool aSystemFont, PRPackedBool aFamilyNameQuirks,
               PRPackedBool aPrinterFont)
      : style(aStyle), weight(aWeight), size(aSize), langGroup(aLangGroup),
        sizeAdjust(aSizeAdjust), systemFont(aSystemFont),
        familyNameQuirks(aFamilyNameQuirks), printerFont(aPrinterFont) {}

  PRUint8 style;       // FONT_STYLE_*
  PRUint16 weight;     // 100 to 900; other values are brought into range
  gfxFloat size;       // pixels
  std::string langGroup;
  float sizeAdjust;    // 0.0: none
  PRPackedBool systemFont;
  PRPackedBool familyNameQuirks;
  PRPackedBool printerFont;

  bool IsBold() const { return weight >= 600; }
  bool operator==(const gfxFontStyle& aOther) const = default;
};

#endif  // gfxFontStyle_h__
