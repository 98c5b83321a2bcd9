#ifndef updater_tests_recording_file_system_h__
#define updater_tests_recording_file_system_h__

// A file system for the updater (file_system.h) that does every operation
// and records those below a folder (the world of a test: the installation
// and the update directory) as a crash of the machine sees them: files by
// an inode number of its own, data changes (writes, truncations, bits) by
// inode, name changes (creations, renames, removals, directories) by
// path, and the syncs that make them durable. Installed while alive. Not
// copyable. The update thread and the thread that makes backups ahead call
// it at once: each operation is done and recorded under one lock, so the
// record's order is the order the operations took effect.

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "file_system.h"
#include "thread_annotations/mutex.h"

struct RecordedOp {
  enum Kind { kCreate, kWrite, kTruncate, kChmod, kRename, kUnlink, kMkdir, kRmdir, kSyncFile, kSyncDir, kSyncFs };
  explicit RecordedOp(Kind k, std::string p = {}, std::string t = {})
      : kind(k), path(std::move(p)), target(std::move(t)) {}
  Kind kind;
  std::string path;    // below the world: the name created, renamed, removed; the directory synced
  std::string target;  // of a rename
  int inode = -1;      // of a creation, a data change or a file synced
  long long offset = 0;
  bool append = false;  // a write at the end (the journal's)
  std::string data;    // written; in the journal, each identity as "@N@" (device and inode of inode N)
                       // and "@tN@" (its modification time)
  mode_t mode = 0;     // of a creation or a change of bits
  bool IsData() const { return kind == kWrite || kind == kTruncate || kind == kChmod; }
  bool IsName() const {
    return kind == kCreate || kind == kRename || kind == kUnlink || kind == kMkdir || kind == kRmdir;
  }
  bool IsSync() const { return kind == kSyncFile || kind == kSyncDir || kind == kSyncFs; }
};

// A file or directory of a tree as a crash leaves it.
struct ModelNode {
  bool directory = false;
  std::string content;
  mode_t mode = 0;
};
// Names below the world (relative paths) and the nodes they lead to.
struct ModelTree {
  std::map<std::string, int> names;
  std::map<int, ModelNode> nodes;
};

class RecordingFileSystem : public FileSystem {
 public:
  // Records below `world` (an absolute path), starting from the tree there.
  explicit RecordingFileSystem(const std::string& world);
  ~RecordingFileSystem() override;

  ssize_t Write(int fd, const void* data, size_t size) override;
  int RenameAt(int fromDir, const char* from, int toDir, const char* to) override;
  int UnlinkAt(int dir, const char* name, int flags) override;
  int OpenAt(int dir, const char* name, int flags, mode_t mode) override;
  int MkdirAt(int dir, const char* name, mode_t mode) override;
  int Fchmod(int fd, mode_t mode) override;
  int Chmod(const char* path, mode_t mode) override;
  int Fsync(int fd) override;
  int SyncFs(int fd) override;

  const ModelTree& Before() const { return mBefore; }
  const std::vector<RecordedOp>& Ops() const { return mOps; }

 private:
  // The path below the world ("" when outside it).
  std::string Relative(const std::string& absolute) const;
  int InodeOf(int fd);
  std::string Symbolic(const std::string& text) const;
  // Records the creation of a file or directory now at `path`.
  void RecordNew(RecordedOp::Kind kind, const std::string& path, const struct stat& st);

  FileSystem* mPrevious;
  orvex::Mutex mMutex;
  std::string mWorld;
  ModelTree mBefore;
  std::map<std::pair<dev_t, ino_t>, int> mInodes;
  int mNextInode = 0;
  std::vector<RecordedOp> mOps;
};

// Writes the installation of `tree` (the names below "install/") at
// `root`, emptied first; the journal last, each identity in it that of the
// file written for its inode.
void MaterializeInstallation(const ModelTree& tree, const std::string& root);

// The tree `before` with the ops applied (the others dropped) in order.
ModelTree ApplyOps(const ModelTree& before, const std::vector<RecordedOp>& ops, const std::vector<bool>& applied);

// The parent directory of a path below the world ("" for the world).
std::string ParentOf(const std::string& path);

#endif  // updater_tests_recording_file_system_h__
