// test_fontgroup: which faces and glyphs the graphics library chooses for a
// table of family lists, styles and texts. Prints a block per entry and the
// tally; exits with -1 when the runtime, the platform or the drawing
// context cannot be set up, else 0 whatever the results.

#include <stdio.h>

#include "FontGroupTest.h"
#include "gfxContext.h"
#include "gfxTestSetup.h"

int main() {
  if (!StartGraphicsTest()) return -1;
  SetupTests();
  gfxContext* context = MakeContext();
  if (!context) return -1;

  RunAllTests(context);

  fflush(stderr);
  fflush(stdout);
  context->Release();
  return 0;
}
