/*
 * Keeps a bitmap in a cairo image surface: the constructor has cairo create it and passes it to
 * the base class, and the accessors read size, format, stride and pixels back from cairo.
 */
#include "gfxImageSurface.h"

gfxImageSurface::gfxImageSurface(const gfxIntSize& aSize, gfxImageFormat aFormat)
    : gfxASurface(cairo_image_surface_create(cairo_format_t(aFormat), aSize.width,
                                             aSize.height),
                  kAdoptNew) {}

gfxIntSize gfxImageSurface::GetSize() const {
  if (!IsValid()) return gfxIntSize();
  return gfxIntSize(cairo_image_surface_get_width(WrappedSurface()),
                    cairo_image_surface_get_height(WrappedSurface()));
}

gfxASurface::gfxImageFormat gfxImageSurface::Format() const {
  return gfxImageFormat(cairo_image_surface_get_format(WrappedSurface()));
}

PRInt32 gfxImageSurface::Stride() const {
  return IsValid() ? cairo_image_surface_get_stride(WrappedSurface()) : 0;
}

// The pointer leads into cairo's own pixels, with rows Stride() bytes apart.
unsigned char* gfxImageSurface::Data() {
  return IsValid() ? cairo_image_surface_get_data(WrappedSurface()) : nullptr;
}
