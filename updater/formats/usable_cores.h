#ifndef updater_formats_usable_cores_h__
#define updater_formats_usable_cores_h__

// How many threads work that spreads over cores should use.

#include <sched.h>

#include <algorithm>

// The cores this process may run on (its CPU affinity), from 1 to `most`;
// 1 when the affinity cannot be read.
inline int UsableCores(int most) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, std::max(most, 1));
}

#endif  // updater_formats_usable_cores_h__
