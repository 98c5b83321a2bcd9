#ifndef pldhash_baseline_prelude_h__
#define pldhash_baseline_prelude_h__

// Included before a baseline revision's table sources are read into the
// namespace pldhash_baseline: every header those sources include from
// outside the table is read here first, at global scope, so that its
// include guard keeps it out of the namespace.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <type_traits>
#include <utility>

#include <prtypes.h>

#include "nsString.h"

#endif  // pldhash_baseline_prelude_h__
