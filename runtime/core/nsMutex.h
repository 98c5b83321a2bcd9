#ifndef orvex_nsMutex_h__
#define orvex_nsMutex_h__

// The runtime's mutex and scoped lock are the annotated ones shared with
// the programs outside it (sync/annotated_mutex.h).
#include "annotated_mutex.h"

#endif  // orvex_nsMutex_h__
