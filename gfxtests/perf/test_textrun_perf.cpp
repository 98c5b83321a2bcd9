// test_textrun_perf: how long the graphics library takes to lay out the
// words of a large table, pass after pass, each with its family list's font
// group and without the word cache. Prints the elapsed wall-clock time;
// exits with -1 when the runtime, the platform or the drawing context
// cannot be set up, else 0.

#include <prinrval.h>
#include <stdio.h>

#include "TextRunPerf.h"
#include "gfxContext.h"
#include "gfxTestSetup.h"

int main() {
  if (!StartGraphicsTest()) return -1;
  gfxContext* context = MakeContext();
  if (!context) return -1;

  PRIntervalTime start = PR_IntervalNow();
  for (unsigned pass = 0; pass < iterations; ++pass) {
    for (unsigned i = 0; i < kTestListLength; ++i) RunTest(&testList[i], context);
  }
  printf("Elapsed time (ms): %d\n", int(PR_IntervalToMilliseconds(PR_IntervalNow() - start)));

  fflush(stderr);
  fflush(stdout);
  context->Release();
  ReleaseFontGroup();
  return 0;
}
