#ifndef gfxTypes_h__
#define gfxTypes_h__

// Base types of the graphics library: the portable runtime's integer types,
// 16-bit text units, floating-point geometry and colours.

// PRUnichar is char16_t so that u"..." literals are 16-bit text; NSPR is
// told not to declare its own.
#ifndef __PRUNICHAR__
#define __PRUNICHAR__
#endif
#include <prtypes.h>
typedef char16_t PRUnichar;

typedef double gfxFloat;

// Status values: 0 success, negative failure.
typedef PRInt32 gfxResult;
constexpr gfxResult GFX_OK = 0;
constexpr gfxResult GFX_ERROR_FAILURE = PRInt32(0x80004005u);
constexpr gfxResult GFX_ERROR_OUT_OF_MEMORY = PRInt32(0x8007000Eu);

struct gfxIntSize {
  PRInt32 width = 0;
  PRInt32 height = 0;
  gfxIntSize() = default;
  gfxIntSize(PRInt32 aWidth, PRInt32 aHeight) : width(aWidth), height(aHeight) {}
};

struct gfxPoint {
  gfxFloat x = 0.0;
  gfxFloat y = 0.0;
  gfxPoint() = default;
  gfxPoint(gfxFloat aX, gfxFloat aY) : x(aX), y(aY) {}
};

struct gfxRect {
  gfxFloat x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  gfxRect() = default;
  gfxRect(gfxFloat aX, gfxFloat aY, gfxFloat aWidth, gfxFloat aHeight)
      : x(aX), y(aY), width(aWidth), height(aHeight) {}
};

// Colour components from 0.0 to 1.0, not premultiplied.
struct gfxRGBA {
  gfxFloat r = 0.0, g = 0.0, b = 0.0, a = 1.0;
  gfxRGBA() = default;
  gfxRGBA(gfxFloat aR, gfxFloat aG, gfxFloat aB, gfxFloat aA = 1.0)
      : r(aR), g(aG), b(aB), a(aA) {}
};

#endif  // gfxTypes_h__
