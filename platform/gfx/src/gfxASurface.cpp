#include "gfxASurface.h"

#include <new>

// The wrapper hangs on its cairo surface under this key; only the address
// matters.
[[maybe_unused]] static cairo_user_data_key_t sWrapperKey;

// Fault switches for the library's own tests: a build with
// GFX_SURFACE_FAULT_OWN_COUNT keeps a count apart from cairo's, one with
// GFX_SURFACE_FAULT_SECOND_WRAPPER never finds an existing wrapper. The
// shipped library defines neither.
#if defined(GFX_SURFACE_FAULT_OWN_COUNT)
#include <unordered_map>
static std::unordered_map<const gfxASurface*, PRUint32>& OwnCounts() {
  static std::unordered_map<const gfxASurface*, PRUint32> sCounts;
  return sCounts;
}
#endif

gfxASurface::gfxASurface(cairo_surface_t* aNewSurface, AdoptNew)
    : mSurface(aNewSurface), mFloating(true) {
  Attach();
}

gfxASurface::gfxASurface(cairo_surface_t* aExistingSurface)
    : mSurface(aExistingSurface), mFloating(false) {
  cairo_surface_reference(mSurface);
  Attach();
}

gfxASurface::~gfxASurface() {
#if defined(GFX_SURFACE_FAULT_OWN_COUNT)
  OwnCounts().erase(this);
#endif
}

void gfxASurface::Attach() {
  // cairo keeps neither user data nor a count on a surface it failed to
  // make; such a wrapper counts for itself (mErrorRefCnt).
  if (cairo_surface_status(mSurface) != CAIRO_STATUS_SUCCESS) return;
#if defined(GFX_SURFACE_FAULT_SECOND_WRAPPER)
  // Each wrapper under a key of its own, so that a second wrapper does not
  // replace (and delete) the first.
  const auto* key = reinterpret_cast<const cairo_user_data_key_t*>(this);
#else
  const cairo_user_data_key_t* key = &sWrapperKey;
#endif
  if (cairo_surface_set_user_data(mSurface, key, this, DestroyWrapper) !=
      CAIRO_STATUS_SUCCESS) {
    // No memory for the user-data slot: give the reference back and stay
    // an invalid wrapper that Wrap never finds.
    cairo_surface_destroy(mSurface);
    mSurface = nullptr;
  }
}

void gfxASurface::DestroyWrapper(void* aWrapper) {
  delete static_cast<gfxASurface*>(aWrapper);
}

bool gfxASurface::IsValid() const {
  return mSurface && cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS;
}

#if defined(GFX_SURFACE_FAULT_OWN_COUNT)

// The planted fault, kept consistent: the wrapper holds one cairo
// reference while its own count is above 0.
PRUint32 gfxASurface::AddRef() {
  PRUint32& count = OwnCounts()[this];
  if (count == 0 && !mFloating) cairo_surface_reference(mSurface);
  mFloating = false;
  return ++count;
}

PRUint32 gfxASurface::Release() {
  PRUint32 count = --OwnCounts()[this];
  if (count == 0) cairo_surface_destroy(mSurface);
  return count;
}

#else

PRUint32 gfxASurface::AddRef() {
  if (mFloating) {
    // The first holder takes over the reference made with the surface.
    mFloating = false;
    return IsValid() ? cairo_surface_get_reference_count(mSurface) : mErrorRefCnt;
  }
  if (!IsValid()) return ++mErrorRefCnt;
  cairo_surface_reference(mSurface);
  return cairo_surface_get_reference_count(mSurface);
}

PRUint32 gfxASurface::Release() {
  mFloating = false;
  if (!IsValid()) {
    PRUint32 count = --mErrorRefCnt;
    if (count == 0) delete this;
    return count;
  }
  PRUint32 count = cairo_surface_get_reference_count(mSurface) - 1;
  // At 0 this destroys the surface, whose user data deletes this wrapper:
  // nothing of it is touched afterwards.
  cairo_surface_destroy(mSurface);
  return count;
}

#endif

gfxASurface* gfxASurface::Wrap(cairo_surface_t* aSurface) {
  if (!aSurface || cairo_surface_status(aSurface) != CAIRO_STATUS_SUCCESS) return nullptr;
#if !defined(GFX_SURFACE_FAULT_SECOND_WRAPPER)
  if (auto* existing = static_cast<gfxASurface*>(
          cairo_surface_get_user_data(aSurface, &sWrapperKey))) {
    existing->AddRef();
    return existing;
  }
#endif
  // A wrapper of a surface made elsewhere holds a cairo reference of its
  // own: the one handed to the caller.
  auto* wrapper = new (std::nothrow) gfxASurface(aSurface);
  if (!wrapper) return nullptr;
  if (!wrapper->mSurface) {
    delete wrapper;
    return nullptr;
  }
#if defined(GFX_SURFACE_FAULT_OWN_COUNT)
  // The reference taken above is the one the count of 1 holds.
  OwnCounts()[wrapper] = 1;
#endif
  return wrapper;
}

bool gfxASurface::WriteToPNG(const char* aPath) {
  return IsValid() && aPath &&
         cairo_surface_write_to_png(mSurface, aPath) == CAIRO_STATUS_SUCCESS;
}
