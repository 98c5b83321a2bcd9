#ifndef FontGroupTest_h__
#define FontGroupTest_h__

// The entries of test_fontgroup and how one entry is run: build a font
// group, make a run through the word cache, draw it with a font test store
// installed, and compare the recorded glyph runs with the expectations kept
// for this build's platform.

#include <initializer_list>

#include "FontTestStoreDump.h"
#include "gfxFontStyle.h"
#include "gfxTypes.h"
#include "nsString.h"
#include "nsTArray.h"

class gfxContext;
struct gfxFontTestStore;

// Glyph indexes as the table states them.
typedef std::initializer_list<PRUint32> LiteralArray;

struct ExpectedRun {
  nsCString fontName;
  nsTArray<PRUint32> glyphs;
};

struct TestEntry {
  TestEntry(const char* aFamilies, const gfxFontStyle& aStyle, PRInt32 aTextKind, const char* aText)
      : families(aFamilies), style(aStyle), textKind(aTextKind), text(aText) {}

  // Appends an expectation when aPlatform is this build's platform. A null
  // font name stands for an empty one.
  void Expect(const char* aPlatform, const char* aFontName, LiteralArray aGlyphs);
  void Expect(const char* aPlatform, const nsACString_internal& aFontName, LiteralArray aGlyphs);

  const char* families;  // UTF-8, comma-separated
  gfxFontStyle style;
  PRInt32 textKind;  // 1: 8-bit characters; 0: UTF-8 converted to UTF-16
  const char* text;  // UTF-8
  bool rightToLeft = false;
  nsTArray<ExpectedRun> expectations;
};

// The platform whose expectations this build compares against.
extern const char* const kPlatformName;

// The entries, in table order.
extern nsTArray<TestEntry> testList;

// Appends an entry without expectations; the pointer is valid until the
// next AddTest.
TestEntry* AddTest(const char* aFamilies, const gfxFontStyle& aStyle, PRInt32 aTextKind,
                   const char* aText);

// Fills testList with the table.
void SetupTests();

// Runs one entry; true when it passes. Prints the recorded and expected
// runs when it does not.
bool RunTest(TestEntry* aEntry, gfxContext* aContext);

// The expected runs in the lines of DumpStore (FontTestStoreDump.h).
void DumpTestExpect(TestEntry* aEntry);

// Runs every entry with its "==== Test" block and prints the tally.
void RunAllTests(gfxContext* aContext);

#endif  // FontGroupTest_h__
