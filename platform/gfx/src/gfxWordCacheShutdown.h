#ifndef gfxWordCacheShutdown_h__
#define gfxWordCacheShutdown_h__

// Frees the word cache at platform shutdown (runs keep their words).
void gfxWordCacheShutdown();

#endif  // gfxWordCacheShutdown_h__
