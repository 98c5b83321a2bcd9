#include "tkAutoreleasePool.h"

#include <assert.h>

namespace {
tkAutoreleasePool* sCurrent = nullptr;
unsigned sLiveCount = 0;
}  // namespace

tkAutoreleasePool::tkAutoreleasePool() : mOuter(sCurrent) {
  sCurrent = this;
  ++sLiveCount;
}

tkAutoreleasePool::~tkAutoreleasePool() {
  // Pools end innermost first; the outer one becomes current again.
  assert(sCurrent == this);
  sCurrent = mOuter;
  --sLiveCount;
}

tkAutoreleasePool* tkAutoreleasePool::Current() { return sCurrent; }

unsigned tkAutoreleasePool::LiveCount() { return sLiveCount; }
