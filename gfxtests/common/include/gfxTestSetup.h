#ifndef gfxTestSetup_h__
#define gfxTestSetup_h__

// What the graphics test programs share: the toolkit pool, the start of the
// runtime and the graphics platform, the drawing context, and the text-run
// parameters.

#include "gfxTextRunFactory.h"

class gfxContext;

// Releases the pool kept in sPool, if any, and makes a new one there.
void CocoaPoolInit();

// CocoaPoolInit, then starts the component runtime and the graphics
// platform and flushes standard error, then standard output. False when
// either start fails (the program then exits with -1, printing nothing).
bool StartGraphicsTest();

// A drawing context on a new 200 x 200 offscreen surface (image format 1),
// holding one reference for the caller; the caller's reference to the
// surface is dropped, the context keeps its own. Null when the surface or
// the context cannot be made.
gfxContext* MakeContext();

// The parameters every program passes: the context, four zero words, 60
// app units per device pixel.
gfxTextRunFactory::Parameters MakeRunParameters(gfxContext* aContext);

#endif  // gfxTestSetup_h__
