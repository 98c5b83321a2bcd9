#ifndef gfxFontGroup_h__
#define gfxFontGroup_h__

// gfxFontGroup: the faces that a family list and a style resolve to, and
// the text runs laid out with them.
//
// The family list is split at commas; each name is trimmed and may be
// quoted ('...' or "..."). Generic names (serif, sans-serif, monospace,
// cursive, fantasy) and family names are resolved through fontconfig with
// the style's weight and slant; names that match no installed family are
// skipped, and when nothing resolves the group uses sans-serif. A
// character that no face of the list covers is drawn with the face that
// fontconfig gives for it in that style. Clusters (a base character with
// its combining marks, joiners and variation selectors) keep one face.
//
// Groups carry an inline reference count that starts at 0 and a serial
// number that no other group of the process shares.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfxFontStyle.h"
#include "gfxTextRunFactory.h"
#include "gfxTypes.h"

class gfxFont;
class gfxTextRun;

class gfxFontGroup : public gfxTextRunFactory {
 public:
  // Made by gfxPlatform::NewFontGroup.
  gfxFontGroup(std::u16string_view aFamilies, const gfxFontStyle& aStyle);

  // Shapes the whole text afresh into a new run owned by the caller (no
  // word cache). Null when no memory can be had.
  virtual gfxTextRun* NewTextRun(const PRUnichar* aText, PRUint32 aLength,
                                 const Parameters* aParams, PRUint32 aFlags);
  virtual gfxTextRun* NewTextRun(const PRUint8* aText, PRUint32 aLength,
                                 const Parameters* aParams, PRUint32 aFlags);

  // A run of no characters, and a run of one space (U+0020) in the first
  // face; both owned by the caller.
  gfxTextRun* MakeEmptyTextRun(const Parameters* aParams, PRUint32 aFlags);
  gfxTextRun* MakeSpaceTextRun(const Parameters* aParams, PRUint32 aFlags);

  const gfxFontStyle* GetStyle() const { return &mStyle; }
  const std::u16string& GetFamilies() const { return mFamilies; }
  PRUint64 GetSerial() const { return mSerial; }

  // The faces of the family list in order (never empty once made; empty
  // only when fontconfig has no font at all).
  PRUint32 FontListLength() const { return PRUint32(mFonts.size()); }
  gfxFont* GetFontAt(PRUint32 aIndex) const { return mFonts[aIndex]; }

  // The face for a cluster whose characters are aCluster: the first face
  // of the list that covers all of them, else the fallback face for them,
  // else the first face of the list that covers the base character, else
  // the first face. Never null when the list is not empty.
  gfxFont* FindFontForCluster(const PRUint32* aCluster, PRUint32 aLength);

 protected:
  ~gfxFontGroup() override;

 private:
  std::u16string mFamilies;
  gfxFontStyle mStyle;
  PRUint64 mSerial;
  std::vector<gfxFont*> mFonts;                         // referenced
  std::unordered_map<PRUint32, gfxFont*> mFallbacks;  // base character -> face (referenced)
};

#endif  // gfxFontGroup_h__
