#ifndef gfxContext_h__
#define gfxContext_h__

// gfxContext: a drawing context over a cairo context on a surface.
// It carries an inline reference count (starting at 0); the last Release
// deletes it. It keeps its own reference to its surface.

#include <cairo.h>

#include "gfxASurface.h"
#include "gfxTypes.h"

class gfxContext {
 public:
  explicit gfxContext(gfxASurface* aSurface);

  PRUint32 AddRef() { return ++mRefCnt; }
  PRUint32 Release();

  cairo_t* GetCairo() const { return mCairo; }
  gfxASurface* OriginalSurface() const { return mSurface; }
  // False when cairo could not make the context.
  bool IsValid() const;

  void Save();
  void Restore();
  void Translate(const gfxPoint& aOffset);
  void SetColor(const gfxRGBA& aColor);
  // Fills the whole clip area with the current colour.
  void Paint();

  gfxContext(const gfxContext&) = delete;
  gfxContext& operator=(const gfxContext&) = delete;

 private:
  ~gfxContext();

  PRUint32 mRefCnt = 0;
  gfxASurface* mSurface;
  cairo_t* mCairo;
};

#endif  // gfxContext_h__
