// Reference counting between surface wrappers and their cairo surfaces:
// the two scenarios that callers rely on, run against the library and
// against builds with a planted fault, which the scenarios must catch.
//
// Built three times: plain (GFX_EXPECTED_FAULT undefined), and with the
// fault variants of the surface library (GFX_EXPECTED_FAULT 1: the wrapper
// keeps its own count; 2: Wrap makes a second wrapper).

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "gfxASurface.h"
#include "gfxImageSurface.h"

namespace {

cairo_user_data_key_t sDestructionKey;

void SetFlag(void* aFlag) { *static_cast<int*>(aFlag) = 1; }

// The count a wrapper has, read the way callers can: add one and drop it.
int WrapperCount(gfxASurface* aSurface) {
  aSurface->AddRef();
  return int(aSurface->Release());
}

// One step of a scenario: what it does, then what must hold after it (-1:
// not checked).
struct Scenario {
  gfxASurface* first = nullptr;    // the first wrapper obtained
  gfxASurface* current = nullptr;  // the wrapper held now
  cairo_surface_t* cairo = nullptr;
  int destroyed = 0;
};
struct Step {
  void (*action)(Scenario&);
  bool sameWrapper;
  int wrapperCount;
  int cairoCount;
  int destroyed;
};

void WatchDestruction(Scenario& aScenario) {
  cairo_surface_set_user_data(aScenario.cairo, &sDestructionKey, &aScenario.destroyed, SetFlag);
}

// Runs the steps and describes each check that does not hold.
std::vector<std::string> Run(std::initializer_list<Step> aSteps) {
  Scenario scenario;
  std::vector<std::string> mismatches;
  int number = 0;
  for (const Step& step : aSteps) {
    step.action(scenario);
    std::string where = "step " + std::to_string(++number) + ": ";
    auto check = [&](const char* aWhat, int aGot, int aExpected) {
      if (aExpected >= 0 && aGot != aExpected) {
        mismatches.push_back(where + aWhat + " " + std::to_string(aGot) + " instead of " +
                             std::to_string(aExpected));
      }
    };
    if (step.sameWrapper && scenario.current != scenario.first) {
      mismatches.push_back(where + "other wrapper");
    }
    if (step.wrapperCount >= 0) check("wrapper count", WrapperCount(scenario.current), step.wrapperCount);
    if (step.cairoCount >= 0) {
      check("cairo count", int(cairo_surface_get_reference_count(scenario.cairo)), step.cairoCount);
    }
    check("destroyed", scenario.destroyed, step.destroyed);
  }
  return mismatches;
}

void MakeImageSurface(Scenario& s) {
  s.first = s.current = new gfxImageSurface(gfxIntSize(10, 10), gfxASurface::ImageFormatARGB32);
  s.current->AddRef();
  s.cairo = s.current->WrappedSurface();
  WatchDestruction(s);
}
void MakeCairoSurface(Scenario& s) {
  s.cairo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  WatchDestruction(s);
}
void ReferenceCairo(Scenario& s) { cairo_surface_reference(s.cairo); }
void DestroyCairo(Scenario& s) { cairo_surface_destroy(s.cairo); }
void ReleaseWrapper(Scenario& s) { s.current->Release(); }
void WrapCairo(Scenario& s) {
  s.current = gfxASurface::Wrap(s.cairo);
  if (!s.first) s.first = s.current;
}
// A faulty library may have dropped the surface already.
void DestroyCairoUnlessGone(Scenario& s) {
  if (!s.destroyed) cairo_surface_destroy(s.cairo);
}

std::vector<std::string> NewSurfaceScenario() {
  return Run({{MakeImageSurface, false, 1, 1, 0},
              {ReferenceCairo, false, 2, 2, 0},
              {ReleaseWrapper, false, -1, 1, 0},
              {WrapCairo, true, 2, 2, 0},
              {DestroyCairo, false, 1, 1, 0},
              {ReleaseWrapper, false, -1, -1, 1}});
}

std::vector<std::string> ExistingSurfaceScenario() {
  return Run({{MakeCairoSurface, false, -1, 1, 0},
              {WrapCairo, false, 2, -1, -1},
              {ReferenceCairo, false, 3, 3, 0},
              {ReleaseWrapper, false, -1, 2, 0},
              {WrapCairo, true, 3, 3, 0},
              {DestroyCairo, false, 2, 2, 0},
              {ReleaseWrapper, false, -1, 1, 0},
              {DestroyCairoUnlessGone, false, -1, -1, 1}});
}

using Mismatches = std::vector<std::string>;

#if !defined(GFX_EXPECTED_FAULT)

TEST(SurfaceRefcount, NewSurfaceCountsWithCairo) { EXPECT_EQ(NewSurfaceScenario(), Mismatches()); }

TEST(SurfaceRefcount, ExistingSurfaceCountsWithCairo) {
  EXPECT_EQ(ExistingSurfaceScenario(), Mismatches());
}

TEST(SurfaceRefcount, ReleaseGivesTheNewCount) {
  gfxASurface* surface = new gfxImageSurface(gfxIntSize(4, 4), gfxASurface::ImageFormatRGB24);
  EXPECT_EQ(surface->AddRef(), 1u);  // takes over the floating reference
  EXPECT_EQ(surface->AddRef(), 2u);
  EXPECT_EQ(surface->Release(), 1u);
  EXPECT_EQ(surface->Release(), 0u);
}

TEST(SurfaceRefcount, FloatingReferenceDroppedByRelease) {
  int destroyed = 0;
  gfxASurface* surface = new gfxImageSurface(gfxIntSize(4, 4), gfxASurface::ImageFormatA8);
  cairo_surface_set_user_data(surface->WrappedSurface(), &sDestructionKey, &destroyed, SetFlag);
  EXPECT_EQ(surface->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(SurfaceRefcount, WrapOfNullOrErrorSurfaceGivesNull) {
  EXPECT_EQ(gfxASurface::Wrap(nullptr), nullptr);
  cairo_surface_t* bad = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1);
  ASSERT_NE(cairo_surface_status(bad), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(gfxASurface::Wrap(bad), nullptr);
  cairo_surface_destroy(bad);
}

TEST(SurfaceRefcount, FailedSurfaceCountsForItself) {
  gfxImageSurface* surface =
      new gfxImageSurface(gfxIntSize(-5, 3), gfxASurface::ImageFormatARGB32);
  EXPECT_FALSE(surface->IsValid());
  EXPECT_EQ(surface->AddRef(), 1u);
  EXPECT_EQ(surface->AddRef(), 2u);
  EXPECT_EQ(surface->Data(), nullptr);
  EXPECT_EQ(surface->Release(), 1u);
  EXPECT_EQ(surface->Release(), 0u);  // deleted here; ASan reports a double free or leak
}

TEST(SurfaceRefcount, ImageSurfaceDescribesItsPixels) {
  gfxImageSurface* surface = new gfxImageSurface(gfxIntSize(7, 3), gfxASurface::ImageFormatARGB32);
  surface->AddRef();
  EXPECT_EQ(surface->GetSize().width, 7);
  EXPECT_EQ(surface->GetSize().height, 3);
  EXPECT_EQ(surface->Format(), gfxASurface::ImageFormatARGB32);
  EXPECT_GE(surface->Stride(), 7 * 4);
  EXPECT_NE(surface->Data(), nullptr);
  surface->Release();
}

#elif GFX_EXPECTED_FAULT == 1

// A wrapper with a count of its own misses the reference taken on the
// cairo surface in step 2 of the new-surface scenario.
TEST(SurfaceRefcountFault, OwnCountIsCaught) {
  Mismatches mismatches = NewSurfaceScenario();
  ASSERT_FALSE(mismatches.empty());
  EXPECT_EQ(mismatches.front(), "step 2: wrapper count 1 instead of 2");
  EXPECT_FALSE(ExistingSurfaceScenario().empty());
}

#elif GFX_EXPECTED_FAULT == 2

// A second wrapper for an already wrapped surface fails the same-wrapper
// checks of both scenarios.
TEST(SurfaceRefcountFault, SecondWrapperIsCaught) {
  Mismatches fresh = NewSurfaceScenario();
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(fresh.front(), "step 4: other wrapper");
  Mismatches existing = ExistingSurfaceScenario();
  ASSERT_FALSE(existing.empty());
  EXPECT_EQ(existing.front(), "step 5: other wrapper");
}

#endif

}  // namespace
