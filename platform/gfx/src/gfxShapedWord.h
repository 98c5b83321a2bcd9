#ifndef gfxShapedWord_h__
#define gfxShapedWord_h__

// gfxShapedWord: the glyphs of one cached word, in device pixels with
// character positions from the word's start. Counted: the word cache holds
// one reference while the word is cached, every run made from it one more.

#include <vector>

#include "gfxGlyphSink.h"
#include "gfxTextRun.h"

class gfxShapedWord {
 public:
  gfxShapedWord() = default;
  gfxShapedWord(const gfxShapedWord&) = delete;
  gfxShapedWord& operator=(const gfxShapedWord&) = delete;

  void AddRef() { ++mRefCnt; }
  void Release() {
    if (--mRefCnt == 0) delete this;
  }

  gfxGlyphSink Sink() { return gfxGlyphSink{&mGlyphs, &mRuns, 1.0, 0}; }
  const std::vector<gfxTextRun::Glyph>& Glyphs() const { return mGlyphs; }
  const std::vector<gfxTextRun::GlyphRun>& Runs() const { return mRuns; }

 private:
  ~gfxShapedWord() { gfxReleaseGlyphRuns(mRuns); }

  PRUint32 mRefCnt = 0;
  std::vector<gfxTextRun::Glyph> mGlyphs;
  std::vector<gfxTextRun::GlyphRun> mRuns;
};

#endif  // gfxShapedWord_h__
