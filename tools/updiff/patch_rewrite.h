#ifndef tools_updiff_patch_rewrite_h__
#define tools_updiff_patch_rewrite_h__

// Keeps the runs of an "UPDIFF10" patch and gives it new contents: after the
// bytes of either file change in place (an executable patch relabels them),
// the same control block still describes a patch between them.

#include <cstddef>
#include <vector>

// Writes the diff and extra blocks of `*patch` again from `old_data` and
// `new_data`, of the sizes its header names, under its control block. False
// (the patch unchanged) when the patch is malformed or its runs leave either
// file.
bool RewritePatchBlocks(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
                        size_t new_size, std::vector<unsigned char>* patch);

#endif  // tools_updiff_patch_rewrite_h__
