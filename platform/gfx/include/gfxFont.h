#ifndef gfxFont_h__
#define gfxFont_h__

// gfxFont: one face of one font file at one size, shared (counted) by the
// font groups, cached words and text runs that use it. Made only by the
// platform's font cache.

#include <cairo.h>

#include <string>

#include "gfxTypes.h"

typedef struct hb_font_t hb_font_t;
class gfxFontCache;

class gfxFont {
 public:
  PRUint32 AddRef() { return ++mRefCnt; }
  PRUint32 Release();

  // The face's PostScript name (FreeType's), e.g. "DejaVuSans-Bold".
  const std::string& GetName() const { return mName; }
  // The face's first family name, e.g. "DejaVu Sans".
  const std::string& GetFamilyName() const { return mFamilyName; }
  // The font file and face index it was loaded from.
  const std::string& GetFilePath() const { return mFilePath; }
  PRInt32 GetFaceIndex() const { return mFaceIndex; }
  gfxFloat GetSize() const { return mSize; }
  bool IsSyntheticBold() const { return mSyntheticBold; }

  // Whether the face maps the Unicode code point aCh to a glyph.
  bool HasCharacter(PRUint32 aCh) const;

  // Shaping and drawing handles (owned by the font).
  hb_font_t* GetHBFont() const { return mHBFont; }
  cairo_scaled_font_t* GetScaledFont() const { return mScaledFont; }

  gfxFont(const gfxFont&) = delete;
  gfxFont& operator=(const gfxFont&) = delete;

 private:
  friend class gfxFontCache;
  gfxFont() = default;
  ~gfxFont();

  PRUint32 mRefCnt = 0;
  std::string mName;
  std::string mFamilyName;
  std::string mFilePath;
  PRInt32 mFaceIndex = 0;
  gfxFloat mSize = 0.0;
  bool mSyntheticBold = false;
  // Coverage of U+0000 to U+00FF, looked up once at load (the commonest
  // question of fallback).
  PRUint32 mLatin1[8] = {};
  hb_font_t* mHBFont = nullptr;            // owned
  cairo_scaled_font_t* mScaledFont = nullptr;  // owned
};

#endif  // gfxFont_h__
