#ifndef orvex_nsMutex_h__
#define orvex_nsMutex_h__

// The runtime's name for the annotated mutex, which it shares with the
// updater (platform/thread_annotations).
#include "thread_annotations/mutex.h"

#endif  // orvex_nsMutex_h__
