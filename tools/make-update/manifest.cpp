#include "manifest.h"

namespace {

constexpr char kBackupSuffix[] = ".vnt-backup";

std::string Quoted(const std::string& field) { return "\"" + field + "\""; }

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string ManifestPathProblem(const std::string& path) {
  if (path.empty()) return "empty path";
  // Fields are cut at double quotes and lines at CR and LF, so none of them
  // can be part of a name; NUL ends the text.
  for (char c : path) {
    if (c == '"') return "a double quote cannot be written in an update manifest";
    if (c == '\r' || c == '\n') return "a line break cannot be written in an update manifest";
    if (c == '\0') return "a NUL byte cannot be written in an update manifest";
  }
  if (path[0] == '/') return "absolute paths are not allowed in an update";
  // A directory named like a backup is as bad as a file: the updater's
  // backup of the file beside it would take its place.
  bool backup_name = false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") {
      return "empty, \".\" and \"..\" path components are not allowed in an update";
    }
    backup_name = backup_name || EndsWith(component, kBackupSuffix);
    start = end + 1;
  }
  if (backup_name) {
    return "names ending in \".vnt-backup\" are reserved for the updater's backups";
  }
  if (path.size() > kMaxManifestPathLength) return "path too long for the updater";
  return std::string();
}

std::string ManifestLine(const ManifestAction& action) {
  switch (action.kind) {
    case ManifestKind::kAdd:
      return "add " + Quoted(action.path) + "\n";
    case ManifestKind::kAddIf:
      return "add-if " + Quoted(action.test_path) + " " + Quoted(action.path) + "\n";
    case ManifestKind::kPatch:
      return "patch " + Quoted(action.patch_item) + " " + Quoted(action.path) + "\n";
    case ManifestKind::kPatchIf:
      return "patch-if " + Quoted(action.test_path) + " " + Quoted(action.patch_item) + " " +
             Quoted(action.path) + "\n";
    case ManifestKind::kRemove:
      return "remove " + Quoted(action.path) + "\n";
    case ManifestKind::kLink:
      return "link " + Quoted(action.path) + " " + Quoted(action.link_target) + "\n";
  }
  return std::string();
}

std::string ManifestText(const std::vector<ManifestAction>& actions) {
  std::string text;
  for (const ManifestAction& action : actions) text += ManifestLine(action);
  return text;
}
