/*
 * Keeps the table entries in the global testList and judges each by what drawing its text records.
 * Expectations are filtered by platform while the table is filled, so the later comparison never
 * looks at platforms. Results travel through gfxFontTestStore::sCurrentStore, which is replaced
 * for each entry and read back after the draw. The list must be filled before RunAllTests, which
 * otherwise reports zero passed and zero failed.
 */
#include "FontGroupTest.h"

#include <stdio.h>
#include <string.h>

#include "gfxContext.h"
#include "gfxFontGroup.h"
#include "gfxFontTestStore.h"
#include "gfxPlatform.h"
#include "gfxTestSetup.h"
#include "gfxTextRun.h"
#include "gfxTextRunWordCache.h"
#include "nsReadableUtils.h"

nsTArray<TestEntry> testList;

void TestEntry::Expect(const char* aPlatform, const char* aFontName, LiteralArray aGlyphs) {
  Expect(aPlatform, nsDependentCString(aFontName ? aFontName : ""), aGlyphs);
}

void TestEntry::Expect(const char* aPlatform, const nsACString_internal& aFontName,
                       LiteralArray aGlyphs) {
  // Runs for other platforms are dropped here, so an entry that names none for this build keeps an
  // empty list, which StoreMatches counts as a failure.
  if (strcmp(aPlatform, kPlatformName) != 0) return;
  ExpectedRun* run = expectations.AppendElement();
  if (!run) return;
  // A run left short for lack of memory fails the comparison, as it should.
  (void)run->fontName.Assign(aFontName);
  (void)run->glyphs.AppendElements(aGlyphs.begin(), PRUint32(aGlyphs.size()));
}

TestEntry* AddTest(const char* aFamilies, const gfxFontStyle& aStyle, PRInt32 aTextKind,
                   const char* aText) {
  // The entry keeps the two text pointers, not copies, so both strings must outlive testList; the
  // table passes literals.
  return testList.AppendElement(TestEntry(aFamilies, aStyle, aTextKind, aText));
}

namespace {

// Frees the installed store, if any, and installs a new empty one.
gfxFontTestStore* InstallNewStore() {
  delete gfxFontTestStore::sCurrentStore;
  gfxFontTestStore::sCurrentStore = new gfxFontTestStore();
  return gfxFontTestStore::sCurrentStore;
}

gfxTextRun* MakeRun(const TestEntry& aEntry, gfxFontGroup* aGroup,
                    const gfxTextRunFactory::Parameters* aParams) {
  // Right-to-left adds 4: 8-bit text ends up with 0x83 or 0x87, UTF-16 text with 0x101 or 0x105.
  PRUint32 flags = aEntry.rightToLeft ? 5 : 1;
  if (aEntry.textKind == 1) {
    flags |= 0x82;
    return gfxTextRunWordCache::MakeTextRun(reinterpret_cast<const PRUint8*>(aEntry.text),
                                            PRUint32(strlen(aEntry.text)), aGroup, aParams, flags);
  }
  flags |= 0x100;
  NS_ConvertUTF8toUTF16 text(aEntry.text);
  return gfxTextRunWordCache::MakeTextRun(text.get(), text.Length(), aGroup, aParams, flags);
}

bool StoreMatches(const gfxFontTestStore& aStore, const TestEntry& aEntry) {
  const nsTArray<ExpectedRun>& expected = aEntry.expectations;
  // Without the empty check, an entry with no expectations would pass when nothing was drawn.
  // Equal counts also keep items[i] in range.
  if (expected.IsEmpty() || aStore.items.size() != expected.Length()) return false;
  for (PRUint32 i = 0; i < expected.Length(); ++i) {
    const gfxFontTestItem& item = aStore.items[i];
    const ExpectedRun& run = expected[i];
    if (!run.fontName.Equals(item.fontName.c_str())) return false;
    // Lengths are compared first so that glyphs[g] stays in range: a recorded {73, 76} against an
    // expected {5042} fails here, 2 against 1.
    if (PRUint32(item.glyphCount) != run.glyphs.Length()) return false;
    for (PRUint32 g = 0; g < run.glyphs.Length(); ++g) {
      if (item.glyphs[g].index != run.glyphs[g]) return false;
    }
  }
  return true;
}

}  // namespace

void DumpTestExpect(TestEntry* aEntry) {
  for (PRUint32 i = 0; i < aEntry->expectations.Length(); ++i) {
    const ExpectedRun& run = aEntry->expectations[i];
    DumpRun(int(i), run.fontName.get(), run.glyphs.Elements(), run.glyphs.Length());
  }
}

bool RunTest(TestEntry* aEntry, gfxContext* aContext) {
  NS_ConvertUTF8toUTF16 families(aEntry->families);
  gfxFontGroup* group = gfxPlatform::GetPlatform()->NewFontGroup(
      std::u16string_view(families.get(), families.Length()), &aEntry->style, nullptr);
  if (group) group->AddRef();

  gfxTextRunFactory::Parameters params = MakeRunParameters(aContext);
  // A missing group or run draws nothing: the entry then fails with an
  // empty store, like any other entry whose drawing recorded nothing.
  gfxTextRun* run = group ? MakeRun(*aEntry, group, &params) : nullptr;
  // Installed even when there is no run, so that the comparison cannot see the previous entry's
  // store.
  gfxFontTestStore* store = InstallNewStore();
  if (run) {
    run->Draw(aContext, gfxPoint(0, 0), 0, run->GetLength(), nullptr, nullptr, nullptr);
    // The run came from the word cache and has to leave it before the delete below.
    gfxTextRunWordCache::RemoveTextRun(run);
  }

  bool passed = StoreMatches(*store, *aEntry);
  if (!passed) {
    DumpStore(store);
    printf("  expected:\n");
    DumpTestExpect(aEntry);
  }

  delete run;
  if (group) group->Release();
  return passed;
}

void RunAllTests(gfxContext* aContext) {
  int passed = 0;
  int failed = 0;
  // RunTest gets a pointer into testList, so nothing may be appended during this loop.
  for (PRUint32 i = 0; i < testList.Length(); ++i) {
    printf("==== Test %d\n", int(i));
    if (RunTest(&testList[i], aContext)) {
      printf("Test %d succeeded\n", int(i));
      ++passed;
    } else {
      printf("Test %d failed\n", int(i));
      ++failed;
    }
  }
  printf("PASSED: %d FAILED: %d\n", passed, failed);
}
