#ifndef gfx_test_support_h__
#define gfx_test_support_h__

// Shared pieces of the graphics library's tests: the platform set up once
// per test program, font groups from plain strings, and the glyph runs
// that drawing records.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "gfxContext.h"
#include "gfxFont.h"
#include "gfxFontGroup.h"
#include "gfxFontTestStore.h"
#include "gfxPlatform.h"
#include "gfxTextRun.h"

namespace gfxtest {

class PlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_GE(gfxPlatform::Init(), 0); }
  void TearDown() override { gfxPlatform::Shutdown(); }
};

inline std::u16string Widen(const std::string& aText) {
  return std::u16string(aText.begin(), aText.end());
}

inline gfxFontStyle Style(PRUint16 aWeight = FONT_WEIGHT_NORMAL,
                          PRUint8 aStyle = FONT_STYLE_NORMAL, gfxFloat aSize = 16.0) {
  return gfxFontStyle(aStyle, aWeight, aSize, "x-western", 0.0f, 0, 0, 0);
}

// A counted font group of an ASCII family list.
struct Group {
  explicit Group(const std::string& aFamilies, const gfxFontStyle& aStyle = Style())
      : group(gfxPlatform::GetPlatform()->NewFontGroup(Widen(aFamilies), &aStyle, nullptr)) {
    if (group) group->AddRef();
  }
  ~Group() {
    if (group) group->Release();
  }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  gfxFontGroup* operator->() const { return group; }
  operator gfxFontGroup*() const { return group; }

  std::vector<std::string> FontNames() const {
    std::vector<std::string> names;
    for (PRUint32 i = 0; i < group->FontListLength(); ++i) {
      names.push_back(group->GetFontAt(i)->GetName());
    }
    return names;
  }
  gfxFontGroup* group;
};

// A 200 x 200 white offscreen context, and the run parameters for it.
struct Canvas {
  Canvas() {
    gfxASurface* surface = gfxPlatform::GetPlatform()->NewOffscreenSurface(
        gfxIntSize(200, 200), gfxASurface::ImageFormatRGB24);
    context = new gfxContext(surface);
    context->AddRef();
    surface->Release();
    context->SetColor(gfxRGBA(1, 1, 1));
    context->Paint();
    context->SetColor(gfxRGBA(0, 0, 0));
    params = {context, nullptr, nullptr, nullptr, 0, 60};
  }
  ~Canvas() { context->Release(); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  gfxContext* context;
  gfxTextRunFactory::Parameters params;
};

// A recorded glyph run: the face's name and its glyph indexes.
struct Recorded {
  std::string font;
  std::vector<PRUint32> glyphs;
  bool operator==(const Recorded&) const = default;
};

inline void PrintTo(const Recorded& aRun, std::ostream* aOut) {
  *aOut << "'" << aRun.font << "' [";
  for (size_t i = 0; i < aRun.glyphs.size(); ++i) *aOut << (i ? " " : "") << aRun.glyphs[i];
  *aOut << "]";
}

// Draws [aStart, aStart + aLength) of the run (all of it by default) with a
// fresh store installed; gives the store, which stays installed until the
// next call or the end of the test program.
inline gfxFontTestStore* DrawIntoStore(gfxTextRun* aRun, gfxContext* aContext,
                                       PRUint32 aStart = 0, PRUint32 aLength = PRUint32(-1)) {
  delete gfxFontTestStore::sCurrentStore;
  gfxFontTestStore::sCurrentStore = new gfxFontTestStore();
  if (aLength == PRUint32(-1)) aLength = aRun->GetLength() - aStart;
  aRun->Draw(aContext, gfxPoint(0, 20), aStart, aLength, nullptr, nullptr, nullptr);
  return gfxFontTestStore::sCurrentStore;
}

inline std::vector<Recorded> Draw(gfxTextRun* aRun, gfxContext* aContext,
                                  PRUint32 aStart = 0, PRUint32 aLength = PRUint32(-1)) {
  std::vector<Recorded> runs;
  for (const gfxFontTestItem& item : DrawIntoStore(aRun, aContext, aStart, aLength)->items) {
    Recorded run{item.fontName, {}};
    for (PRInt32 i = 0; i < item.glyphCount; ++i) run.glyphs.push_back(item.glyphs[i].index);
    runs.push_back(run);
  }
  return runs;
}

// The runs that drawing a freshly shaped text records.
inline std::vector<Recorded> LayOut(const std::string& aFamilies, const std::u16string& aText,
                                    PRUint32 aFlags = 1) {
  Canvas canvas;
  Group group(aFamilies);
  gfxTextRun* run =
      group->NewTextRun(aText.data(), PRUint32(aText.size()), &canvas.params, aFlags);
  if (!run) return {{"(no run)", {}}};
  std::vector<Recorded> runs = Draw(run, canvas.context);
  delete run;
  return runs;
}

}  // namespace gfxtest

#endif  // gfx_test_support_h__
