#ifndef updater_formats_ups_plan_h__
#define updater_formats_ups_plan_h__

// The walk over a patch's control block that the in-memory appliers of
// ups.h share: it checks every triple as the serial applier does, finds how
// much output the patch makes before its first fault, and notes where the
// applier stands at every `piece`-th output byte, so that pieces can be
// made apart (on several threads) and each starts where the walk says.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ups.h"

// Where applying stands just before one output byte.
struct UPSCursor {
  size_t triple = 0;     // index of the triple being applied
  size_t in_triple = 0;  // output bytes of that triple already made
  size_t diff_pos = 0;
  size_t extra_pos = 0;
  size_t source_pos = 0;
  uint64_t out_pos = 0;
};

// The blocks of a patch in memory.
struct UPSBlocks {
  const unsigned char* control;
  size_t control_size;
  const unsigned char* diff;
  size_t diff_size;
  const unsigned char* extra;
  size_t extra_size;
  const unsigned char* source;
  size_t source_size;
};

struct UPSPlan {
  int status = 0;     // kStatusOk, or kStatusBadData at the first fault
  uint64_t made = 0;  // output bytes before the fault (all when none)
  std::vector<UPSCursor> starts;  // starts[k] stands before byte k * piece
};

// Fills `*plan` for pieces of `piece` bytes (at least 1). kStatusNoMemory
// when the cursors cannot be held, else kStatusOk (the patch's own status is
// plan->status).
int UPS_PlanPatch(const UPSBlocks& blocks, uint64_t piece, UPSPlan* plan);

// Makes the output bytes from `from` up to byte `end` (no further than the
// plan's `made`) into `out`.
void UPS_MakeOutput(const UPSBlocks& blocks, UPSCursor from, uint64_t end, unsigned char* out);

#endif  // updater_formats_ups_plan_h__
