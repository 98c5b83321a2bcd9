#include "toolkit/autorelease_pool.h"

#include <assert.h>

namespace {
ToolkitAutoreleasePool* sCurrent = nullptr;
unsigned sLiveCount = 0;
}  // namespace

ToolkitAutoreleasePool::ToolkitAutoreleasePool() : mOuter(sCurrent) {
  sCurrent = this;
  ++sLiveCount;
}

ToolkitAutoreleasePool::~ToolkitAutoreleasePool() {
  // Pools end innermost first; the outer one becomes current again.
  assert(sCurrent == this);
  sCurrent = mOuter;
  --sLiveCount;
}

ToolkitAutoreleasePool* ToolkitAutoreleasePool::Current() { return sCurrent; }

unsigned ToolkitAutoreleasePool::LiveCount() { return sLiveCount; }
