/*
 * Turns a family list and a style into an ordered list of loaded fonts, picks a font for each
 * cluster and makes shaped text runs. The constructor resolves the names through gfxFontCache,
 * which must exist by then, or the group stays without fonts. FindFontForCluster tries that list
 * before it asks for a fallback. Both NewTextRun forms go through ShapeNewRun, which builds the
 * run and lets gfxShapeText fill it through a sink.
 */
#include "gfxFontGroup.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "gfxFont.h"
#include "gfxFontCache.h"
#include "gfxShaper.h"
#include "gfxTextRun.h"
#include "gfxTextRunBuilder.h"

namespace {

std::atomic<PRUint64> sLastSerial{0};

bool IsBlank(PRUnichar aUnit) {
  return aUnit == ' ' || aUnit == '\t' || aUnit == '\n' || aUnit == '\r' || aUnit == '\f';
}

std::u16string_view Trim(std::u16string_view aName) {
  while (!aName.empty() && IsBlank(aName.front())) aName.remove_prefix(1);
  while (!aName.empty() && IsBlank(aName.back())) aName.remove_suffix(1);
  return aName;
}

void AppendUTF8(std::string& aOut, PRUint32 aCh) {
  if (aCh < 0x80) {
    aOut += char(aCh);
  } else if (aCh < 0x800) {
    aOut += char(0xC0 | (aCh >> 6));
    aOut += char(0x80 | (aCh & 0x3F));
  } else if (aCh < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    aOut += char(0xE0 | (aCh >> 12));
    aOut += char(0x80 | ((aCh >> 6) & 0x3F));
    aOut += char(0x80 | (aCh & 0x3F));
  } else {
    aOut += char(0xF0 | (aCh >> 18));
    aOut += char(0x80 | ((aCh >> 12) & 0x3F));
    aOut += char(0x80 | ((aCh >> 6) & 0x3F));
    aOut += char(0x80 | (aCh & 0x3F));
  }
}

std::string ToUTF8(std::u16string_view aText) {
  std::string out;
  for (size_t i = 0; i < aText.size(); ++i) {
    PRUint32 unit = aText[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
        aText[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment steps over the
      // low half.
      AppendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (aText[++i] - 0xDC00));
    } else {
      // UTF-8 has no form for a lone surrogate, so U+FFFD takes its place.
      AppendUTF8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
  }
  return out;
}

// The family names of a list: split at commas, trimmed, quotes removed,
// empty names left out.
std::vector<std::string> SplitFamilies(std::u16string_view aFamilies) {
  std::vector<std::string> names;
  while (true) {
    size_t comma = aFamilies.find(u',');
    // After the last comma the position is npos, and substr takes all that remains.
    std::u16string_view name = Trim(aFamilies.substr(0, comma));
    // The length test keeps a single quote mark from serving as both the opening and the closing
    // one.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front()) {
      name = Trim(name.substr(1, name.size() - 2));
    }
    if (!name.empty()) names.push_back(ToUTF8(name));
    if (comma == std::u16string_view::npos) break;
    aFamilies.remove_prefix(comma + 1);
  }
  return names;
}

bool Covers(gfxFont* aFont, const PRUint32* aChars, PRUint32 aLength) {
  for (PRUint32 i = 0; i < aLength; ++i) {
    if (!aFont->HasCharacter(aChars[i])) return false;
  }
  return true;
}

}  // namespace

gfxFontGroup::gfxFontGroup(std::u16string_view aFamilies, const gfxFontStyle& aStyle)
    : mFamilies(aFamilies), mStyle(aStyle), mSerial(++sLastSerial) {
  // Sizes beyond what the shaper's 26.6 units hold are cut.
  if (!(mStyle.size >= 0.0)) mStyle.size = 0.0;
  // The negated test above also turns NaN into 0, since any comparison with NaN is false.
  mStyle.size = std::min(mStyle.size, 10000.0);
  gfxFontCache* cache = gfxFontCache::Get();
  if (!cache) return;
  auto add = [&](const std::string& aName) {
    gfxFaceId face;
    if (!cache->ResolveFamily(aName, mStyle, &face)) return;
    gfxFont* font = cache->GetFont(face, mStyle.size);
    // Two names can lead to the same face; the cache then returns the same pointer, and the font
    // is listed once.
    if (!font || std::find(mFonts.begin(), mFonts.end(), font) != mFonts.end()) return;
    // The reference is taken before the next GetFont, which may drop fonts that only the cache
    // holds.
    font->AddRef();
    mFonts.push_back(font);
  };
  for (const std::string& name : SplitFamilies(aFamilies)) add(name);
  if (mFonts.empty()) add("sans-serif");
}

gfxFontGroup::~gfxFontGroup() {
  for (gfxFont* font : mFonts) font->Release();
  for (auto& [ch, font] : mFallbacks) {
    if (font) font->Release();
  }
}

gfxFont* gfxFontGroup::FindFontForCluster(const PRUint32* aCluster, PRUint32 aLength) {
  if (mFonts.empty() || aLength == 0) return nullptr;
  for (gfxFont* font : mFonts) {
    if (Covers(font, aCluster, aLength)) return font;
  }
  // fontconfig's face for the cluster; one base character alone is
  // remembered by the group.
  gfxFont* fallback = nullptr;
  auto remembered = aLength == 1 ? mFallbacks.find(aCluster[0]) : mFallbacks.end();
  if (remembered != mFallbacks.end()) {
    fallback = remembered->second;
  } else {
    gfxFontCache* cache = gfxFontCache::Get();
    gfxFaceId face;
    if (cache && cache->ResolveFallback(aCluster, aLength, mStyle, &face)) {
      fallback = cache->GetFont(face, mStyle.size);
    }
    if (aLength == 1) {
      // A null answer is remembered as well, so a character without a fallback is looked up once
      // per group.
      if (fallback) fallback->AddRef();
      mFallbacks.emplace(aCluster[0], fallback);
    }
  }
  // The fallback may cover only the base character. It wins if it covers the whole cluster;
  // otherwise a listed font with the base comes first, then the fallback, then the first listed
  // font, so a group with fonts returns one for any cluster that is not empty.
  if (fallback && Covers(fallback, aCluster, aLength)) return fallback;
  for (gfxFont* font : mFonts) {
    if (font->HasCharacter(aCluster[0])) return font;
  }
  return fallback ? fallback : mFonts[0];
}

namespace {

// A run of the text shaped afresh as one piece; aFormFlag tells how the
// text was passed.
template <class Unit>
gfxTextRun* ShapeNewRun(gfxFontGroup* aGroup, const Unit* aText, PRUint32 aLength,
                        const gfxTextRunFactory::Parameters* aParams, PRUint32 aFlags,
                        PRUint32 aFormFlag) {
  // Null text is allowed at length 0, which MakeEmptyTextRun relies on.
  if (!aText && aLength) return nullptr;
  gfxTextRun* run = nullptr;
  try {
    // Units are widened by value, so the byte 0xE9 becomes U+00E9.
    run = gfxTextRunBuilder::NewRun(aGroup, aParams, std::u16string(aText, aText + aLength),
                                    aFlags | aFormFlag);
    if (!run) return nullptr;
    gfxGlyphSink sink = gfxTextRunBuilder::SinkFor(run, 0);
    // Shaping reads the run's own 16-bit copy, so both text forms take the same path.
    gfxShapeText(aGroup, run->GetText().data(), aLength, aFlags, sink);
  } catch (const std::bad_alloc&) {
    // run is still null if the text copy itself ran out of memory, and deleting null does nothing.
    delete run;
    return nullptr;
  }
  return run;
}

}  // namespace

gfxTextRun* gfxFontGroup::NewTextRun(const PRUnichar* aText, PRUint32 aLength,
                                     const Parameters* aParams, PRUint32 aFlags) {
  return ShapeNewRun(this, aText, aLength, aParams, aFlags, TEXT_IS_16BIT);
}

gfxTextRun* gfxFontGroup::NewTextRun(const PRUint8* aText, PRUint32 aLength,
                                     const Parameters* aParams, PRUint32 aFlags) {
  return ShapeNewRun(this, aText, aLength, aParams, aFlags, TEXT_IS_8BIT);
}

gfxTextRun* gfxFontGroup::MakeEmptyTextRun(const Parameters* aParams, PRUint32 aFlags) {
  // The cast selects the 16-bit overload; a bare nullptr would fit both.
  return NewTextRun(static_cast<const PRUnichar*>(nullptr), 0, aParams, aFlags);
}

gfxTextRun* gfxFontGroup::MakeSpaceTextRun(const Parameters* aParams, PRUint32 aFlags) {
  static const PRUnichar kSpace = u' ';
  return NewTextRun(&kSpace, 1, aParams, aFlags);
}
