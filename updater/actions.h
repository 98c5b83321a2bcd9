#ifndef updater_actions_h__
#define updater_actions_h__

// The manifest's file actions and the list that runs them.
//
// Each action is made from one manifest line (Parse), then the list runs
// three passes over all of its actions: Prepare checks and loads without
// changing any installed file; Execute backs up each file it replaces or
// removes (as "<path>.vnt-backup") and changes the installation, stopping
// at the first failure; Finish deletes the backups after success or copies
// them back after a failure. Results are updater status codes (status.h).
//
// Path fields point into the manifest text, which Parse cuts in place: the
// text must outlive the actions. Paths are relative to the current working
// directory (the installation root); an absolute path or one with a ".."
// component is refused by Parse (kStatusSyntax), so that an update never
// reaches outside the installation root. So is a path the action changes
// whose backup name would not fit its buffer (more than 1012 bytes): the cut
// name could belong to the path itself or to another installed file.
//
// Everything here runs on the update thread. No class is copyable.

#include <sys/stat.h>

#include <cstddef>
#include <vector>

#include "any_patch.h"
#include "mapped_file_bytes.h"
#include "ups.h"

class Action {
 public:
  Action() = default;
  virtual ~Action() = default;
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // Takes the fields from the rest of the manifest line after the keyword
  // (null when there is none). kStatusOk or kStatusSyntax.
  virtual int Parse(char* line) = 0;
  virtual int Prepare() = 0;
  virtual int Execute() = 0;
  // `status` is what Execute of the whole list returned.
  virtual void Finish(int status) = 0;

  // What Execute changes, so that it can be noted and backed up ahead of
  // its turn (null for none): the file it backs up when one is there, and
  // the file it makes when nothing is there. Finish gives up the backup of
  // BackupPath() after success (backup_removal.h removes it ahead).
  virtual const char* BackupPath() const { return nullptr; }
  virtual const char* NewFilePath() const { return nullptr; }

  Action* mNext = nullptr;  // next action of the list, set by Append
};

// "remove": removes a file; a missing file is skipped.
class RemoveFile : public Action {
 public:
  int Parse(char* line) override;
  int Prepare() override;
  int Execute() override;
  void Finish(int status) override;
  const char* BackupPath() const override { return mSkipped ? nullptr : mPath; }

  const char* Path() const { return mPath; }

 private:
  char* mPath = nullptr;
  bool mSkipped = false;
};

// "add": creates or replaces a file from the archive item of the same name.
class AddFile : public Action {
 public:
  int Parse(char* line) override;
  int Prepare() override;
  int Execute() override;
  void Finish(int status) override;
  const char* BackupPath() const override { return mPath; }
  const char* NewFilePath() const override { return mPath; }

  const char* Path() const { return mPath; }

 protected:
  char* mPath = nullptr;
};

// "patch": applies a binary patch from the archive to a file. Prepare
// extracts the patch, kept in memory when it fits the bound of patches
// held (KeptPatchBounds), else into the temporary file
// "<update dir>/<n>.patch", and loads the whole file to patch (a large one
// mapped, its pages given back until Execute), checking its size and CRC;
// Execute applies it (a large patch on several threads) and lets go of
// both; the destructor removes the temporary file.
class PatchFile : public Action {
 public:
  PatchFile() = default;
  ~PatchFile() override;

  int Parse(char* line) override;
  int Prepare() override;
  int Execute() override;
  void Finish(int status) override;
  const char* BackupPath() const override { return mPath; }

  // Reads the whole file at `fd` into mSource and checks it against the
  // header: kStatusRead, kStatusBadData (size differs, or ends early),
  // kStatusNoMemory, kStatusChecksum (logs "CRC check failed\n").
  int LoadSourceFile(int fd);
  // Checks the mapped source again just before it is used (`st` is the
  // file at mPath now): the statuses and lines of LoadSourceFile for a size
  // that changed or bytes that no longer match.
  int RecheckSource(const struct stat& st);
  // False when the mapped source's file is now of another size (reading
  // it would fault); from any thread, logging nothing.
  bool SourceSizeHolds() const;

  // Numbers the temporary patch files in the order actions are prepared.
  static int sPatchIndex;

  const char* PatchName() const { return mPatchName; }
  const char* Path() const { return mPath; }
  int PatchIndex() const { return mPatchIndex; }
  // Once prepared (read only while the actions run).
  const AnyPatchHeader& Header() const { return mHeader; }
  const unsigned char* SourceData() const { return mSource.data(); }
  // The whole patch when it is kept in memory, else null.
  const std::vector<unsigned char>* KeptPatch() const { return mPatchKept ? &mKeptPatch : nullptr; }

  // Patch items kept in memory between Prepare and Execute: each of at
  // most `item` bytes, all of them together at most `total`; a larger one
  // goes to its temporary file. By default the decoded bytes a worker
  // ahead may hold for one item (a quarter of the 64 MiB that items
  // decoded ahead hold), and half of that 64 MiB. For tests.
  static constexpr size_t kKeptPatchItemBound = 16 << 20;
  static constexpr size_t kKeptPatchTotalBound = 32 << 20;
  static void SetKeptPatchBounds(size_t item = kKeptPatchItemBound, size_t total = kKeptPatchTotalBound);

 protected:
  char* mPatchName = nullptr;
  char* mPath = nullptr;
  int mPatchIndex = -1;
  AnyPatchHeader mHeader{};  // "UPDIFF10" or "UPDIFX10", by its magic
  int mPatchFd = -1;
  FileBytes mSource;  // the file to patch

 private:
  void DropKeptPatch();

  std::vector<unsigned char> mKeptPatch;
  bool mPatchKept = false;
};

// The conditional form of an action: its manifest line starts with a test
// path, and the action is done only when that path exists at Prepare time.
// When it is missing the action is off: it prepares, executes and finishes
// nothing (a patch then takes no temporary file number).
template <class Unconditional>
class ConditionalAction : public Unconditional {
 public:
  int Parse(char* line) override;
  int Prepare() override;
  int Execute() override;
  void Finish(int status) override;
  const char* BackupPath() const override { return mTestPath ? Unconditional::BackupPath() : nullptr; }
  const char* NewFilePath() const override {
    return mTestPath ? Unconditional::NewFilePath() : nullptr;
  }

  // Null once Prepare has found the test path missing.
  const char* TestPath() const { return mTestPath; }

 private:
  char* mTestPath = nullptr;  // cleared when the action is off
};

// "add-if" and "patch-if".
class AddIfFile final : public ConditionalAction<AddFile> {};
class PatchIfFile final : public ConditionalAction<PatchFile> {};

// An ordered list that owns its actions.
class ActionList {
 public:
  ActionList() = default;
  ~ActionList();
  ActionList(const ActionList&) = delete;
  ActionList& operator=(const ActionList&) = delete;

  // Takes ownership of `action` and links it at the end.
  void Append(Action* action);

  // Prepares every action, stopping at the first failure. kStatusBadData
  // (and "empty action list\n") when the list is empty. Reports progress 1
  // on success.
  int Prepare();

  // Executes the actions in order, reporting progress 1 + i / (n / 98)
  // before action i; stops at the first failure (logs "### execution
  // failed\n") and returns its status. Before each group of actions their
  // backups (made while the group before ran) and their new files are
  // noted with one journal sync each (backups_ahead.h, run_record.h).
  int Execute();

  // Finishes every action with `status`, executed or not, then reports
  // progress 100.
  void Finish(int status);

  int Count() const { return mCount; }
  Action* First() const { return mFirst; }

 private:
  Action* mFirst = nullptr;
  Action* mLast = nullptr;
  int mCount = 0;
};

#endif  // updater_actions_h__
