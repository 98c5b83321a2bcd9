#include "link_target.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The components of `path` between its slashes, "." and empty ones left out.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    if (!component.empty() && component != ".") parts.push_back(std::move(component));
    start = end + 1;
  }
  return parts;
}

// Whether the components of `path`, taken from a directory `depth` levels
// below the root, ever climb above it.
bool ClimbsAboveRoot(const std::string& path, long depth) {
  for (const std::string& component : Components(path)) {
    depth += component == ".." ? -1 : 1;
    if (depth < 0) return true;
  }
  return false;
}

// `path` with its ".." components taken away by their text (ClimbsAboveRoot
// must be false for it).
std::string Normalized(const std::string& path) {
  std::vector<std::string> kept;
  for (const std::string& component : Components(path)) {
    if (component != "..") {
      kept.push_back(component);
    } else if (!kept.empty()) {
      kept.pop_back();
    }
  }
  std::string joined;
  for (const std::string& part : kept) joined += (joined.empty() ? "" : "/") + part;
  return joined.empty() ? "." : joined;
}

// Whether the kernel, resolving `path` beneath `root_fd` as far as it
// exists, is led out of the root.
bool ResolvesOutside(int root_fd, const std::string& path) {
  open_how how = {};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH;
  long fd;
  do {
    fd = syscall(SYS_openat2, root_fd, path.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
  if (fd >= 0) {
    close(static_cast<int>(fd));
    return false;
  }
  return errno == EXDEV;
}

}  // namespace

LinkTargetFault CheckLinkTarget(int root_fd, const char* link_path, const char* target) {
  const std::string text = target;
  if (text.empty()) return LinkTargetFault::kEmpty;
  if (text.find_first_of("\"\r\n") != std::string::npos) return LinkTargetFault::kUnwritable;
  if (text[0] == '/') return LinkTargetFault::kAbsolute;
  if (text.size() > kMaxLinkTargetLength) return LinkTargetFault::kTooLong;
  const std::string link = link_path;
  const size_t slash = link.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : link.substr(0, slash);
  long depth = 0;
  if (!dir.empty() && ClimbsAboveRoot(dir, 0)) return LinkTargetFault::kLeavesRoot;
  for (char c : dir) depth += c == '/';
  if (!dir.empty()) ++depth;
  const std::string joined = dir.empty() ? text : dir + "/" + text;
  // Both readings must stay inside: the kernel's (through what exists of
  // the path, links included) and the text's (a directory not made yet
  // hides what its ".." would reach).
  if (ClimbsAboveRoot(text, depth) || ResolvesOutside(root_fd, joined) ||
      ResolvesOutside(root_fd, Normalized(joined))) {
    return LinkTargetFault::kLeavesRoot;
  }
  return LinkTargetFault::kNone;
}

const char* LinkTargetFaultText(LinkTargetFault fault) {
  switch (fault) {
    case LinkTargetFault::kNone: return "a target inside the tree";
    case LinkTargetFault::kEmpty: return "the link has an empty target";
    case LinkTargetFault::kUnwritable:
      return "a double quote or line break in its target cannot be written in an update manifest";
    case LinkTargetFault::kAbsolute: return "its target is an absolute path";
    case LinkTargetFault::kLeavesRoot: return "its target leads out of the tree";
    case LinkTargetFault::kTooLong: return "its target is too long for the updater";
  }
  return "a bad target";
}
