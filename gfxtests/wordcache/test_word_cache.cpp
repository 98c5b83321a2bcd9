// test_word_cache: makes two short Arabic-script texts into text runs
// through the word cache, tracks them in a frame text-run cache, and
// measures them. Prints nothing; the exit status is the verdict: 0 when
// both runs were made and measured, 1 when a font group or a run could not
// be had (nothing to measure), -1 when the runtime, the platform or the
// drawing context cannot be set up.

#include <stdio.h>

#include "FrameTextRunCache.h"
#include "gfxContext.h"
#include "gfxFontGroup.h"
#include "gfxPlatform.h"
#include "gfxTestSetup.h"
#include "nsReadableUtils.h"

namespace {

// 38 units.
const PRUnichar kFamilies[] = u"Geneva, MS Sans Serif, Helvetica,serif";

// U+062A U+0645, then the same followed by a line feed, U+062A U+0605 and
// a space.
const char kText1[] = "\xD8\xAA\xD9\x85";
const char kText2[] = "\xD8\xAA\xD9\x85\x0A\xD8\xAA\xD8\x85\x20";

// Makes and measures a run of aText; false when no run could be made.
bool MeasureText(const char* aText, gfxFontGroup* aGroup,
                 const gfxTextRunFactory::Parameters* aParams) {
  NS_ConvertUTF8toUTF16 text(aText);
  gfxTextRun* run = MakeTextRun(text.get(), text.Length(), aGroup, aParams, 1);
  if (!run) return false;
  run->GetAdvanceWidth(0, text.Length(), nullptr);
  return true;
}

}  // namespace

int main() {
  if (!StartGraphicsTest()) return -1;
  gTextRuns = new FrameTextRunCache(10000);
  gfxContext* context = MakeContext();
  if (!context) return -1;

  gfxFontStyle style(FONT_STYLE_NORMAL, 139, 10.0, "x-western", 0.0, 0, 0, 0);
  gfxFontGroup* group = gfxPlatform::GetPlatform()->NewFontGroup(
      std::u16string_view(kFamilies, sizeof(kFamilies) / sizeof(kFamilies[0]) - 1), &style,
      nullptr);
  int status = 1;
  if (group) {
    group->AddRef();
    gfxTextRunFactory::Parameters params = MakeRunParameters(context);
    bool measured1 = MeasureText(kText1, group, &params);
    bool measured2 = MeasureText(kText2, group, &params);
    status = measured1 && measured2 ? 0 : 1;
    group->Release();
  }

  fflush(stderr);
  fflush(stdout);
  context->Release();
  return status;
}
