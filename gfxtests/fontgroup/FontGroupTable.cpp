// The entries of test_fontgroup.
//
// Expectations for this build's platform, "linux-fontconfig" (the fonts of
// the library's pinned fontconfig configuration), were taken from the font
// files themselves, independently of the library:
// - face names: the PostScript name (name ID 6) as fontTools 4.38.0
//   (python3-fonttools) reads it, the same that
//   `fc-match -f '%{postscriptname}'` gives for the family and style;
// - glyph indexes: `hb-shape --no-glyph-names --no-positions FONT TEXT` of
//   HarfBuzz 6.0.0 (libharfbuzz-bin), in text order (hb-shape lists
//   right-to-left glyphs visually; those lists are reversed here).
// Font packages: fonts-dejavu-core 2.37-6 (DejaVuSans.ttf,
// DejaVuSans-Bold.ttf, font revision 2.37), fonts-lohit-deva 2.95.4-5
// (Lohit-Devanagari.ttf, revision 2.5), fonts-lohit-mlym 2.92.2-2
// (Lohit-Malayalam.ttf, revision 2.5). Other font versions can give other
// glyph indexes.
//
// Each glyph run is one face: text that one face covers, the spaces around
// an Arabic word included, is one run. Verdana and Kartika are not
// installed and are skipped; U+2011 is in DejaVu Sans; Malayalam falls
// back to Lohit Malayalam, whose chillu glyph takes the ZWJ of its cluster.

#include "FontGroupTest.h"

namespace {
const char kOurs[] = "linux-fontconfig";
}

void SetupTests() {
  gfxFontStyle normal(FONT_STYLE_NORMAL, 400, 16.0, "x-western", 0.0, 0, 0, 0);
  gfxFontStyle bold(FONT_STYLE_NORMAL, 700, 16.0, "x-western", 0.0, 0, 0, 0);
  TestEntry* t;

  t = AddTest("sans-serif", normal, 1, "ABCD");
  t->Expect("win32", "Arial", {36, 37, 38, 39});
  t->Expect("macosx", "Helvetica", {36, 37, 38, 39});
  t->Expect("gtk2-pango", "Albany AMT", {36, 37, 38, 39});
  t->Expect(kOurs, "DejaVuSans", {36, 37, 38, 39});

  t = AddTest("verdana,sans-serif", normal, 0, "foo\u2011bar");
  t->Expect("win32", "Verdana", {73, 82, 82});
  t->Expect("win32", "Arial Unicode MS", {3236});
  t->Expect("win32", "Verdana", {69, 68, 85});
  t->Expect("macosx", "Verdana", {73, 82, 82});
  t->Expect("macosx", "Helvetica", {587});
  t->Expect("macosx", "Verdana", {69, 68, 85});
  t->Expect(kOurs, "DejaVuSans", {73, 82, 82, 2804, 69, 68, 85});

  t = AddTest("sans-serif", bold, 1, "ABCD");
  t->Expect("win32", "Arial:700", {36, 37, 38, 39});
  t->Expect("macosx", "Helvetica-Bold", {36, 37, 38, 39});
  t->Expect("gtk2-pango", "Albany AMT Bold", {36, 37, 38, 39});
  t->Expect(kOurs, "DejaVuSans-Bold", {36, 37, 38, 39});

  t = AddTest("sans-serif", normal, 0, " \u062A\u0645 ");
  t->rightToLeft = true;
  t->Expect("macosx", "Helvetica", {3});
  t->Expect("macosx", "AlBayan", {47});
  t->Expect("macosx", "Helvetica", {3});
  t->Expect("win32", "Arial", {3, 919, 994, 3});
  t->Expect(kOurs, "DejaVuSans", {3, 5265, 5340, 3});

  t = AddTest("sans-serif", normal, 0, " \u0645\u062A ");
  t->Expect("macosx", "Helvetica", {3});
  t->Expect("macosx", "AlBayan", {2, 47});
  t->Expect("macosx", "Helvetica", {3});
  t->Expect("win32", "Arial", {3, 994, 919, 3});
  t->Expect(kOurs, "DejaVuSans", {3, 5341, 5264, 3});

  t = AddTest("sans-serif", normal, 1, " ab");
  t->rightToLeft = true;
  t->Expect("macosx", "Helvetica", {3, 68, 69});
  t->Expect("win32", "Arial", {3, 68, 69});
  t->Expect("gtk2-pango", "Albany AMT", {3, 68, 69});
  t->Expect(kOurs, "DejaVuSans", {3, 68, 69});

  t = AddTest("sans-serif", normal, 1, "ab ");
  t->rightToLeft = true;
  t->Expect("macosx", "Helvetica", {68, 69, 3});
  t->Expect("win32", "Arial", {68, 69, 3});
  t->Expect("gtk2-pango", "Albany AMT", {68, 69, 3});
  t->Expect(kOurs, "DejaVuSans", {68, 69, 3});

  t = AddTest("sans-serif", normal, 1, "fi");
  t->Expect("macosx", "Helvetica", {192});
  t->Expect("win32", "Arial", {73, 76});
  t->Expect(kOurs, "DejaVuSans", {5042});

  t = AddTest("sans-serif", normal, 0, "\u091A\u093E\u0939\u093F\u090F");
  t->Expect("macosx", "DevanagariMT", {71, 100, 101, 99, 60});
  t->Expect("win32", "Mangal", {133, 545, 465, 161, 102});
  t->Expect(kOurs, "Lohit-Devanagari", {331, 367, 368, 362, 320});

  t = AddTest("Kartika", normal, 0, "\u0D33\u0D4D\u200D");
  t->Expect("win32", "Kartika", {332});
  t->Expect(kOurs, "Lohit-Malayalam", {112});

  t = AddTest("sans-serif", normal, 0, "\u0D33\u0D4D\u200D");
  t->Expect("win32", "Kartika", {332});
  t->Expect(kOurs, "Lohit-Malayalam", {112});
}
