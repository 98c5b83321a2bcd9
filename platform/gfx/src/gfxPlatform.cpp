#include "gfxPlatform.h"

#include <cstdlib>
#include <new>

#include "gfxFontCache.h"
#include "gfxFontGroup.h"
#include "gfxImageSurface.h"
#include "gfxWordCacheShutdown.h"

namespace {

// The platform of this build: image surfaces in memory, fonts through
// fontconfig.
class gfxFontconfigPlatform : public gfxPlatform {};

gfxPlatform* sPlatform = nullptr;

}  // namespace

gfxResult gfxPlatform::Init() {
  if (sPlatform) return GFX_OK;
  gfxResult rv = gfxFontCache::Create(std::getenv("GFX_FONTCONFIG_FILE"));
  if (rv < 0) return rv;
  sPlatform = new (std::nothrow) gfxFontconfigPlatform();
  if (!sPlatform) {
    gfxFontCache::Destroy();
    return GFX_ERROR_OUT_OF_MEMORY;
  }
  // Programs need not shut the platform down: it goes at exit, so that
  // fontconfig's patterns (which leak checkers cannot follow) are freed.
  static bool sShutdownAtExit = std::atexit(Shutdown) == 0;
  (void)sShutdownAtExit;
  return GFX_OK;
}

gfxPlatform* gfxPlatform::GetPlatform() { return sPlatform; }

void gfxPlatform::Shutdown() {
  gfxWordCacheShutdown();
  delete sPlatform;
  sPlatform = nullptr;
  gfxFontCache::Destroy();
}

gfxASurface* gfxPlatform::NewOffscreenSurface(const gfxIntSize& aSize,
                                              gfxASurface::gfxImageFormat aFormat) {
  auto* surface = new (std::nothrow) gfxImageSurface(aSize, aFormat);
  if (!surface) return nullptr;
  // The caller's reference is the surface's first one.
  surface->AddRef();
  if (!surface->IsValid()) {
    surface->Release();
    return nullptr;
  }
  return surface;
}

gfxFontGroup* gfxPlatform::NewFontGroup(std::u16string_view aFamilies, const gfxFontStyle* aStyle,
                                        gfxUserFontSet*) {
  if (!aStyle) return nullptr;
  try {
    return new gfxFontGroup(aFamilies, *aStyle);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const char* gfxPlatform::GetFontConfigurationName() const {
  gfxFontCache* cache = gfxFontCache::Get();
  return cache ? cache->ConfigurationName().c_str() : "";
}
