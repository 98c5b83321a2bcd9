#ifndef gfxImageSurface_h__
#define gfxImageSurface_h__

// gfxImageSurface: a wrapper of a new cairo image surface in memory.

#include "gfxASurface.h"

class gfxImageSurface : public gfxASurface {
 public:
  // Makes a cairo image surface of aSize in aFormat; its one reference is
  // floating until the first AddRef (see gfxASurface). Check IsValid().
  gfxImageSurface(const gfxIntSize& aSize, gfxImageFormat aFormat);

  gfxIntSize GetSize() const;
  gfxImageFormat Format() const;
  // Bytes from one row to the next, and the first row's pixels.
  PRInt32 Stride() const;
  unsigned char* Data();

 protected:
  ~gfxImageSurface() override = default;
};

#endif  // gfxImageSurface_h__
