#ifndef UPDATER_FORMATS_USABLE_CORES_H
#define UPDATER_FORMATS_USABLE_CORES_H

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

#endif  // UPDATER_FORMATS_USABLE_CORES_H
