#ifndef gfxTextRunFactory_h__
#define gfxTextRunFactory_h__

// gfxTextRunFactory: the flags and parameters of text-run making, and the
// inline reference count of the objects that make runs (font groups).

#include "gfxTypes.h"

class gfxContext;

class gfxTextRunFactory {
 public:
  // Text-run flags.
  enum {
    // The caller keeps the text alive as long as the run (runs copy their
    // text anyway; kept for callers that pass it).
    TEXT_IS_PERSISTENT = 0x0001,
    // Every character is below 0x80.
    TEXT_IS_ASCII = 0x0002,
    // The paragraph direction is right to left.
    TEXT_IS_RTL = 0x0004,
    // Extra spacing may be asked of a property provider.
    TEXT_ENABLE_SPACING = 0x0008,
    // No ligatures (HarfBuzz features liga, clig, dlig, rlig... off).
    TEXT_DISABLE_LIGATURES = 0x0010,
    // The text was passed as 8-bit characters (Latin-1) ...
    TEXT_IS_8BIT = 0x0080,
    // ... or as 16-bit UTF-16 units.
    TEXT_IS_16BIT = 0x0100,
    // The flags that change what shaping gives; the rest only describe
    // how the text was passed.
    TEXT_SHAPING_FLAGS = TEXT_IS_RTL | TEXT_DISABLE_LIGATURES
  };

  // What a run is made for: the context, four words that must be zero or
  // null here, and the number of app units per device pixel (advances are
  // given in app units).
  struct Parameters {
    gfxContext* mContext;
    void* mUserData;
    const void* mSkipChars;
    const PRUint32* mInitialBreaks;
    PRUint32 mInitialBreakCount;
    PRUint32 mAppUnitsPerDevUnit;
  };

  PRUint32 AddRef() { return ++mRefCnt; }
  PRUint32 Release() {
    PRUint32 count = --mRefCnt;
    if (count == 0) delete this;
    return count;
  }

  gfxTextRunFactory(const gfxTextRunFactory&) = delete;
  gfxTextRunFactory& operator=(const gfxTextRunFactory&) = delete;

 protected:
  gfxTextRunFactory() = default;
  virtual ~gfxTextRunFactory() = default;

 private:
  PRUint32 mRefCnt = 0;
};

#endif  // gfxTextRunFactory_h__
