/*
 * Turns family names, or characters that need a fallback, into font files through fontconfig, and
 * those files into fonts that HarfBuzz shapes and cairo draws. ResolveFamily or ResolveFallback
 * yields a gfxFaceId, which GetFont then loads at a size. These steps look in a map keyed by the
 * raw bytes of their inputs before they do the work, and a failed resolution is remembered as an
 * entry with an empty mFile. The maps belong to one instance, which Create publishes only after a
 * trial load; they change without a lock, so calls must not overlap.
 */
#include "gfxFontCache.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// The library's own fontconfig configuration (fonts/pinned-fonts.conf,
// built in).
extern const char kGfxPinnedFontConfig[];

gfxFontCache* gfxFontCache::sInstance = nullptr;

// FreeType faces may outlive the cache inside cairo's own font-face cache,
// so the FreeType library they belong to is made once and never freed.
static FT_Library FreeType() {
  static FT_Library sLibrary = nullptr;
  if (!sLibrary && FT_Init_FreeType(&sLibrary) != 0) sLibrary = nullptr;
  return sLibrary;
}

static void DoneFTFace(void* aFace) { FT_Done_Face(static_cast<FT_Face>(aFace)); }

// The comparison is exact, so the caller passes a name already in lower case.
static bool IsGenericFamily(std::string_view aLowerName) {
  static constexpr std::string_view kGenerics[] = {"serif", "sans-serif", "monospace",
                                                   "cursive", "fantasy"};
  return std::find(std::begin(kGenerics), std::end(kGenerics), aLowerName) !=
         std::end(kGenerics);
}

// Only A to Z change, whatever the locale; the bytes of longer UTF-8 sequences are 0x80 or above
// and pass through.
static std::string AsciiLower(std::string_view aText) {
  std::string lower(aText);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lower;
}

// Raw bytes of a value, for cache keys (no formatting on the way).
template <class T>
static void AppendBytes(std::string& aKey, const T& aValue) {
  // T must have no padding: stray bytes there would give equal values different keys.
  aKey.append(reinterpret_cast<const char*>(&aValue), sizeof(T));
}

// A face can list several family names, so the index runs on until fontconfig has no further
// value.
static bool HasFamily(FcPattern* aMatch, const std::string& aName) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(aMatch, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(aName.c_str())) == 0) {
      return true;
    }
  }
  return false;
}

// ---- gfxFont ----

gfxFont::~gfxFont() {
  if (mHBFont) hb_font_destroy(mHBFont);
  if (mScaledFont) cairo_scaled_font_destroy(mScaledFont);
}

PRUint32 gfxFont::Release() {
  PRUint32 count = --mRefCnt;
  if (count == 0) delete this;
  return count;
}

bool gfxFont::HasCharacter(PRUint32 aCh) const {
  // One bit per character in 32-bit words: 'A' (0x41) is bit 1 of word 2. LoadFont fills the
  // table, which spares a HarfBuzz lookup for Latin-1 text.
  if (aCh < 0x100) return (mLatin1[aCh >> 5] >> (aCh & 31)) & 1;
  hb_codepoint_t glyph;
  return hb_font_get_nominal_glyph(mHBFont, aCh, &glyph);
}

// ---- gfxFontCache ----

gfxResult gfxFontCache::Create(const char* aConfigFile) {
  // Once an instance exists, aConfigFile is ignored and the call succeeds.
  if (sInstance) return GFX_OK;
  if (!FreeType()) return GFX_ERROR_FAILURE;
  auto* cache = new (std::nothrow) gfxFontCache();
  if (!cache) return GFX_ERROR_OUT_OF_MEMORY;

  bool ok;
  if (!aConfigFile || !*aConfigFile) {
    cache->mConfigurationName = "(built in)";
    cache->mConfig = FcConfigCreate();
    ok = cache->mConfig &&
         FcConfigParseAndLoadFromMemory(
             cache->mConfig, reinterpret_cast<const FcChar8*>(kGfxPinnedFontConfig), FcTrue) &&
         FcConfigBuildFonts(cache->mConfig);
  } else if (std::strcmp(aConfigFile, "system") == 0) {
    cache->mConfig = FcInitLoadConfigAndFonts();
    ok = cache->mConfig != nullptr;
  } else {
    // A file that cannot be read is a failure of Init, reported by its
    // status alone (fontconfig would print a complaint).
    cache->mConfigurationName = aConfigFile;
    cache->mConfig = FcConfigCreate();
    ok = cache->mConfig && access(aConfigFile, R_OK) == 0 &&
         FcConfigParseAndLoad(cache->mConfig, reinterpret_cast<const FcChar8*>(aConfigFile),
                              FcFalse) &&
         FcConfigBuildFonts(cache->mConfig);
  }
  if (ok) {
    // A configuration can load without error and still find no fonts. The set belongs to the
    // configuration and is not freed here.
    FcFontSet* fonts = FcConfigGetFonts(cache->mConfig, FcSetSystem);
    ok = fonts && fonts->nfont > 0;
  }
  if (ok) {
    // The default of every font group must load.
    gfxFontStyle normal(FONT_STYLE_NORMAL, FONT_WEIGHT_NORMAL, 16.0, "x-western", 0.0f, 0, 0, 0);
    gfxFaceId face;
    // GetFont opens the file with both HarfBuzz and FreeType, so a match that cannot be loaded
    // fails here and not at the first text run.
    ok = cache->ResolveFamily("sans-serif", normal, &face) && cache->GetFont(face, 16.0);
  }
  if (!ok) {
    delete cache;
    return GFX_ERROR_FAILURE;
  }
  sInstance = cache;
  return GFX_OK;
}

void gfxFontCache::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

gfxFontCache::~gfxFontCache() {
  // Only the cache's own reference is given back: a font that a group still holds lives on after
  // the cache.
  for (auto& [key, font] : mFonts) font->Release();
  for (auto& [key, face] : mHBFaces) hb_face_destroy(face);
  for (auto& [key, set] : mFallbackSets) {
    // FcFontSort can fail, and FallbackSet stores its null like any other answer.
    if (set) FcFontSetDestroy(set);
  }
  if (mConfig) FcConfigDestroy(mConfig);
}

gfxFontCache::StyleKey gfxFontCache::KeyFor(const gfxFontStyle& aStyle) {
  // Weights outside 1 to 1000 are cut to the nearer end, then converted to fontconfig's scale,
  // where 400 becomes 80 and 700 becomes 200.
  int weight = std::clamp(int(aStyle.weight), 1, 1000);
  int slant = FC_SLANT_ROMAN;
  if (aStyle.style == FONT_STYLE_ITALIC) slant = FC_SLANT_ITALIC;
  if (aStyle.style == FONT_STYLE_OBLIQUE) slant = FC_SLANT_OBLIQUE;
  return StyleKey{FcWeightFromOpenType(weight), slant};
}

FcPattern* gfxFontCache::NewStylePattern(const char* aFamily, StyleKey aKey) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(aFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, aKey.mWeight);
  FcPatternAddInteger(pattern, FC_SLANT, aKey.mSlant);
  // Substitution follows the family, weight and slant because the configuration's rules act on
  // those values; the defaults then fill in what is still absent. The caller destroys the pattern.
  FcConfigSubstitute(mConfig, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

bool gfxFontCache::FaceFromMatch(FcPattern* aMatch, gfxFaceId* aFace) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(aMatch, FC_FILE, 0, &file) != FcResultMatch) return false;
  // Index and embolden keep these defaults when the match does not carry them; only a missing file
  // is a failure.
  int index = 0;
  FcPatternGetInteger(aMatch, FC_INDEX, 0, &index);
  FcBool embolden = FcFalse;
  FcPatternGetBool(aMatch, FC_EMBOLDEN, 0, &embolden);
  // The string belongs to aMatch, which the caller destroys soon after, so it is copied.
  aFace->mFile = reinterpret_cast<const char*>(file);
  aFace->mIndex = index;
  aFace->mEmbolden = embolden == FcTrue;
  return true;
}

bool gfxFontCache::ResolveFamily(std::string_view aName, const gfxFontStyle& aStyle,
                                 gfxFaceId* aFace) {
  StyleKey key = KeyFor(aStyle);
  std::string lower = AsciiLower(aName);
  // "Serif" and "SERIF" share one entry per style, since the key starts with the lower-case name.
  std::string cacheKey = lower;
  AppendBytes(cacheKey, key);
  auto found = mFamilies.find(cacheKey);
  if (found == mFamilies.end()) {
    gfxFaceId face;
    std::string name(aName);
    if (FcPattern* pattern = NewStylePattern(name.c_str(), key)) {
      FcResult result;
      FcPattern* match = FcFontMatch(mConfig, pattern, &result);
      // fontconfig always answers with its best face; a family name counts
      // only when that face really belongs to the family.
      if (match && (IsGenericFamily(lower) || HasFamily(match, name))) {
        FaceFromMatch(match, &face);
      }
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
    // Names come from callers: the answers are bounded by forgetting them
    // all now and then.
    if (mFamilies.size() >= kMaxRememberedAnswers) mFamilies.clear();
    // The clearing comes before the insertion, so found refers to an entry that is still in the
    // map. A face left empty above is stored too, and the same unknown name does not go to
    // fontconfig again.
    found = mFamilies.emplace(std::move(cacheKey), std::move(face)).first;
  }
  if (found->second.mFile.empty()) return false;
  *aFace = found->second;
  return true;
}

FcFontSet* gfxFontCache::FallbackSet(StyleKey aKey, FcPattern* aPattern) {
  auto found = mFallbackSets.find(aKey);
  if (found == mFallbackSets.end()) {
    FcResult result;
    // FcFalse turns trimming off. Trimming drops a face whose characters earlier faces cover
    // between them, yet that face may be the only one to cover a whole cluster by itself.
    found = mFallbackSets.emplace(aKey, FcFontSort(mConfig, aPattern, FcFalse, nullptr, &result))
                .first;
  }
  return found->second;
}

bool gfxFontCache::ResolveFallback(const PRUint32* aChars, PRUint32 aLength,
                                   const gfxFontStyle& aStyle, gfxFaceId* aFace) {
  if (aLength == 0) return false;
  StyleKey key = KeyFor(aStyle);
  std::string cacheKey;
  AppendBytes(cacheKey, key);
  // The characters follow the fixed-size style bytes, so clusters of different lengths or order
  // get different keys.
  cacheKey.append(reinterpret_cast<const char*>(aChars), aLength * sizeof(PRUint32));
  auto found = mFallbacks.find(cacheKey);
  if (found == mFallbacks.end()) {
    gfxFaceId face;
    // Made afresh and freed at once: fontconfig keeps a pattern's values
    // at offsets that leak checkers cannot follow.
    FcPattern* pattern = NewStylePattern("sans-serif", key);
    FcFontSet* set = pattern ? FallbackSet(key, pattern) : nullptr;
    // Both point into the set that mFallbackSets keeps, so neither is destroyed here.
    FcPattern* coversAll = nullptr;
    FcPattern* coversBase = nullptr;
    // The walk ends at the first face with all the characters. For a base and an accent, if face 0
    // has only the base and face 3 has both, coversBase is face 0, coversAll is face 3, and face 3
    // is chosen.
    for (int i = 0; set && i < set->nfont && !coversAll; ++i) {
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch) continue;
      if (!FcCharSetHasChar(chars, aChars[0])) continue;
      if (!coversBase) coversBase = set->fonts[i];
      bool all = true;
      for (PRUint32 c = 1; c < aLength && all; ++c) all = FcCharSetHasChar(chars, aChars[c]);
      if (all) coversAll = set->fonts[i];
    }
    if (FcPattern* chosen = coversAll ? coversAll : coversBase) {
      // The face as fontconfig would hand it out for this style (synthetic
      // bold included).
      FcPattern* prepared = FcFontRenderPrepare(mConfig, pattern, chosen);
      if (prepared) {
        FaceFromMatch(prepared, &face);
        FcPatternDestroy(prepared);
      }
    }
    // The style pattern has to last until here, since FcFontRenderPrepare combines it with the
    // chosen face.
    if (pattern) FcPatternDestroy(pattern);
    if (mFallbacks.size() >= kMaxRememberedAnswers) mFallbacks.clear();
    found = mFallbacks.emplace(std::move(cacheKey), std::move(face)).first;
  }
  if (found->second.mFile.empty()) return false;
  *aFace = found->second;
  return true;
}

hb_face_t* gfxFontCache::GetHBFace(const gfxFaceId& aFace) {
  // Size and embolden stay out of the key: the face stands for the file's tables alone, and fonts
  // of all sizes share it.
  std::string key = aFace.mFile;
  AppendBytes(key, aFace.mIndex);
  auto found = mHBFaces.find(key);
  if (found != mHBFaces.end()) return found->second;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(aFace.mFile.c_str());
  if (!blob) return nullptr;
  hb_face_t* face = hb_face_create(blob, unsigned(aFace.mIndex));
  // The face keeps its own reference to the blob, so the file's data stays as long as the face
  // does.
  hb_blob_destroy(blob);
  hb_face_make_immutable(face);
  mHBFaces.emplace(std::move(key), face);
  return face;
}

gfxFont* gfxFontCache::GetFont(const gfxFaceId& aFace, gfxFloat aSize) {
  std::string key = aFace.mFile;
  AppendBytes(key, aFace.mIndex);
  AppendBytes(key, aFace.mEmbolden);
  // The exact bits of the size count, so 16.0 and 16.1 are separate fonts.
  AppendBytes(key, aSize);
  auto found = mFonts.find(key);
  if (found != mFonts.end()) return found->second;
  gfxFont* font = LoadFont(aFace, aSize);
  if (!font) return nullptr;
  // The sweep runs before the insertion: the new font, which nobody holds yet, is not in the map
  // and cannot be dropped. Fonts in use stay, so the map may grow past the bound.
  if (mFonts.size() >= kMaxUnusedFonts) DropUnusedFonts();
  // This reference is the map's; the caller gets a bare pointer and adds its own to keep the font.
  font->AddRef();
  mFonts.emplace(std::move(key), font);
  return font;
}

void gfxFontCache::DropUnusedFonts() {
  for (auto it = mFonts.begin(); it != mFonts.end();) {
    // A count of 1 is the map's own reference, so no group or run holds the font.
    if (it->second->mRefCnt == 1) {
      it->second->Release();
      it = mFonts.erase(it);
    } else {
      ++it;
    }
  }
}

gfxFont* gfxFontCache::LoadFont(const gfxFaceId& aFace, gfxFloat aSize) {
  hb_face_t* hbFace = GetHBFace(aFace);
  // HarfBuzz gives an empty face, not null, for data it cannot use; no glyphs means the load
  // failed.
  if (!hbFace || hb_face_get_glyph_count(hbFace) == 0) return nullptr;
  FT_Face ftFace = nullptr;
  if (FT_New_Face(FreeType(), aFace.mFile.c_str(), aFace.mIndex, &ftFace) != 0) return nullptr;

  // cairo draws from the FreeType face, which it frees with the font face.
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  static cairo_user_data_key_t sFTFaceKey;
  // On success fontFace owns ftFace and frees it through DoneFTFace. On failure that link does not
  // exist, so both are freed by hand.
  if (cairo_font_face_set_user_data(fontFace, &sFTFaceKey, ftFace, DoneFTFace) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(ftFace);
    return nullptr;
  }
  auto* font = new (std::nothrow) gfxFont();
  if (!font) {
    cairo_font_face_destroy(fontFace);
    return nullptr;
  }
  const char* psName = FT_Get_Postscript_Name(ftFace);
  font->mFamilyName = ftFace->family_name ? ftFace->family_name : "";
  font->mName = psName ? psName : font->mFamilyName;
  font->mFilePath = aFace.mFile;
  font->mFaceIndex = aFace.mIndex;
  font->mSize = aSize;
  font->mSyntheticBold = aFace.mEmbolden;

  // HarfBuzz shapes with its own OpenType functions in 1/64 pixel units.
  font->mHBFont = hb_font_create(hbFace);
  // At 16 pixels the scale is 1024, and an advance of 512 in HarfBuzz units is 8 pixels.
  int scale = int(std::lround(aSize * 64.0));
  hb_font_set_scale(font->mHBFont, scale, scale);
  // The scale must be set before this, as an immutable font ignores later changes.
  hb_font_make_immutable(font->mHBFont);
  for (hb_codepoint_t ch = 0; ch < 0x100; ++ch) {
    hb_codepoint_t glyph;
    if (hb_font_get_nominal_glyph(font->mHBFont, ch, &glyph)) font->mLatin1[ch >> 5] |= 1u << (ch & 31);
  }

  // The bold flag is set on the font face before the scaled font is made from it.
  if (aFace.mEmbolden) cairo_ft_font_face_set_synthesize(fontFace, CAIRO_FT_SYNTHESIZE_BOLD);
  cairo_matrix_t fontMatrix, identity;
  // The size sits in the font matrix and the other matrix is the identity, so one user unit is one
  // device pixel.
  cairo_matrix_init_scale(&fontMatrix, aSize, aSize);
  cairo_matrix_init_identity(&identity);
  // Unhinted metrics, so that drawn positions are the shaper's.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  font->mScaledFont = cairo_scaled_font_create(fontFace, &fontMatrix, &identity, options);
  cairo_font_options_destroy(options);
  // The scaled font keeps its own reference to the font face, and through it to ftFace.
  cairo_font_face_destroy(fontFace);
  return font;
}
