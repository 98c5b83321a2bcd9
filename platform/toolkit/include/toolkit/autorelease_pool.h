#ifndef toolkit_autorelease_pool_h__
#define toolkit_autorelease_pool_h__

// The windowing toolkit's autorelease pool.
//
// Programs written for a toolkit that frees objects late keep a pool alive
// around their work. On this platform every object is counted and freed
// when its last reference goes, so a pool defers nothing: it only marks a
// scope. Pools nest; the newest live pool is the current one, and pools are
// released in the reverse order of their creation.
class ToolkitAutoreleasePool {
 public:
  ToolkitAutoreleasePool();
  ~ToolkitAutoreleasePool();

  ToolkitAutoreleasePool(const ToolkitAutoreleasePool&) = delete;
  ToolkitAutoreleasePool& operator=(const ToolkitAutoreleasePool&) = delete;

  // The newest live pool, or null.
  static ToolkitAutoreleasePool* Current();
  // How many pools are alive.
  static unsigned LiveCount();

 private:
  ToolkitAutoreleasePool* mOuter;
};

#endif  // toolkit_autorelease_pool_h__
