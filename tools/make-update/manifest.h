#ifndef make_update_manifest_h__
#define make_update_manifest_h__

// The lines of an update manifest, written the way the updater reads them:
// the keyword, one blank, then each field in double quotes, fields separated
// by one blank, one action per line ending in LF.

#include <string>
#include <vector>

enum class ManifestKind { kAdd, kAddIf, kPatch, kPatchIf, kRemove, kLink };

// One action. Copyable value.
struct ManifestAction {
  ManifestKind kind = ManifestKind::kAdd;
  std::string path;        // installed file, relative to the installation root
  std::string test_path;   // add-if / patch-if: the file whose existence enables it
  std::string patch_item;  // patch / patch-if: archive item holding the patch
  std::string link_target;  // link: the target of the symbolic link made at `path`
};

// Longest path whose backup name ("PATH.vnt-backup") still fits the updater's
// 1024-byte path buffers without being cut.
inline constexpr size_t kMaxManifestPathLength = 1012;

// Why `path` cannot be written into a manifest (a quote, CR, LF or NUL, an
// absolute path, an empty, "." or ".." component, a name the updater uses for
// its own backups, or a path too long for its buffers); empty when it can.
std::string ManifestPathProblem(const std::string& path);

// The action's line, LF included. Every path in it must be free of problems.
std::string ManifestLine(const ManifestAction& action);

// All lines, in the order given.
std::string ManifestText(const std::vector<ManifestAction>& actions);

#endif  // make_update_manifest_h__
