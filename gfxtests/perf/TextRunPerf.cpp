/*
 * Lays out and measures one table word per call, then deletes the run, so nothing but the font
 * group outlives a call. The group is file-level state, replaced when an entry's family list
 * differs in content from the last one. ReleaseFontGroup belongs after the last entry, because
 * this state holds a reference.
 */
#include "TextRunPerf.h"

#include <string.h>

#include "gfxFontGroup.h"
#include "gfxPlatform.h"
#include "gfxTestSetup.h"
#include "gfxTextRun.h"
#include "nsReadableUtils.h"

const unsigned iterations = 20;

namespace {

// Borrowed from the entry, not copied: the string must stay alive while later entries are compared
// with it.
const char* lastFamilies = nullptr;
gfxFontGroup* fontGroup = nullptr;

void UseFamilies(const char* aFamilies) {
  gfxFontStyle style(FONT_STYLE_NORMAL, 400, 16.0, "x-western", 0.0, 0, 0, 0);
  NS_ConvertUTF8toUTF16 families(aFamilies);
  gfxFontGroup* group = gfxPlatform::GetPlatform()->NewFontGroup(
      std::u16string_view(families.get(), families.Length()), &style, nullptr);
  if (group) group->AddRef();
  if (fontGroup) fontGroup->Release();
  // A null group is stored with its list too, so further entries with that list return early
  // without asking the platform again.
  fontGroup = group;
  lastFamilies = aFamilies;
}

// True for pure ASCII only; a byte with the top bit set is part of a longer UTF-8 sequence.
bool IsEightBit(const char* aText) {
  for (const char* p = aText; *p; ++p) {
    if (static_cast<unsigned char>(*p) & 0x80) return false;
  }
  return true;
}

}  // namespace

void RunTest(const TestEntry* aEntry, gfxContext* aContext) {
  if (!lastFamilies || strcmp(lastFamilies, aEntry->families) != 0) UseFamilies(aEntry->families);
  if (!fontGroup) return;

  gfxTextRunFactory::Parameters params = MakeRunParameters(aContext);
  gfxTextRun* run;
  PRUint32 length;
  if (IsEightBit(aEntry->text)) {
    length = PRUint32(strlen(aEntry->text));
    run = fontGroup->NewTextRun(reinterpret_cast<const PRUint8*>(aEntry->text), length, &params,
                                0x83);
  } else {
    NS_ConvertUTF8toUTF16 text(aEntry->text);
    // Counts UTF-16 units, not bytes: U+00E9 is two bytes but one unit.
    length = text.Length();
    run = fontGroup->NewTextRun(text.get(), length, &params, 0x101);
  }
  // No run: nothing to measure, the entry is skipped.
  if (!run) return;
  run->GetAdvanceWidth(0, length, nullptr);
  delete run;
}

gfxFontGroup* CurrentFontGroup() { return fontGroup; }

void ReleaseFontGroup() {
  if (fontGroup) fontGroup->Release();
  fontGroup = nullptr;
  lastFamilies = nullptr;
}
