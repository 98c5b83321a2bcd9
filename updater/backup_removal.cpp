#include "backup_removal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "beneath.h"
#include "file_utils.h"

namespace {

// Removals wait for the device rather than a core: more threads than
// cores still overlap them.
constexpr int kMaxThreads = 8;
// Fewer removals than this per thread are not worth one.
constexpr size_t kRemovalsPerThread = 16;

// errno of each removal made ahead (0 when it succeeded), by action path.
std::unordered_map<std::string, int> sRemoved;

struct Removal {
  std::string path;    // the action's path
  std::string backup;  // its backup name
  int error = 0;
};

void RemoveAll(std::vector<Removal>* removals, std::atomic<size_t>* next) {
  for (size_t at; (at = next->fetch_add(1)) < removals->size();) {
    Removal& removal = (*removals)[at];
    removal.error = remove_quietly(removal.backup.c_str());
  }
}

}  // namespace

void RemoveBackupsAhead(const std::vector<const char*>& paths) {
  std::vector<Removal> removals;
  std::unordered_set<std::string> paths_seen;
  std::set<std::pair<dev_t, ino_t>> files_seen;
  char backup[kPathBufferSize];
  for (const char* path : paths) {
    if (!paths_seen.insert(path).second || !backup_name_fits(path)) continue;
    backup_name(path, backup);
    ParentDir dir(backup);
    struct stat st;
    if (!dir.ok() || fstatat(dir.fd(), dir.name(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        !files_seen.insert({st.st_dev, st.st_ino}).second) {
      continue;
    }
    removals.push_back({path, backup, 0});
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  const size_t wanted = std::min<size_t>(kMaxThreads, removals.size() / kRemovalsPerThread);
  try {
    for (size_t i = 1; i < wanted; ++i) threads.emplace_back(RemoveAll, &removals, &next);
  } catch (const std::exception&) {
    // Fewer threads: this one removes the rest.
  }
  RemoveAll(&removals, &next);
  for (std::thread& thread : threads) thread.join();
  for (Removal& removal : removals) sRemoved[std::move(removal.path)] = removal.error;
}

bool TakeBackupRemoval(const char* path) {
  const auto found = sRemoved.find(path);
  if (found == sRemoved.end()) return false;
  if (found->second != 0) {
    char backup[kPathBufferSize];
    backup_name(path, backup);
    log_remove_failure(backup, found->second);
  }
  sRemoved.erase(found);
  return true;
}

void ForgetBackupRemovals() { sRemoved.clear(); }
