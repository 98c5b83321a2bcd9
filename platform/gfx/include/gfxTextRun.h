#ifndef gfxTextRun_h__
#define gfxTextRun_h__

// gfxTextRun: a shaped text: its characters, the glyphs that the shaper
// gave for them, and the glyph runs (stretches of characters drawn with one
// face). Runs are made by a font group (NewTextRun, MakeEmptyTextRun,
// MakeSpaceTextRun) or by the word cache, belong to their caller, and are
// deleted through the virtual destructor.
//
// Glyphs are kept in logical (text) order, also in right-to-left text;
// every glyph knows the character that starts its cluster and the bidi
// level of that character. Drawing places them visually. Control
// characters have no glyph and no advance.

#include <string>
#include <vector>

#include "gfxTextRunFactory.h"
#include "nsTrackingState.h"
#include "gfxTypes.h"

class gfxContext;
class gfxFont;
class gfxFontGroup;
class gfxShapedWord;

class gfxTextRun {
 public:
  // Supplies extra spacing around characters (used with
  // TEXT_ENABLE_SPACING; a null provider means none).
  class PropertyProvider {
   public:
    struct Spacing {
      gfxFloat mBefore;  // app units
      gfxFloat mAfter;
    };
    virtual ~PropertyProvider() = default;
    // Fills aSpacing[0 .. aLength) for characters aStart onwards.
    virtual void GetSpacing(PRUint32 aStart, PRUint32 aLength, Spacing* aSpacing) = 0;
  };

  // One glyph; positions in app units.
  struct Glyph {
    PRUint32 mGlyphID;    // index in the face
    PRUint32 mCharIndex;  // first character of the glyph's cluster
    gfxFloat mAdvance;
    gfxFloat mXOffset;    // from the pen position, x to the right
    gfxFloat mYOffset;    // y upwards
    PRUint8 mLevel;       // bidi level: odd is right to left
  };

  // A stretch of characters drawn with one face, and its glyphs.
  struct GlyphRun {
    gfxFont* mFont;             // the run holds a reference
    PRUint32 mCharacterOffset;  // first character
    PRUint32 mCharacterEnd;     // one past the last character
    PRUint32 mGlyphOffset;      // first glyph in GetGlyphs()
    PRUint32 mGlyphCount;
  };

  virtual ~gfxTextRun();

  // Draws the characters [aStart, aStart + aLength) with the baseline
  // starting at aPt (device pixels) in the context's current colour. The
  // glyphs of each glyph run are drawn with cairo; when
  // gfxFontTestStore::sCurrentStore holds a store, one item per glyph run
  // (the face's name, its glyphs in logical order with their drawn
  // positions) is appended to it. aAdvanceWidth, when not null, receives
  // the advance in app units. aDirtyRect is not used.
  void Draw(gfxContext* aContext, gfxPoint aPt, PRUint32 aStart, PRUint32 aLength,
            const gfxRect* aDirtyRect, PropertyProvider* aProvider,
            gfxFloat* aAdvanceWidth);

  // The advance of the characters [aStart, aStart + aLength) in app units:
  // the glyphs whose cluster starts there, plus the provider's spacing.
  gfxFloat GetAdvanceWidth(PRUint32 aStart, PRUint32 aLength,
                           PropertyProvider* aProvider);

  PRUint32 GetLength() const { return PRUint32(mText.size()); }
  PRUint32 GetFlags() const { return mFlags; }
  bool IsRightToLeft() const { return (mFlags & gfxTextRunFactory::TEXT_IS_RTL) != 0; }
  PRUint32 GetAppUnitsPerDevUnit() const { return mAppUnitsPerDevUnit; }
  // The text as 16-bit units (8-bit text widened).
  const std::u16string& GetText() const { return mText; }
  gfxFontGroup* GetFontGroup() const { return mFontGroup; }

  const std::vector<Glyph>& GetGlyphs() const { return mGlyphs; }
  const std::vector<GlyphRun>& GetGlyphRuns() const { return mGlyphRuns; }

  // The expiration tracker's word for this run.
  nsTrackingState* GetTrackingState() { return &mTrackingState; }

  gfxTextRun(const gfxTextRun&) = delete;
  gfxTextRun& operator=(const gfxTextRun&) = delete;

 private:
  friend class gfxTextRunBuilder;
  friend class gfxTextRunWordCache;

  gfxTextRun(gfxFontGroup* aGroup, const gfxTextRunFactory::Parameters* aParams,
             std::u16string aText, PRUint32 aFlags);
  void DropWords();

  std::u16string mText;
  PRUint32 mFlags;
  PRUint32 mAppUnitsPerDevUnit;
  gfxFontGroup* mFontGroup;  // referenced
  std::vector<Glyph> mGlyphs;
  std::vector<GlyphRun> mGlyphRuns;
  std::vector<gfxShapedWord*> mWords;  // cached words in use (referenced)
  nsTrackingState mTrackingState;
};

#endif  // gfxTextRun_h__
