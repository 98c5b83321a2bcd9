#ifndef CRASH_DEMO_CRASH_WAYS_H_
#define CRASH_DEMO_CRASH_WAYS_H_

// The ways crash-demo can crash, each in a function of its own so that a
// debugger's backtrace names it.

// The function that runs the crash named way; null for an unknown name.
typedef void (*CrashFunction)();
CrashFunction FindCrashWay(const char* way);
// The names, separated by "|", for the usage line.
const char* CrashWayNames();

#endif  // CRASH_DEMO_CRASH_WAYS_H_
