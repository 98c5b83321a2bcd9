/*
 * Collects the paths that an update treats as optional and finds, for a file of the tree, the one
 * that governs it. Entries reach the shared set through Add, either directly or line by line from
 * a list, so both ways pass the same manifest check. TestPathFor then looks up a path and its
 * parents in that set.
 */
#include "update_maker/optional_paths.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "manifest.h"
#include "status.h"

namespace {

// The stream library keeps the system's errno; EIO when it set none.
std::string ReasonOf(int error_number) { return strerror(error_number != 0 ? error_number : EIO); }

}  // namespace

int OptionalPaths::Add(const std::string& path, std::string* error) {
  // "opt/" is stored as "opt", the form TestPathFor gets when it cuts "opt/new.txt" at the slash.
  std::string entry = path;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  const std::string problem = ManifestPathProblem(entry);
  if (!problem.empty()) {
    if (error) *error = "optional path \"" + path + "\": " + problem;
    return kStatusSyntax;
  }
  mEntries.insert(entry);
  return kStatusOk;
}

int OptionalPaths::AddFromFile(const std::string& list_path, std::string* error) {
  errno = 0;
  std::ifstream in(list_path, std::ios::binary);
  if (!in) {
    if (error) *error = list_path + ": cannot read the list of optional paths: " + ReasonOf(errno);
    return kStatusRead;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const int status = Add(line, error);
    if (status != kStatusOk) return status;
  }
  // getline ends the loop at the end of the file and on a read error alike; bad() tells them
  // apart.
  if (in.bad()) {
    if (error) *error = list_path + ": cannot read the list of optional paths: " + ReasonOf(errno);
    return kStatusRead;
  }
  return kStatusOk;
}

std::string OptionalPaths::TestPathFor(const std::string& path) const {
  // Walk up from the file itself towards the root: the first entry met is
  // the closest one.
  std::string candidate = path;
  while (true) {
    if (mEntries.count(candidate) != 0) return candidate;
    const size_t slash = candidate.rfind('/');
    if (slash == std::string::npos) return std::string();
    candidate.resize(slash);
  }
}
