#ifndef crash_demo_crash_ways_h__
#define crash_demo_crash_ways_h__

// The ways crash-demo can crash, each in a function of its own so that a
// debugger's backtrace names it.

// The function that runs the crash named way; null for an unknown name.
typedef void (*CrashFunction)();
CrashFunction FindCrashWay(const char* way);
// The names, separated by "|", for the usage line.
const char* CrashWayNames();

#endif  // crash_demo_crash_ways_h__
