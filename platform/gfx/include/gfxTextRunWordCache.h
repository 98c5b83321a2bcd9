#ifndef gfxTextRunWordCache_h__
#define gfxTextRunWordCache_h__

// gfxTextRunWordCache: makes text runs from cached words, so that a word
// shaped once is reused.
//
// A word is the text between spaces (each space is a word of its own). It
// is keyed by the font group's serial number (never its address: groups
// come and go), the flags that change shaping, and its text, so the 8-bit
// and 16-bit forms of one text share their words. The cache is bounded:
// beyond its limit the least recently used words are dropped. Words are
// counted: a run made here holds a reference to each of its words until
// RemoveTextRun or its deletion, so the cache never holds anything that a
// run deleted, nor a run at all.

#include "gfxTextRunFactory.h"
#include "gfxTypes.h"

class gfxFontGroup;
class gfxTextRun;

class gfxTextRunWordCache {
 public:
  // A new run owned by the caller; null for a null group or when no memory
  // can be had.
  static gfxTextRun* MakeTextRun(const PRUnichar* aText, PRUint32 aLength,
                                 gfxFontGroup* aGroup,
                                 const gfxTextRunFactory::Parameters* aParams,
                                 PRUint32 aFlags);
  static gfxTextRun* MakeTextRun(const PRUint8* aText, PRUint32 aLength,
                                 gfxFontGroup* aGroup,
                                 const gfxTextRunFactory::Parameters* aParams,
                                 PRUint32 aFlags);

  // Drops the run's references to its cached words; to be called before a
  // run from the cache is deleted. Harmless for other runs, twice, or null.
  static void RemoveTextRun(gfxTextRun* aRun);

  struct Statistics {
    PRUint64 mLookups;    // words asked for
    PRUint64 mHits;       // of them found in the cache
    PRUint64 mEvictions;  // words dropped for the bound
    PRUint32 mWords;      // words held now
  };
  static Statistics GetStatistics();
  static void ResetStatistics();

  // The most words kept (default 20000); lowering it drops words at once.
  static void SetMaxWords(PRUint32 aMaxWords);
  // Drops every word (runs keep theirs until they let go).
  static void Flush();
};

#endif  // gfxTextRunWordCache_h__
