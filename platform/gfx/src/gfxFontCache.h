#ifndef gfxFontCache_h__
#define gfxFontCache_h__

// gfxFontCache: the platform's one view of the installed fonts, through
// fontconfig: resolution of family names and generic names, per-character
// fallback, and the loaded faces (gfxFont), which it keeps until Shutdown.
// Every answer is cached, since font groups are made often (one per
// change of family list) and resolve the same names again.

#include <fontconfig/fontconfig.h>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "gfxFont.h"
#include "gfxFontStyle.h"
#include "gfxTypes.h"

typedef struct hb_face_t hb_face_t;

// A face in a font file, as fontconfig found it.
struct gfxFaceId {
  std::string mFile;
  PRInt32 mIndex = 0;
  bool mEmbolden = false;  // fontconfig asks for synthetic bold
};

class gfxFontCache {
 public:
  // aConfigFile: a fontconfig file, "system" for the machine's own
  // configuration, or null/empty for the pinned built-in one.
  static gfxResult Create(const char* aConfigFile);
  static void Destroy();
  // Null before Create.
  static gfxFontCache* Get() { return sInstance; }

  // The face that a family name or generic name gives in the style;
  // false when the name matches no installed family.
  bool ResolveFamily(std::string_view aName, const gfxFontStyle& aStyle, gfxFaceId* aFace);
  // The face that fontconfig gives for the characters in the style: the
  // first face (in its order for sans-serif) covering all of them, else
  // the first covering aChars[0]; false when none does.
  bool ResolveFallback(const PRUint32* aChars, PRUint32 aLength, const gfxFontStyle& aStyle,
                       gfxFaceId* aFace);
  // The loaded face at aSize (held by the cache; AddRef to keep it), or
  // null when the file cannot be loaded.
  gfxFont* GetFont(const gfxFaceId& aFace, gfxFloat aSize);

  const std::string& ConfigurationName() const { return mConfigurationName; }

 private:
  gfxFontCache() = default;
  ~gfxFontCache();

  struct StyleKey {
    int mWeight;
    int mSlant;
    bool operator<(const StyleKey& aOther) const {
      return std::pair(mWeight, mSlant) < std::pair(aOther.mWeight, aOther.mSlant);
    }
  };
  static StyleKey KeyFor(const gfxFontStyle& aStyle);
  FcPattern* NewStylePattern(const char* aFamily, StyleKey aKey);
  bool FaceFromMatch(FcPattern* aMatch, gfxFaceId* aFace);
  // fontconfig's sorted faces for aPattern (sans-serif in the style).
  FcFontSet* FallbackSet(StyleKey aKey, FcPattern* aPattern);
  hb_face_t* GetHBFace(const gfxFaceId& aFace);
  // Releases the faces that only the cache holds.
  void DropUnusedFonts();

  // Bounds of what the cache remembers: answers about names and
  // characters, and faces (sizes come from callers too).
  static constexpr size_t kMaxRememberedAnswers = 10000;
  static constexpr size_t kMaxUnusedFonts = 256;
  gfxFont* LoadFont(const gfxFaceId& aFace, gfxFloat aSize);

  static gfxFontCache* sInstance;

  FcConfig* mConfig = nullptr;
  std::string mConfigurationName;
  // lower-case name + style -> face (mFile empty: no such family)
  std::unordered_map<std::string, gfxFaceId> mFamilies;
  // per style: fontconfig's sorted list for sans-serif
  std::map<StyleKey, FcFontSet*> mFallbackSets;
  // style + characters -> face (mFile empty: none)
  std::unordered_map<std::string, gfxFaceId> mFallbacks;
  // file + index -> HarfBuzz face
  std::unordered_map<std::string, hb_face_t*> mHBFaces;
  // file + index + embolden + size -> font (one reference held)
  std::unordered_map<std::string, gfxFont*> mFonts;
};

#endif  // gfxFontCache_h__
