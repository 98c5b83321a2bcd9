#ifndef nsTrackingState_h__
#define nsTrackingState_h__

// What an object tracked by nsExpirationTracker carries: its generation
// and its place in that generation, so that the tracker finds it in
// constant time. A header of its own, with nothing but NSPR's integer
// types, so that a class can hold one without the tracker or the runtime.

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

#endif  // nsTrackingState_h__
