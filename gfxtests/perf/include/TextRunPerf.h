#ifndef TextRunPerf_h__
#define TextRunPerf_h__

// One entry of test_textrun_perf's walk: the font group of the entry's
// family list (made only when the list differs from the previous entry's),
// then a run of the word from the group's own factory (no word cache), its
// advance width, and its deletion.

#include "textrun_perf_table.h"

class gfxContext;
class gfxFontGroup;

// Passes over the table.
extern const unsigned iterations;

void RunTest(const TestEntry* aEntry, gfxContext* aContext);

// The current font group (null before the first entry, or when the
// platform gave none: such entries are skipped).
gfxFontGroup* CurrentFontGroup();

// Drops the current font group; the next entry makes a new one.
void ReleaseFontGroup();

#endif  // TextRunPerf_h__
