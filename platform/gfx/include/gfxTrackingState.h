#ifndef gfxTrackingState_h__
#define gfxTrackingState_h__

// TEMPORARY LOCAL COPY of the expiration tracker's per-object word.
// Text runs carry the word that nsExpirationTracker reads and writes. Until
// the tracker's word has a header of its own (nsTrackingState.h), this file
// repeats its definition token for token; include nsExpirationTracker.h
// before the graphics headers in a file that uses both. Remove this copy
// once nsTrackingState.h exists.

#if __has_include("nsTrackingState.h")
#include "nsTrackingState.h"
#elif !defined(nsExpirationTracker_h__)
#include <prtypes.h>

// The per-object tracking word: bits 0-3 the generation (15: not
// tracked), bits 4-31 the index within that generation's array.
struct nsTrackingState {
  static constexpr PRUint32 kNotTracked = 15;
  static constexpr PRUint32 kGenerationMask = 0xF;
  static constexpr PRUint32 kIndexShift = 4;
  static constexpr PRUint32 kMaxIndex = (PRUint32(1) << 28) - 1;

  PRUint32 mWord = kNotTracked;

  PRUint32 Generation() const { return mWord & kGenerationMask; }
  PRUint32 Index() const { return mWord >> kIndexShift; }
  bool IsTracked() const { return Generation() != kNotTracked; }
  // Both fields in one store.
  void Set(PRUint32 aGeneration, PRUint32 aIndex) {
    mWord = (aIndex << kIndexShift) | aGeneration;
  }
  // The index bits are left as they were.
  void MarkUntracked() { mWord |= kGenerationMask; }
};
#endif

#endif  // gfxTrackingState_h__
