// Text layout on arbitrary input: a family list and a text (UTF-16) with
// flags, laid out freshly and through the word cache, measured over
// ranges and drawn while a font test store records.
//
// Input: byte 0 the flags, byte 1 the family list's length in bytes
// (Latin-1), then the list, then the text as little-endian UTF-16 units.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "gfxFontGroup.h"
#include "gfxFontTestStore.h"
#include "gfxPlatform.h"
#include "gfxTextRun.h"
#include "gfxTextRunWordCache.h"

namespace {

void Exercise(gfxTextRun* aRun) {
  if (!aRun) return;
  PRUint32 length = aRun->GetLength();
  aRun->GetAdvanceWidth(0, length, nullptr);
  aRun->GetAdvanceWidth(length / 3, length, nullptr);
  gfxFontTestStore store;
  gfxFontTestStore::sCurrentStore = &store;
  aRun->Draw(nullptr, gfxPoint(0, 0), length / 2, length, nullptr, nullptr, nullptr);
  gfxFontTestStore::sCurrentStore = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  static bool sReady = gfxPlatform::Init() >= 0;
  if (!sReady || aSize < 2) return 0;
  // Only the flags the callers pass; spacing needs a provider.
  PRUint32 flags = aData[0] & (gfxTextRunFactory::TEXT_IS_RTL |
                               gfxTextRunFactory::TEXT_DISABLE_LIGATURES);
  size_t familyLength = std::min<size_t>(aData[1], aSize - 2);
  std::u16string families(aData + 2, aData + 2 + familyLength);
  std::u16string text;
  for (size_t i = 2 + familyLength; i + 1 < aSize; i += 2) {
    text += char16_t(aData[i] | (aData[i + 1] << 8));
  }

  gfxFontStyle style(aData[0] >> 6, PRUint16(100 * (aData[0] & 0x0F)), 16.0, "x-western", 0.0f,
                     0, 0, 0);
  gfxFontGroup* group = gfxPlatform::GetPlatform()->NewFontGroup(families, &style, nullptr);
  if (!group) return 0;
  group->AddRef();
  gfxTextRunFactory::Parameters params = {nullptr, nullptr, nullptr, nullptr, 0, 60};
  gfxTextRun* fresh = group->NewTextRun(text.data(), PRUint32(text.size()), &params, flags);
  gfxTextRun* cached = gfxTextRunWordCache::MakeTextRun(text.data(), PRUint32(text.size()), group,
                                                        &params, flags);
  Exercise(fresh);
  Exercise(cached);
  gfxTextRunWordCache::RemoveTextRun(cached);
  delete cached;
  delete fresh;
  group->Release();
  return 0;
}
