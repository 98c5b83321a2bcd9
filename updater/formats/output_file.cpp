/*
 * Examines the output with lstat, which sees a symbolic link itself, and the inputs with stat,
 * which follows links to the file really read.
 */
#include "output_file.h"

#include <sys/stat.h>

std::string OutputPathProblem(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out;
  if (lstat(output.c_str(), &out) != 0) return "";  // a new file
  if (!S_ISREG(out.st_mode)) return output + ": exists and is not a regular file; not replaced";
  for (const std::string& input : inputs) {
    struct stat in;
    // An input that cannot be examined is passed over.
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      return output + ": is also an input (" + input + "); not overwritten";
    }
  }
  return "";
}
