/*
 * Makes an update archive from a new tree and, if given, an old one. UpdatePlanner scans both
 * trees into maps keyed by relative path, rejects what an update cannot express, and then turns
 * the differences into a list of planned actions. Patches are written to a work directory while
 * planning, and the same list later yields both the manifest text and the archive items. Patch
 * items are named only after planning is complete, because their names must avoid those of the
 * added files. When a key is given, the archive is first written unsigned into the work directory
 * and signed from there into its final place.
 */
#include "update_maker/update_maker.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <set>

#include "change_choice.h"
#include "file_bytes.h"
#include "manifest.h"
#include "output_file.h"
#include "patch_maker.h"
#include "signed_archive.h"
#include "signing/signature_record.h"
#include "status.h"
#include "tree_scan.h"
#include "upk_writer.h"
#include "work_dir.h"

namespace {

constexpr char kManifestItem[] = "update.manifest";
// Permission bits of the directories that the updater creates for new files.
constexpr mode_t kUpdaterDirectoryMode = 0755;

using EntryMap = std::map<std::string, TreeEntry>;

int Fail(std::string* error, const std::string& text, int status) {
  if (error) *error = text;
  return status;
}

// A planned action, before patch items get their names.
struct PlannedAction {
  ManifestAction action;
  std::string source_path;  // file that becomes the item ("add") or patch file ("patch")
  mode_t mode = 0644;  // of the item; patches keep this default
  uint64_t size = 0;   // bytes of the source file
};

// Meant for a single Run: the maps, the planned actions and the summary counts only grow. The
// request and the progress sink are held by reference and must outlive the planner.
class UpdatePlanner {
 public:
  UpdatePlanner(const UpdateRequest& request, UpdateSummary* summary, std::string* error,
                const UpdateProgressSink& progress)
      : mRequest(request), mSummary(summary), mError(error), mProgress(progress) {}
  UpdatePlanner(const UpdatePlanner&) = delete;
  UpdatePlanner& operator=(const UpdatePlanner&) = delete;

  // Each step runs only if the ones before it succeeded, and the first failure is returned. The
  // key and the path checks come before any file contents are compared, so these mistakes show up
  // early. The work directory has to exist before PlanNewFiles, which stores patches in it.
  // Without an old tree mOld stays empty, so regular files are all added and nothing is removed.
  int Run() {
    int status = kStatusOk;
    if (!mRequest.sign_key_file.empty()) status = ReadUpdateSigningKey(mRequest.sign_key_file, &mKey, mError);
    if (status == kStatusOk) status = Scan(mRequest.new_tree, &mNew);
    if (status == kStatusOk) status = CheckManifestItemIsFree();
    if (status == kStatusOk && !mRequest.old_tree.empty()) status = Scan(mRequest.old_tree, &mOld);
    if (status == kStatusOk) status = CheckTypeChanges();
    if (status == kStatusOk) status = CheckArchiveReplacesNoInput(mNew, mRequest.new_tree);
    if (status == kStatusOk) status = CheckArchiveReplacesNoInput(mOld, mRequest.old_tree);
    if (status == kStatusOk) status = mWork.Create(mError);
    if (status == kStatusOk) status = PlanNewFiles();
    if (status == kStatusOk) PlanRemovals();
    if (status != kStatusOk) return status;
    // Directories plan no action, so trees that differ only in their directories end here too. A
    // change of permission bits alone does not, since it is planned as an add.
    if (mPlanned.empty()) {
      return Fail(mError, "nothing to update: the trees hold the same files", kStatusBadData);
    }
    NoteWarnings();
    NamePatchItems();
    return WriteArchive();
  }

 private:
  int Scan(const std::string& root, EntryMap* map) {
    std::vector<TreeEntry> entries;
    const int status = ScanTree(root, &entries, mError);
    if (status != kStatusOk) return status;
    for (const TreeEntry& entry : entries) {
      const std::string full = root + "/" + entry.path;
      // Directories get no manifest line, so their names are not checked by themselves; an
      // unusable one is still caught through the path of a file inside it. Files of the old tree
      // are checked as well, because remove lines name them.
      if (!entry.is_directory) {
        const std::string problem = ManifestPathProblem(entry.path);
        if (!problem.empty()) return Fail(mError, full + ": " + problem, kStatusSyntax);
        if (entry.size > kPatchMaxFileSize) {
          return Fail(mError, full + ": file is 2 GiB or larger; updates carry only smaller files",
                      kStatusBadData);
        }
      }
      (*map)[entry.path] = entry;
    }
    return kStatusOk;
  }

  // The archive names its manifest item "update.manifest", so no file at the
  // top of the new tree can have that name.
  // So does a signed archive its signature item.
  int CheckManifestItemIsFree() {
    // Map keys are whole relative paths, so only a file at the top matches; sub/update.manifest is
    // a different key. A directory of this name does no harm, because directories do not become
    // archive items.
    const auto found = mNew.find(kManifestItem);
    if (found != mNew.end() && !found->second.is_directory) {
      return Fail(mError,
                  mRequest.new_tree + "/" + kManifestItem +
                      ": this name is taken by the update's own manifest item",
                  kStatusSyntax);
    }
    const auto signature = mNew.find(kSignatureItemName);
    // The signature name is reserved only when a key is given; an unsigned update may carry a file
    // with that name.
    if (mRequest.sign_key_file.empty() || signature == mNew.end() || signature->second.is_directory) {
      return kStatusOk;
    }
    return Fail(mError,
                mRequest.new_tree + "/" + kSignatureItemName +
                    ": this name is taken by the signed update's signature item",
                kStatusSyntax);
  }

  // The updater neither removes directories nor replaces one by a file, and
  // a file would stand in the way of a directory until the removals at the
  // end: such changes cannot be expressed.
  int CheckTypeChanges() {
    for (const auto& [path, entry] : mNew) {
      // It is enough to compare paths found in both trees. If a was a file and the new tree has
      // a/b, then the new tree also lists a as a directory, and the mismatch shows there. A file
      // and a link are both non-directories, so a change between those two passes.
      const auto old = mOld.find(path);
      if (old != mOld.end() && old->second.is_directory != entry.is_directory) {
        return Fail(mError,
                    mRequest.new_tree + "/" + path + ": a " +
                        (entry.is_directory ? "file becomes a directory" : "directory becomes a file") +
                        "; an update cannot change the kind of a path",
                    kStatusSyntax);
      }
    }
    return kStatusOk;
  }

  // The archive is renamed into place at the end, so an archive path that
  // names a file of a tree would replace that file: the tree would lose it.
  // (A hard link elsewhere to a tree file is only a name of its own, which
  // the rename replaces without touching the tree.)
  // Nor is anything but a regular file at that path ever replaced.
  int CheckArchiveReplacesNoInput(const EntryMap& map, const std::string& root) const {
    const std::string problem = OutputPathProblem(mRequest.archive, {});
    if (!problem.empty()) return Fail(mError, problem, kStatusWrite);
    struct stat archive;
    // Usually nothing is at this path yet, and then no tree file can be lost. lstat is used
    // because a rename replaces a link itself, not the file it points to.
    if (lstat(mRequest.archive.c_str(), &archive) != 0) return kStatusOk;
    for (const auto& [path, entry] : map) {
      // Device and inode find the same file under whatever spelling of the path;
      // SameDirectoryEntry then tells the very name that would be replaced from another hard link
      // to it.
      if (entry.is_directory || entry.device != archive.st_dev || entry.inode != archive.st_ino) {
        continue;
      }
      const std::string full = root + "/" + path;
      if (SameDirectoryEntry(full, mRequest.archive)) {
        return Fail(mError, full + ": the archive would replace this file of the tree it is made from",
                    kStatusWrite);
      }
    }
    return kStatusOk;
  }

  // Whether two paths of the same file are one name in one directory.
  static bool SameDirectoryEntry(const std::string& a, const std::string& b) {
    // Splits into directory and name: out/u.upk gives out and u.upk, u.upk gives "." and u.upk,
    // and /u.upk gives "/" and u.upk.
    auto split = [](const std::string& path) {
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return std::make_pair(std::string("."), path);
      return std::make_pair(slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1));
    };
    const auto [dir_a, name_a] = split(a);
    const auto [dir_b, name_b] = split(b);
    if (name_a != name_b) return false;
    struct stat st_a, st_b;
    // Directories are compared by identity and not by text, so tree/a and tree/../tree/a count as
    // one entry, as does a directory reached through a symbolic link.
    return stat(dir_a.c_str(), &st_a) == 0 && stat(dir_b.c_str(), &st_b) == 0 &&
           st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
  }

  int PlanNewFiles() {
    // The totals need a pass of their own, so that the first report already has them. Links count
    // as files of 0 bytes.
    UpdateProgress progress;
    progress.step = "comparing";
    for (const auto& [path, entry] : mNew) {
      if (entry.is_directory) continue;
      progress.files_total++;
      progress.bytes_total += entry.size;
    }
    for (const auto& [path, entry] : mNew) {
      if (entry.is_directory) continue;
      // Reported before the file is handled, with the counters still excluding it: the first of
      // two files shows as 0 of 2, the second as 1 of 2.
      if (mProgress) {
        progress.current = path;
        mProgress(progress);
      }
      progress.files_done++;
      progress.bytes_done += entry.size;
      const std::string new_path = mRequest.new_tree + "/" + path;
      const auto old = mOld.find(path);
      if (entry.is_link) {
        // Links are compared by their target text alone; permission bits play no part.
        const bool same_link = old != mOld.end() && old->second.is_link &&
                               old->second.link_target == entry.link_target;
        if (same_link) {
          mSummary->unchanged++;
        } else {
          PlanLink(path, entry);
        }
        continue;
      }
      // Without an old regular file there is nothing to patch against, so the file is carried
      // whole. An old directory cannot turn up here, since CheckTypeChanges has refused that case.
      if (old == mOld.end() || old->second.is_link) {
        PlanAdd(path, entry);
        continue;
      }
      // Both versions are held in memory in full, for one path at a time.
      std::vector<unsigned char> old_bytes;
      std::vector<unsigned char> new_bytes;
      int status = ReadFileBytes(mRequest.old_tree + "/" + path, &old_bytes, nullptr, mError);
      if (status == kStatusOk) status = ReadFileBytes(new_path, &new_bytes, nullptr, mError);
      if (status != kStatusOk) return status;
      const bool same_mode = old->second.mode == entry.mode;
      // Equal contents with other permission bits, say 0644 and now 0755, still send the whole
      // file again, because only an add carries a mode.
      if (old_bytes == new_bytes) {
        if (same_mode) {
          mSummary->unchanged++;
        } else {
          PlanAdd(path, entry);
        }
        continue;
      }
      // A patched file keeps its old permission bits, so new bits need "add".
      ChangeChoice choice;
      // With different bits ChooseChange is skipped and choice stays as constructed, so this
      // relies on a default ChangeChoice having use_patch false.
      if (same_mode) {
        status = ChooseChange(old_bytes, new_bytes, &choice);
        if (status != kStatusOk) {
          return Fail(mError, new_path + ": cannot make a patch", status);
        }
      }
      if (!choice.use_patch) {
        PlanAdd(path, entry);
        continue;
      }
      status = PlanPatch(path, choice.patch);
      if (status != kStatusOk) return status;
    }
    return kStatusOk;
  }

  // An action on `path`, conditional on its test path when the file is
  // optional.
  PlannedAction PlanFor(const std::string& path, ManifestKind plain, ManifestKind conditional) const {
    // The test path decides the kind. With the optional entry plugins, the file plugins/a.so gets
    // the test path plugins and the conditional kind; bin/app gets an empty test path and the
    // plain one.
    PlannedAction planned;
    planned.action.path = path;
    planned.action.test_path = mRequest.optional.TestPathFor(path);
    planned.action.kind = planned.action.test_path.empty() ? plain : conditional;
    return planned;
  }

  void PlanAdd(const std::string& path, const TreeEntry& entry) {
    PlannedAction planned = PlanFor(path, ManifestKind::kAdd, ManifestKind::kAddIf);
    planned.source_path = mRequest.new_tree + "/" + path;
    planned.mode = entry.mode;
    planned.size = entry.size;
    mPlanned.push_back(planned);
    mSummary->added++;
  }

  void PlanLink(const std::string& path, const TreeEntry& entry) {
    // A link has no source file: its target travels in the manifest line, and WriteArchive makes
    // no item for it.
    PlannedAction planned;
    planned.action.kind = ManifestKind::kLink;
    planned.action.path = path;
    planned.action.link_target = entry.link_target;
    mPlanned.push_back(planned);
    mSummary->linked++;
  }

  int PlanPatch(const std::string& path, const std::vector<unsigned char>& patch) {
    PlannedAction planned = PlanFor(path, ManifestKind::kPatch, ManifestKind::kPatchIf);
    // The file is numbered by its position in the plan, so the fourth action becomes 3.patch.
    // Numbers do not repeat, because each patch is pushed before the next is planned, and unlike
    // the path they bring no slashes into the file name. The mode 0600 is for this work file only;
    // the archive item keeps the default of PlannedAction.
    planned.source_path = mWork.FilePath(std::to_string(mPlanned.size()) + ".patch");
    planned.size = patch.size();
    const int status = WriteFileBytes(planned.source_path, patch, 0600, mError);
    if (status != kStatusOk) return status;
    mPlanned.push_back(planned);
    mSummary->patched++;
    return kStatusOk;
  }

  // Removals go last, so that everything that can fail before them has.
  void PlanRemovals() {
    for (const auto& [path, entry] : mOld) {
      // Any entry at the same path in the new tree prevents the removal, because the action
      // planned for that path deals with the old file.
      if (entry.is_directory || mNew.count(path) != 0) continue;
      PlannedAction planned;
      planned.action.kind = ManifestKind::kRemove;
      planned.action.path = path;
      mPlanned.push_back(planned);
      mSummary->removed++;
    }
  }

  // Collects what the update leaves out or does differently from the new tree without being a
  // reason to fail. It needs both maps complete and changes only the summary.
  void NoteWarnings() {
    std::set<std::string> file_dirs;  // every directory that holds a file of the new tree
    for (const auto& [path, entry] : mNew) {
      if (entry.is_directory) continue;
      // Cuts the path at each slash, so a/b/c.txt enters a and a/b.
      for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        file_dirs.insert(path.substr(0, slash));
      }
    }
    for (const auto& [path, entry] : mNew) {
      if (!entry.is_directory || mOld.count(path) != 0) continue;
      // A directory that holds nothing but empty directories counts as empty too, and each of them
      // gets its own warning. The mode matters only in the other case, where the updater creates
      // the directory on the way to a file.
      if (file_dirs.count(path) == 0) {
        mSummary->warnings.push_back("empty directory " + path + " is not carried by the update");
      } else if (entry.mode != kUpdaterDirectoryMode) {
        char bits[16];
        snprintf(bits, sizeof bits, "%04o", static_cast<unsigned>(entry.mode));
        mSummary->warnings.push_back("new directory " + path + " has permission bits " + bits +
                                     "; the updater creates directories with 0755");
      }
    }
    for (const auto& [path, entry] : mOld) {
      if (entry.is_directory && mNew.count(path) == 0) {
        mSummary->warnings.push_back("directory " + path +
                                     " is left in place: updates remove files, not directories");
      }
    }
    for (const std::string& optional : mRequest.optional.Entries()) {
      if (mNew.count(optional) == 0 && mOld.count(optional) == 0) {
        mSummary->warnings.push_back("optional path " + optional + " matches no file");
      } else if (mNew.count(optional) != 0 && !mNew.at(optional).is_directory &&
                 mOld.count(optional) == 0) {
        mSummary->warnings.push_back("optional file " + optional +
                                     " is new, so it is installed only where it exists already");
      }
    }
  }

  // Patch items are named after their file, made unique against every other
  // item of the archive.
  void NamePatchItems() {
    // The names of all added files must be in the set before the first patch is named. If x is
    // patched and a file x.patch is added, the patch of x becomes x.patch.1, or x.patch.2 if that
    // is taken as well. Removed and linked paths are left out, as they have no item in the
    // archive.
    std::set<std::string> taken = {kManifestItem};
    for (const PlannedAction& planned : mPlanned) {
      const ManifestKind kind = planned.action.kind;
      if (kind == ManifestKind::kAdd || kind == ManifestKind::kAddIf) taken.insert(planned.action.path);
    }
    for (PlannedAction& planned : mPlanned) {
      const ManifestKind kind = planned.action.kind;
      if (kind != ManifestKind::kPatch && kind != ManifestKind::kPatchIf) continue;
      std::string name = planned.action.path + ".patch";
      for (int n = 1; taken.count(name) != 0; n++) {
        name = planned.action.path + ".patch." + std::to_string(n);
      }
      taken.insert(name);
      planned.action.patch_item = name;
    }
  }

  int WriteArchive() {
    std::vector<ManifestAction> actions;
    for (const PlannedAction& planned : mPlanned) actions.push_back(planned.action);
    // The patch lines quote patch_item, so NamePatchItems must have run by now.
    const std::string text = ManifestText(actions);
    const std::string manifest_path = mWork.FilePath(kManifestItem);
    int status = WriteFileBytes(manifest_path, std::vector<unsigned char>(text.begin(), text.end()),
                                0600, mError);
    if (status != kStatusOk) return status;

    std::vector<UpkWriterEntry> entries;
    std::vector<uint64_t> sizes;  // of each entry's source file
    // The two vectors run in parallel, with sizes[i] belonging to entries[i], and PackingProgress
    // indexes both by item number. Whatever adds an entry has to add its size too.
    entries.push_back({kManifestItem, manifest_path, 0644});
    sizes.push_back(text.size());
    for (const PlannedAction& planned : mPlanned) {
      switch (planned.action.kind) {
        case ManifestKind::kAdd:
        case ManifestKind::kAddIf:
          entries.push_back({planned.action.path, planned.source_path, planned.mode});
          sizes.push_back(planned.size);
          break;
        case ManifestKind::kPatch:
        case ManifestKind::kPatchIf:
          entries.push_back({planned.action.patch_item, planned.source_path, planned.mode});
          sizes.push_back(planned.size);
          break;
        // These exist only as manifest lines and have no contents to pack.
        case ManifestKind::kRemove:
        case ManifestKind::kLink:
          break;
      }
    }
    // A signed archive is made from the unsigned one, which stays in the
    // work directory.
    const bool sign = !mRequest.sign_key_file.empty();
    const std::string written = sign ? mWork.FilePath("unsigned.upk") : mRequest.archive;
    std::string writer_error;
    // The progress callback refers to entries, which stays alive and unchanged until the writer
    // returns. An error is reported under the requested archive path even if the file being
    // written is the unsigned one in the work directory.
    status = UpkWriteArchive(written, entries, &writer_error, PackingProgress(entries, sizes));
    if (status != kStatusOk) return Fail(mError, mRequest.archive + ": " + writer_error, status);
    if (sign) return SignUpdateArchive(written, mRequest.archive, mKey, mRequest.version, mError);
    return kStatusOk;
  }

  // Turns the writer's per-item reports into "packing" progress.
  UpkWriteProgress PackingProgress(const std::vector<UpkWriterEntry>& entries,
                                   const std::vector<uint64_t>& sizes) const {
    // An empty sink gives an empty callback, which saves adding up the sizes.
    if (!mProgress) return nullptr;
    // Running sums with one extra element for the total: sizes 10, 20 and 5 give 0, 10, 30 and 35.
    // A report of 4 bytes into item 1 then reads as 14 of 35.
    std::vector<uint64_t> before(sizes.size() + 1, 0);  // bytes of the items before each
    for (size_t i = 0; i < sizes.size(); i++) before[i + 1] = before[i] + sizes[i];
    // The sums are captured by value because the callback outlives this function, while entries
    // belongs to the caller and is captured by reference.
    return [this, &entries, before](size_t item, uint64_t item_bytes) {
      UpdateProgress progress;
      progress.step = "packing";
      progress.unit = "items";
      progress.files_done = item;
      progress.files_total = entries.size();
      progress.bytes_done = before[item] + item_bytes;
      progress.bytes_total = before.back();
      progress.current = entries[item].name;
      mProgress(progress);
    };
  }

  const UpdateRequest& mRequest;
  UpdateSummary* mSummary;
  std::string* mError;
  const UpdateProgressSink& mProgress;
  // Keyed by the path relative to the tree's root, so one path finds its counterpart in the other
  // tree. The maps are ordered, which makes the order of actions and items depend on the paths
  // alone.
  EntryMap mOld;
  EntryMap mNew;
  WorkDir mWork;
  SecretKey mKey;
  // In the order of the manifest lines: new and changed paths first, then the removals.
  std::vector<PlannedAction> mPlanned;
};

}  // namespace

// The summary is reset first because the planner only increments its counts and appends warnings,
// so a reused one would mix two runs. After a failure it may hold the counts reached up to that
// point.
int MakeUpdate(const UpdateRequest& request, UpdateSummary* summary, std::string* error,
               const UpdateProgressSink& progress) {
  *summary = UpdateSummary();
  UpdatePlanner planner(request, summary, error, progress);
  return planner.Run();
}
