#ifndef updater_formats_output_file_h__
#define updater_formats_output_file_h__

// The check every tool that makes update files applies to its output before
// it writes it (under a temporary name that is then renamed over it).

#include <string>
#include <vector>

// "" when `output` may be written; otherwise a one-line reason that names
// it. Refused: an existing output that is not a regular file (a device, a
// FIFO, a directory, a symbolic link), which the rename would replace, and
// an output that is the same file (device and inode) as one of `inputs`,
// which it would overwrite while it is read.
std::string OutputPathProblem(const std::string& output, const std::vector<std::string>& inputs);

#endif  // updater_formats_output_file_h__
