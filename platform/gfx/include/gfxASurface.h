#ifndef gfxASurface_h__
#define gfxASurface_h__

// gfxASurface: the library's wrapper of a cairo surface.
//
// A wrapper has no count of its own: its reference count is the cairo
// surface's count. AddRef is cairo_surface_reference, Release is
// cairo_surface_destroy, and the wrapper is deleted by cairo itself (it is
// attached to the surface as user data) when the last reference of either
// kind goes. Because the wrapper is reachable from the cairo surface, Wrap
// hands back the existing wrapper instead of making a second one.
//
// A wrapper made together with a new cairo surface (a gfxImageSurface, an
// offscreen surface of the platform) starts with that surface's single
// reference "floating": the first AddRef takes it over instead of adding
// one, so that `new gfxImageSurface(...)` held in one counted pointer has a
// count of 1. Releasing a floating wrapper drops that reference.

#include <cairo.h>

#include "gfxTypes.h"

class gfxASurface {
 public:
  // The values are cairo's own cairo_format_t values.
  enum gfxImageFormat {
    ImageFormatARGB32 = 0,  // 32-bit, premultiplied alpha
    ImageFormatRGB24 = 1,   // 32-bit, the high byte unused
    ImageFormatA8 = 2,
    ImageFormatA1 = 3
  };

  // Adds a reference; gives the new count.
  PRUint32 AddRef();
  // Drops a reference; gives the new count. At 0 the cairo surface and
  // this wrapper are gone.
  PRUint32 Release();

  // The wrapper of aSurface with a reference added for the caller: the
  // existing one when aSurface has a wrapper, else a new one that takes a
  // cairo reference of its own. Null for a null surface or when no memory
  // can be had.
  static gfxASurface* Wrap(cairo_surface_t* aSurface);

  // The cairo surface inside (no reference added).
  cairo_surface_t* WrappedSurface() const { return mSurface; }

  // False when cairo could not make the surface (its status is an error).
  bool IsValid() const;

  // Writes the surface as a PNG file; false on failure.
  bool WriteToPNG(const char* aPath);

  // Copying would give two wrappers of one surface.
  gfxASurface(const gfxASurface&) = delete;
  gfxASurface& operator=(const gfxASurface&) = delete;

 protected:
  // Takes over the (only) reference of a surface that was just made; that
  // reference starts floating.
  enum AdoptNew { kAdoptNew };
  gfxASurface(cairo_surface_t* aNewSurface, AdoptNew);
  // Wraps an existing surface, adding a cairo reference for the caller.
  explicit gfxASurface(cairo_surface_t* aExistingSurface);
  // Deleted only by cairo's user-data destroy function.
  virtual ~gfxASurface();

 private:
  void Attach();
  static void DestroyWrapper(void* aWrapper);

  cairo_surface_t* mSurface;  // null when the wrapper could not be attached
  bool mFloating;
  // Only for a wrapper whose surface cairo failed to make (cairo counts
  // nothing for those): its own count.
  PRUint32 mErrorRefCnt = 1;
};

#endif  // gfxASurface_h__
