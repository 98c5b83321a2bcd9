#ifndef tools_updiff_patch_run_h__
#define tools_updiff_patch_run_h__

#include <cstdint>
#include <span>
#include <vector>

// One control triple of a patch and where its bytes come from: `forward`
// bytes of new minus old from new_data[diff_new] and old_data[diff_old],
// then `extra_count` literal bytes of new from new_data[extra_start], then a
// move of the old position by `seek`. 32 bits hold every position and seek,
// as both files stay under 2 GiB (kPatchMaxFileSize), and keep the lists of
// runs small.
struct PatchRun {
  int32_t diff_new;
  int32_t diff_old;
  int32_t forward;
  int32_t extra_start;
  int32_t extra_count;
  int32_t seek;
};

// The runs of a whole patch, in order: `pieces` are spans of the vectors in
// `stores`, which hold the runs where the walks that found them put them.
struct WalkedRuns {
  std::vector<std::vector<PatchRun>> stores;
  std::vector<std::span<const PatchRun>> pieces;
};

#endif  // tools_updiff_patch_run_h__
