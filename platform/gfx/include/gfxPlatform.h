#ifndef gfxPlatform_h__
#define gfxPlatform_h__

// gfxPlatform: the process's graphics platform: fonts, offscreen surfaces
// and font groups.
//
// Fonts are pinned: unless told otherwise the platform reads only the
// library's own fontconfig configuration, which lists the fonts of the
// Debian packages the project installs (DejaVu, Lohit Devanagari, Lohit
// Malayalam), so other fonts on the machine never change a layout. The
// environment variable GFX_FONTCONFIG_FILE names another fontconfig file
// to use instead; the value "system" means the machine's own
// configuration.

#include <string_view>

#include "gfxASurface.h"
#include "gfxTypes.h"

class gfxFontGroup;
struct gfxFontStyle;
class gfxUserFontSet;  // downloadable fonts: not supported, pass null

class gfxPlatform {
 public:
  // Sets up the platform once (later calls give GFX_OK); negative when
  // fontconfig, FreeType or the fonts cannot be set up.
  static gfxResult Init();
  // The platform, or null before a successful Init.
  static gfxPlatform* GetPlatform();
  // Frees the platform, the font cache and the word cache; also done at
  // exit. Groups and runs that are still alive keep the faces they hold.
  static void Shutdown();

  // A new image surface with one reference for the caller, or null.
  virtual gfxASurface* NewOffscreenSurface(const gfxIntSize& aSize,
                                           gfxASurface::gfxImageFormat aFormat);
  // A new font group, not referenced (its count is 0), or null.
  virtual gfxFontGroup* NewFontGroup(std::u16string_view aFamilies,
                                     const gfxFontStyle* aStyle,
                                     gfxUserFontSet* aUserFontSet);

  // The fontconfig file in use ("" for the machine's own configuration,
  // "(built in)" for the library's pinned one).
  const char* GetFontConfigurationName() const;

  gfxPlatform(const gfxPlatform&) = delete;
  gfxPlatform& operator=(const gfxPlatform&) = delete;

 protected:
  gfxPlatform() = default;
  virtual ~gfxPlatform() = default;
};

#endif  // gfxPlatform_h__
