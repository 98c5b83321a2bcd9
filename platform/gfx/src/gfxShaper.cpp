#include "gfxShaper.h"

#include <fribidi.h>
#include <hb.h>

#include <vector>

#include "gfxFontGroup.h"
#include "gfxTextRunFactory.h"

namespace {

// Working arrays, reused from one text to the next.
struct Scratch {
  std::vector<PRUint32> mChars;    // code points
  std::vector<PRUint32> mOffsets;  // UTF-16 offset of each code point, and the length
  std::vector<FriBidiCharType> mTypes;
  std::vector<FriBidiBracketType> mBrackets;
  std::vector<FriBidiLevel> mLevels;
  std::vector<hb_script_t> mScripts;
  hb_buffer_t* mBuffer = hb_buffer_create();
  ~Scratch() { hb_buffer_destroy(mBuffer); }
};

// Both entry points fill the same arrays, so their contents last only until the next text on this
// thread. Nothing called from the loop in gfxShapeText may shape text itself, or it would
// overwrite the arrays being read.
thread_local Scratch sScratch;

bool IsControl(PRUint32 aCh) { return aCh < 0x20 || (aCh >= 0x7F && aCh < 0xA0); }

bool IsJoinControl(PRUint32 aCh) { return aCh == 0x200C || aCh == 0x200D; }  // ZWNJ, ZWJ

// Characters that belong to the cluster of the character before them.
bool ContinuesCluster(hb_unicode_funcs_t* aFuncs, PRUint32 aCh) {
  if (aCh < 0x300) return false;
  if (IsJoinControl(aCh)) return true;
  if ((aCh >= 0xFE00 && aCh <= 0xFE0F) || (aCh >= 0xE0100 && aCh <= 0xE01EF)) return true;
  switch (hb_unicode_general_category(aFuncs, aCh)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// Fills mChars and mOffsets side by side. The units 0041 D83D DE00 give the code points 0x41 and
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, with offsets 0, 1 and the closing 3.
void DecodeUTF16(const PRUnichar* aText, PRUint32 aLength, Scratch& aScratch) {
  aScratch.mChars.clear();
  aScratch.mOffsets.clear();
  for (PRUint32 i = 0; i < aLength;) {
    aScratch.mOffsets.push_back(i);
    PRUint32 unit = aText[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < aLength && aText[i + 1] >= 0xDC00 &&
        aText[i + 1] <= 0xDFFF) {
      aScratch.mChars.push_back(0x10000 + ((unit - 0xD800) << 10) + (aText[i + 1] - 0xDC00));
      i += 2;
    } else {
      // A surrogate without its partner becomes U+FFFD but still counts as one unit, so offsets
      // keep matching the text.
      aScratch.mChars.push_back(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
      i += 1;
    }
  }
  // The extra offset lets mOffsets[i + 1] end the last code point like any other.
  aScratch.mOffsets.push_back(aLength);
}

// Whether a text may have levels other than 0. Every unit from U+0590 on
// is suspected (right-to-left scripts, bidi controls, surrogates).
bool MayNeedBidi(const PRUnichar* aText, PRUint32 aLength, bool aRightToLeft) {
  // In a right-to-left paragraph no character ends up at level 0: even Latin letters get level 2.
  if (aRightToLeft) return true;
  for (PRUint32 i = 0; i < aLength; ++i) {
    if (aText[i] >= 0x0590) return true;
  }
  return false;
}

// Levels of the decoded code points by fribidi.
void FindLevels(bool aRightToLeft, Scratch& aScratch) {
  PRUint32 count = PRUint32(aScratch.mChars.size());
  aScratch.mLevels.assign(count, aRightToLeft ? 1 : 0);
  if (count == 0) return;
  aScratch.mTypes.resize(count);
  aScratch.mBrackets.resize(count);
  const auto* chars = reinterpret_cast<const FriBidiChar*>(aScratch.mChars.data());
  fribidi_get_bidi_types(chars, FriBidiStrIndex(count), aScratch.mTypes.data());
  // Bracket types are worked out from the bidi types, so those must be filled first.
  fribidi_get_bracket_types(chars, FriBidiStrIndex(count), aScratch.mTypes.data(),
                            aScratch.mBrackets.data());
  FriBidiParType direction = aRightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  // fribidi returns the highest level plus one, so 0 can only mean failure. The output may then be
  // partly written, and the whole text falls back to the paragraph's level.
  if (!fribidi_get_par_embedding_levels_ex(aScratch.mTypes.data(), aScratch.mBrackets.data(),
                                           FriBidiStrIndex(count), &direction,
                                           aScratch.mLevels.data())) {
    aScratch.mLevels.assign(count, aRightToLeft ? 1 : 0);
  }
}

// Common and inherited characters take the script of the text around them.
void FindScripts(hb_unicode_funcs_t* aFuncs, Scratch& aScratch) {
  PRUint32 count = PRUint32(aScratch.mChars.size());
  aScratch.mScripts.resize(count);
  hb_script_t last = HB_SCRIPT_INVALID;
  PRUint32 pending = 0;  // characters before the first real script
  for (PRUint32 i = 0; i < count; ++i) {
    hb_script_t script = hb_unicode_script(aFuncs, aScratch.mChars[i]);
    if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
        script == HB_SCRIPT_UNKNOWN) {
      if (last == HB_SCRIPT_INVALID) {
        ++pending;
        continue;
      }
      script = last;
    } else if (last == HB_SCRIPT_INVALID) {
      for (PRUint32 p = 0; p < pending; ++p) aScratch.mScripts[p] = script;
    }
    aScratch.mScripts[i] = last = script;
  }
  // No real script turned up, so every character is still pending, as in a text of digits and
  // spaces.
  if (last == HB_SCRIPT_INVALID) {
    for (PRUint32 p = 0; p < pending; ++p) aScratch.mScripts[p] = HB_SCRIPT_COMMON;
  }
}

struct Features {
  const hb_feature_t* mList;
  unsigned mCount;
};

Features FeaturesFor(PRUint32 aFlags) {
  // Static because the returned Features only points at the list. The value 0 switches a feature
  // off, here from the start to the end of the buffer.
  static const hb_feature_t kNoLigatures[] = {
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  if (aFlags & gfxTextRunFactory::TEXT_DISABLE_LIGATURES) return {kNoLigatures, 3};
  return {nullptr, 0};
}

// Shapes the units [aStart, aEnd) of the text in one face, level and
// script. The whole text goes in as context, so that joining sees the
// neighbours in other faces; clusters are unit offsets.
void ShapeUnits(gfxFont* aFont, const PRUnichar* aText, PRUint32 aLength, PRUint32 aStart,
                PRUint32 aEnd, PRUint8 aLevel, hb_script_t aScript, Features aFeatures,
                hb_buffer_t* aBuffer, gfxGlyphSink& aSink) {
  hb_buffer_clear_contents(aBuffer);
  hb_buffer_add_utf16(aBuffer, reinterpret_cast<const uint16_t*>(aText), int(aLength), aStart,
                      int(aEnd - aStart));
  bool reversed = (aLevel & 1) != 0;
  hb_buffer_set_direction(aBuffer, reversed ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(aBuffer, aScript);
  hb_shape(aFont->GetHBFont(), aBuffer, aFeatures.mList, aFeatures.mCount);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(aBuffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(aBuffer, nullptr);
  aSink.BeginRun(aFont, aStart, aEnd);
  aSink.Open(count);
  for (unsigned k = 0; k < count; ++k) {
    // HarfBuzz gives right-to-left glyphs in visual order; runs keep them
    // in logical order.
    unsigned g = reversed ? count - 1 - k : k;
    aSink.Add(infos[g].codepoint, infos[g].cluster, positions[g].x_advance / 64.0,
              positions[g].x_offset / 64.0, positions[g].y_offset / 64.0, aLevel);
  }
}

// Plain ASCII, left to right, all in the first face (the commonest text):
// shaped in stretches between control characters without itemizing.
bool ShapeSimpleText(gfxFontGroup* aGroup, const PRUnichar* aText, PRUint32 aLength,
                     PRUint32 aFlags, gfxGlyphSink& aSink) {
  if (aFlags & gfxTextRunFactory::TEXT_IS_RTL) return false;
  gfxFont* font = aGroup->GetFontAt(0);
  bool controls = false;
  for (PRUint32 i = 0; i < aLength; ++i) {
    PRUnichar unit = aText[i];
    if (unit >= 0x80) return false;
    if (IsControl(unit)) {
      controls = true;
    } else if (!font->HasCharacter(unit)) {
      return false;
    }
  }
  Features features = FeaturesFor(aFlags);
  hb_buffer_t* buffer = sScratch.mBuffer;
  if (!controls) {
    ShapeUnits(font, aText, aLength, 0, aLength, 0, HB_SCRIPT_LATIN, features, buffer, aSink);
    return true;
  }
  PRUint32 start = 0;
  for (PRUint32 i = 0; i <= aLength; ++i) {
    if (i < aLength && !IsControl(aText[i])) continue;
    if (i > start) {
      ShapeUnits(font, aText, aLength, start, i, 0, HB_SCRIPT_LATIN, features, buffer, aSink);
    }
    start = i + 1;
  }
  return true;
}

}  // namespace

bool gfxBidiLevels(const PRUnichar* aText, PRUint32 aLength, PRUint32 aFlags,
                   std::vector<PRUint8>& aUnitLevels) {
  bool rightToLeft = (aFlags & gfxTextRunFactory::TEXT_IS_RTL) != 0;
  if (!MayNeedBidi(aText, aLength, rightToLeft)) return false;
  Scratch& scratch = sScratch;
  DecodeUTF16(aText, aLength, scratch);
  FindLevels(rightToLeft, scratch);
  aUnitLevels.assign(aLength, 0);
  // Spreads each level over the units of its code point, so both halves of a surrogate pair carry
  // the same one. The levels filled in may still all be 0, as for Chinese text, which passes the
  // quick test.
  for (size_t i = 0; i < scratch.mChars.size(); ++i) {
    for (PRUint32 u = scratch.mOffsets[i]; u < scratch.mOffsets[i + 1]; ++u) {
      aUnitLevels[u] = PRUint8(scratch.mLevels[i]);
    }
  }
  return true;
}

void gfxShapeText(gfxFontGroup* aGroup, const PRUnichar* aText, PRUint32 aLength,
                  PRUint32 aFlags, gfxGlyphSink& aSink, const PRUint8* aUnitLevels) {
  if (aLength == 0 || aGroup->FontListLength() == 0) return;
  // Mostly one glyph per unit: one allocation for the glyphs.
  aSink.mGlyphs->reserve(aSink.mGlyphs->size() + aLength);
  if (!aUnitLevels && ShapeSimpleText(aGroup, aText, aLength, aFlags, aSink)) return;

  Scratch& scratch = sScratch;
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  DecodeUTF16(aText, aLength, scratch);
  bool rightToLeft = (aFlags & gfxTextRunFactory::TEXT_IS_RTL) != 0;
  if (aUnitLevels) {
    scratch.mLevels.resize(scratch.mChars.size());
    for (size_t i = 0; i < scratch.mChars.size(); ++i) {
      scratch.mLevels[i] = FriBidiLevel(aUnitLevels[scratch.mOffsets[i]]);
    }
  } else if (MayNeedBidi(aText, aLength, rightToLeft)) {
    FindLevels(rightToLeft, scratch);
  } else {
    scratch.mLevels.assign(scratch.mChars.size(), 0);
  }
  FindScripts(funcs, scratch);
  Features features = FeaturesFor(aFlags);

  // Stretches of one face, level and script; clusters keep one face and
  // control characters belong to no stretch.
  const PRUint32 count = PRUint32(scratch.mChars.size());
  const PRUint32* chars = scratch.mChars.data();
  gfxFont* stretchFont = nullptr;
  PRUint32 stretchStart = 0;
  auto shapeStretch = [&](PRUint32 aEnd) {
    ShapeUnits(stretchFont, aText, aLength, scratch.mOffsets[stretchStart], scratch.mOffsets[aEnd],
               PRUint8(scratch.mLevels[stretchStart]), scratch.mScripts[stretchStart], features,
               scratch.mBuffer, aSink);
  };
  // A cluster ends where the bidi level changes: a ZWJ that joins a space
  // or a letter of the other direction leaves that character at its own
  // level. ZWJ and ZWNJ themselves are invisible and stay with the
  // character before them whatever level they got (one that ends the
  // paragraph is put at the paragraph's level).
  const FriBidiLevel* levels = scratch.mLevels.data();
  for (PRUint32 i = 0; i < count;) {
    PRUint32 end = i + 1;
    gfxFont* font = nullptr;
    if (!IsControl(chars[i])) {
      while (end < count && !IsControl(chars[end]) &&
             (IsJoinControl(chars[end]) || levels[end] == levels[i]) &&
             (ContinuesCluster(funcs, chars[end]) || chars[end - 1] == 0x200D)) {
        ++end;
      }
      font = aGroup->FindFontForCluster(chars + i, end - i);
    }
    bool sameStretch = stretchFont && font == stretchFont &&
                       scratch.mLevels[i] == scratch.mLevels[stretchStart] &&
                       scratch.mScripts[i] == scratch.mScripts[stretchStart];
    if (!sameStretch) {
      if (stretchFont) shapeStretch(i);
      stretchFont = font;
      stretchStart = i;
    }
    i = end;
  }
  if (stretchFont) shapeStretch(count);
}
