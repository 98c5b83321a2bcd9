// test_surface_refcount: checks that a surface wrapper and its cairo
// surface share one reference count, that Wrap hands back the existing
// wrapper, and that the surface goes exactly with its last reference of
// either kind. Prints one failure count per scenario on standard error;
// the counts are the verdict, the exit status is always 0.

#include <cairo.h>
#include <stdio.h>

#include "gfxASurface.h"
#include "gfxImageSurface.h"

namespace {

// cairo tells user data apart by the key's address, so the key needs static storage but no
// contents.
cairo_user_data_key_t destruction_key;

// The count the wrapper had before the call.
int GetASurfaceRefCount(gfxASurface* aSurface) {
  // Release returns the count that is left, so the pair cancels out and yields the earlier count.
  // The caller must hold a reference, or this Release would be the last one.
  aSurface->AddRef();
  return int(aSurface->Release());
}

int CheckInt(int aGot, int aExpected) {
  if (aGot == aExpected) return 0;
  fprintf(stderr, "Expected %d got %d\n", aExpected, aGot);
  return 1;
}

int CheckPointer(void* aGot, void* aExpected) {
  if (aGot == aExpected) return 0;
  fprintf(stderr, "Expected %p got %p\n", aExpected, aGot);
  return 1;
}

void SurfaceDestroyNotifier(void* aData) { *static_cast<int*>(aData) = 1; }

// cairo runs the notifier when it destroys the surface, so aDestroyed must outlive the surface. It
// turns from 0 to 1 at that moment.
void WatchDestruction(cairo_surface_t* aSurface, int* aDestroyed) {
  cairo_surface_set_user_data(aSurface, &destruction_key, aDestroyed, SurfaceDestroyNotifier);
}

void DropReference(gfxASurface* aSurface) {
  if (aSurface) aSurface->Release();
}

// The wrapper comes first here and the cairo surface is taken from it. Each step changes one
// reference and then reads the count from both sides, which must agree.
int TestNewSurface() {
  int failures = 0;
  int destroyed = 0;

  gfxASurface* w1 = new gfxImageSurface(gfxIntSize(10, 10), gfxASurface::ImageFormatARGB32);
  w1->AddRef();
  // This hands out the pointer without a new reference: both counts are still expected to be 1
  // below.
  cairo_surface_t* cs = w1->WrappedSurface();
  WatchDestruction(cs, &destroyed);
  failures += CheckInt(GetASurfaceRefCount(w1), 1);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 1);
  failures += CheckInt(destroyed, 0);

  cairo_surface_reference(cs);
  failures += CheckInt(GetASurfaceRefCount(w1), 2);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 2);
  failures += CheckInt(destroyed, 0);

  // Count 2 to 1: the reference taken through cairo now keeps the surface and its wrapper alive.
  // After this, w1 serves only as an address to compare with.
  DropReference(w1);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 1);
  failures += CheckInt(destroyed, 0);

  // Wrap adds a reference for its caller, so the count returns to 2 and w2 needs its own release.
  gfxASurface* w2 = gfxASurface::Wrap(cs);
  failures += CheckPointer(w2, w1);
  failures += CheckInt(GetASurfaceRefCount(w2), 2);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 2);
  failures += CheckInt(destroyed, 0);

  cairo_surface_destroy(cs);
  failures += CheckInt(GetASurfaceRefCount(w2), 1);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 1);
  failures += CheckInt(destroyed, 0);

  // This is the last reference, so cs and w2 are both dangling afterwards and only the flag may be
  // read.
  DropReference(w2);
  failures += CheckInt(destroyed, 1);
  return failures;
}

// The cairo surface comes first here and gets its wrapper later, so the creator's cairo reference
// is in every count until the end.
int TestExistingSurface() {
  int failures = 0;
  int destroyed = 0;

  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  WatchDestruction(cs, &destroyed);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 1);
  failures += CheckInt(destroyed, 0);

  // The creator's reference stays and Wrap adds one for w1: 1 to 2.
  gfxASurface* w1 = gfxASurface::Wrap(cs);
  failures += CheckInt(GetASurfaceRefCount(w1), 2);

  cairo_surface_reference(cs);
  failures += CheckInt(GetASurfaceRefCount(w1), 3);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 3);
  failures += CheckInt(destroyed, 0);

  // Count 3 to 2: the references from creation and from cairo_surface_reference are left, and the
  // wrapper must survive on them for the next Wrap to find it.
  DropReference(w1);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 2);
  failures += CheckInt(destroyed, 0);

  gfxASurface* w2 = gfxASurface::Wrap(cs);
  failures += CheckPointer(w2, w1);
  failures += CheckInt(GetASurfaceRefCount(w2), 3);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 3);
  failures += CheckInt(destroyed, 0);

  cairo_surface_destroy(cs);
  failures += CheckInt(GetASurfaceRefCount(w2), 2);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 2);
  failures += CheckInt(destroyed, 0);

  DropReference(w2);
  failures += CheckInt(int(cairo_surface_get_reference_count(cs)), 1);
  failures += CheckInt(destroyed, 0);

  // The creator's reference goes last, so here the destruction is triggered from the cairo side
  // rather than by a wrapper's Release.
  cairo_surface_destroy(cs);
  failures += CheckInt(destroyed, 1);
  return failures;
}

}  // namespace

// Each scenario runs while the arguments are evaluated, so its "Expected" lines appear before its
// count.
int main() {
  fprintf(stderr, "TestNewSurface: %d failures\n", TestNewSurface());
  fprintf(stderr, "TestExistingSurface: %d failures\n", TestExistingSurface());
  return 0;
}
