/*
 * Ties a cairo drawing context to a gfxASurface and holds a reference to that surface for its own
 * lifetime. With a null surface no cairo context is made, and the drawing calls do nothing.
 */
#include "gfxContext.h"

gfxContext::gfxContext(gfxASurface* aSurface) : mSurface(aSurface), mCairo(nullptr) {
  if (!mSurface) return;
  mSurface->AddRef();
  // cairo_create answers a failure with a context in an error state, not with null, so IsValid has
  // to ask for the status.
  mCairo = cairo_create(mSurface->WrappedSurface());
}

gfxContext::~gfxContext() {
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) mSurface->Release();
}

PRUint32 gfxContext::Release() {
  PRUint32 count = --mRefCnt;
  if (count == 0) delete this;
  return count;
}

bool gfxContext::IsValid() const {
  return mCairo && cairo_status(mCairo) == CAIRO_STATUS_SUCCESS;
}

void gfxContext::Save() {
  if (mCairo) cairo_save(mCairo);
}

void gfxContext::Restore() {
  if (mCairo) cairo_restore(mCairo);
}

void gfxContext::Translate(const gfxPoint& aOffset) {
  if (mCairo) cairo_translate(mCairo, aOffset.x, aOffset.y);
}

void gfxContext::SetColor(const gfxRGBA& aColor) {
  if (mCairo) cairo_set_source_rgba(mCairo, aColor.r, aColor.g, aColor.b, aColor.a);
}

void gfxContext::Paint() {
  if (mCairo) cairo_paint(mCairo);
}
