/*
 * Reads, writes, copies, compares and removes files and directory trees through POSIX calls, and
 * reports failure through return values. CopyTree and CompareTrees both start from ListTree, which
 * maps relative paths to kind and permission bits, and then read the contents file by file. Kinds
 * come from lstat, so a symbolic link met inside a tree counts as a non-directory and is not
 * descended into, while ReadFile does follow it.
 */
#include "testsupport/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace testsupport {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "a/b" gives "a", "/a" gives "/" and a bare "a" gives ".". A trailing slash is not stripped:
// "a/b/" gives "a/b".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

struct Entry {
  bool is_dir;
  mode_t mode;
};

// Relative path -> kind and bits of every entry below `root`.
void ListTree(const std::string& root, const std::string& relative,
              std::map<std::string, Entry>* out) {
  const std::string dir = relative.empty() ? root : root + "/" + relative;
  for (const std::string& name : ListDir(dir)) {
    const std::string child = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    // An entry that cannot be examined, such as one removed since the listing, is left out of the
    // map.
    if (lstat((root + "/" + child).c_str(), &st) != 0) continue;
    (*out)[child] = {S_ISDIR(st.st_mode), static_cast<mode_t>(st.st_mode & 07777)};
    if (S_ISDIR(st.st_mode)) ListTree(root, child, out);
  }
}

}  // namespace

bool WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  if (!MakeDirs(ParentOf(path))) return false;
  // A new file, so that a hard link or a read-only file there is not written
  // through, and the bits are exactly `mode`.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    // Nothing was written when a signal interrupts the call, so the same range is tried again. A
    // short write moves `done` on and the next round sends the rest.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(put);
  }
  const bool bits_set = fchmod(fd, mode) == 0;
  // The close comes first in the condition so that it happens even when fchmod failed; its own
  // failure also makes the write count as failed.
  return close(fd) == 0 && bits_set;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode) {
  return WriteFile(path,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   mode);
}

std::string ReadFile(const std::string& path, bool* ok) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool read_all = fd >= 0;
  if (read_all) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read_all = false;
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
  }
  if (ok) *ok = read_all;
  // A read that fails midway drops what it had gathered. Without `ok` a caller cannot tell that
  // from an empty file.
  if (!read_all) text.clear();
  return text;
}

std::vector<unsigned char> ReadBytes(const std::string& path, bool* ok) {
  const std::string text = ReadFile(path, ok);
  return std::vector<unsigned char>(text.begin(), text.end());
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int ModeOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// A directory that cannot be opened gives an empty list, just as an empty one does.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty() || IsDirectory(path)) return !path.empty();
  const std::string parent = ParentOf(path);
  // "/" and "." are their own parents, so this comparison is what ends the recursion there.
  if (parent != path && !MakeDirs(parent, mode)) return false;
  // EEXIST is not yet a failure: for "a/b/" the parent step has already made "a/b". The check
  // after it tells a directory from a file of that name.
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  return IsDirectory(path);
}

bool RemoveTree(const std::string& path) {
  if (IsDirectory(path)) {
    // A test may have taken the bits away; without them nothing inside can
    // be listed or removed.
    chmod(path.c_str(), 0700);
    for (const std::string& name : ListDir(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
  // The single calls are not checked; what counts is that the path is gone. A path that never
  // existed therefore gives true.
  return !Exists(path);
}

bool CopyTree(const std::string& from, const std::string& to) {
  if (!MakeDirs(to)) return false;
  std::map<std::string, Entry> entries;
  ListTree(from, "", &entries);
  // The map is sorted, so "a" comes before "a/b". Empty directories have entries of their own and
  // are copied too. Files take their recorded bits, while directories get the default mode of
  // MakeDirs.
  for (const auto& [relative, entry] : entries) {
    const std::string target = to + "/" + relative;
    if (entry.is_dir) {
      if (!MakeDirs(target)) return false;
      continue;
    }
    bool ok = false;
    const std::string bytes = ReadFile(from + "/" + relative, &ok);
    if (!ok || !WriteFile(target, bytes, entry.mode)) return false;
  }
  return true;
}

std::string CompareTrees(const std::string& expected, const std::string& actual,
                         const std::vector<std::string>& ignored) {
  std::map<std::string, Entry> want;
  std::map<std::string, Entry> have;
  ListTree(expected, "", &want);
  ListTree(actual, "", &have);
  const std::set<std::string> skip(ignored.begin(), ignored.end());
  std::string report;
  for (const auto& [relative, entry] : want) {
    const auto found = have.find(relative);
    if (found == have.end()) {
      report += "missing: " + relative + "\n";
    } else if (found->second.is_dir != entry.is_dir) {
      report += "kind differs: " + relative + "\n";
    } else if (!entry.is_dir) {
      // Directories do not get here: for them only presence and kind are compared, not the bits.
      if (found->second.mode != entry.mode) {
        char bits[64];
        snprintf(bits, sizeof bits, " (%04o, expected %04o)", static_cast<unsigned>(found->second.mode),
                 static_cast<unsigned>(entry.mode));
        report += "mode differs: " + relative + bits + "\n";
      }
      if (ReadFile(expected + "/" + relative) != ReadFile(actual + "/" + relative)) {
        report += "content differs: " + relative + "\n";
      }
    }
  }
  for (const auto& [relative, entry] : have) {
    // Only files are reported here, so an extra directory shows up just through the files in it.
    // `ignored` holds exact relative paths and excuses extra files alone; an expected file that is
    // missing is reported even when listed there.
    if (!entry.is_dir && want.count(relative) == 0 && skip.count(relative) == 0) {
      report += "unexpected file: " + relative + "\n";
    }
  }
  return report;
}

// A line feed ends a line rather than separating two: "a\n\nb\n" gives "a", "" and "b", with no
// empty line at the end. Empty text gives no lines.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string ReadStream(FILE* stream) {
  std::string bytes;
  // Besides going to the start, this flushes pending output and clears the end-of-file mark, so a
  // stream just written can be read.
  rewind(stream);
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
  return bytes;
}

std::string PathOfDescriptor(int fd) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path);
  // readlink adds no terminating null, so the length has to come from its result. Its failure, as
  // for a closed descriptor, gives an empty string.
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

}  // namespace testsupport
