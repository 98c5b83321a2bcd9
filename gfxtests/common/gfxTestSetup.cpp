/*
 * Starts the toolkit pool, the runtime and the graphics platform in that order, stopping at the
 * first failure, and builds the context and parameters that drawing needs.
 */
#include "gfxTestSetup.h"

#include <stdio.h>

#include "gfxContext.h"
#include "gfxPlatform.h"
#include "nsOrvex.h"
#include "toolkit/autorelease_pool.h"

namespace {
ToolkitAutoreleasePool* sPool = nullptr;
}

void CocoaPoolInit() {
  // The old pool goes before its successor is created; on the first call this deletes null, which
  // does nothing.
  delete sPool;
  sPool = new ToolkitAutoreleasePool();
}

bool StartGraphicsTest() {
  CocoaPoolInit();
  if (NS_FAILED(NS_InitORVEX2_P(nullptr, nullptr, nullptr))) return false;
  if (gfxPlatform::Init() < 0) return false;
  fflush(stderr);
  fflush(stdout);
  return true;
}

gfxContext* MakeContext() {
  gfxASurface* surface = gfxPlatform::GetPlatform()->NewOffscreenSurface(
      gfxIntSize(200, 200), gfxASurface::gfxImageFormat(1));
  if (!surface) return nullptr;
  gfxContext* context = new gfxContext(surface);
  context->AddRef();
  surface->Release();
  if (!context->IsValid()) {
    context->Release();
    return nullptr;
  }
  return context;
}

gfxTextRunFactory::Parameters MakeRunParameters(gfxContext* aContext) {
  return gfxTextRunFactory::Parameters{aContext, nullptr, nullptr, nullptr, 0, 60};
}
