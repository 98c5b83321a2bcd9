/*
 * Builds, copies, compares and removes file trees for tests, and runs a program with its output
 * captured. ListTree reads a tree into a map from relative path to kind and permission bits, and
 * copying, comparing and changing owners all work from that map. Its sorted order puts a directory
 * before its contents, since "a" sorts before "a/b". Removal goes the other way, contents first,
 * through nftw and RemoveOne. RunProgram sends the child's output to temporary files and reads
 * them back once the child has ended.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  // Make directories writable again in case a test took the bits away.
  chmod(path, 0700);
  // A non-zero result ends the nftw walk, so after one failed removal the rest of the tree stays
  // in place.
  return remove(path);
}

// Creates each directory prefix of the path but not the last component: "/tmp/a/b" makes "/tmp"
// and then "/tmp/a". The search starts at index 1 so that a leading slash does not give an empty
// name.
bool MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The mode keeps only the 07777 bits, which carry no file type, so the kind needs its own field. A
// symbolic link counts as not a directory.
struct Listed {
  bool is_dir;
  mode_t mode;
};

// Relative path -> kind and bits, for every entry below root.
void ListTree(const std::string& root, const std::string& relative, std::map<std::string, Listed>* out) {
  const std::string dir_path = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(dir_path.c_str());
  // A directory that cannot be opened adds no entries, so a missing root gives an empty map.
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    const std::string child = relative.empty() ? entry->d_name : relative + "/" + entry->d_name;
    struct stat st;
    // lstat describes a link itself, so a link to a directory is listed but not entered, and the
    // recursion cannot leave the tree or loop.
    if (lstat((root + "/" + child).c_str(), &st) != 0) continue;
    (*out)[child] = {S_ISDIR(st.st_mode), st.st_mode & 07777};
    if (S_ISDIR(st.st_mode)) ListTree(root, child, out);
  }
  closedir(dir);
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mkupd-test-XXXXXX";
  // mkdtemp replaces the X's in place, so the path is stored only after it succeeds. On failure
  // mPath stays empty, and the destructor then removes nothing.
  if (mkdtemp(pattern.data())) mPath = pattern;
  // mkdtemp makes the directory 0700; other users, such as nobody in RunProgram, must be able to
  // enter it.
  chmod(mPath.c_str(), 0755);
}

ScratchDir::~ScratchDir() {
  // FTW_DEPTH visits contents before their directory, which must be empty to be removed. FTW_PHYS
  // keeps the walk from following links out of the tree.
  if (!mPath.empty()) nftw(mPath.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

bool PutFile(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode) {
  if (!MakeParents(path)) return false;
  // Removing the old name first gives a new inode, so the bytes do not go through an existing link
  // into another file.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; empty
  // contents skip it.
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(put);
  }
  // The mode given to open is cut by the umask, while fchmod sets the bits exactly.
  const bool ok = fchmod(fd, mode) == 0;
  // close stands first so that it runs even when fchmod failed.
  return close(fd) == 0 && ok;
}

bool PutText(const std::string& path, const std::string& text, mode_t mode) {
  return PutFile(path, std::vector<unsigned char>(text.begin(), text.end()), mode);
}

std::vector<unsigned char> GetFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  // Both an empty file and one that cannot be opened give an empty vector; this flag tells them
  // apart.
  if (ok) *ok = static_cast<bool>(in);
  if (!in) return {};
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string GetText(const std::string& path) {
  const std::vector<unsigned char> bytes = GetFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat also finds a link whose target is missing.
  return lstat(path.c_str(), &st) == 0;
}

bool RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  // The result rests on what is left, not on nftw, so a path that never existed counts as removed.
  return !PathExists(path);
}

// The target may already exist: listed files are replaced in it, and entries that the source lacks
// stay.
bool CopyTree(const std::string& from, const std::string& to) {
  if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) return false;
  std::map<std::string, Listed> entries;
  ListTree(from, "", &entries);
  for (const auto& [path, listed] : entries) {
    const std::string target = to + "/" + path;
    if (listed.is_dir) {
      if (mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return false;
      continue;
    }
    bool ok = false;
    const std::vector<unsigned char> bytes = GetFile(from + "/" + path, &ok);
    if (!ok || !PutFile(target, bytes, listed.mode)) return false;
  }
  return true;
}

// Compares in two passes: the first takes each expected entry and looks it up, the second finds
// files that only the actual tree has. One file can add two lines, for its mode and for its
// content.
std::string CompareTrees(const std::string& expected, const std::string& actual,
                         const std::vector<std::string>& ignored) {
  std::map<std::string, Listed> want;
  std::map<std::string, Listed> have;
  ListTree(expected, "", &want);
  ListTree(actual, "", &have);
  const std::set<std::string> skip(ignored.begin(), ignored.end());
  std::string report;
  for (const auto& [path, listed] : want) {
    const auto it = have.find(path);
    if (it == have.end()) {
      report += "missing: " + path + "\n";
    } else if (it->second.is_dir != listed.is_dir) {
      report += "kind differs: " + path + "\n";
    } else if (!listed.is_dir) {
      if (it->second.mode != listed.mode) {
        char text[64];
        snprintf(text, sizeof text, " (%04o, expected %04o)", it->second.mode, listed.mode);
        report += "mode differs: " + path + text + "\n";
      }
      if (GetFile(expected + "/" + path) != GetFile(actual + "/" + path)) {
        report += "content differs: " + path + "\n";
      }
    }
  }
  for (const auto& [path, listed] : have) {
    // The ignored paths matter only here, so an ignored path that is also expected is still
    // compared. An extra directory is not reported itself, but the files in it are.
    if (want.count(path) == 0 && skip.count(path) == 0 && !listed.is_dir) {
      report += "unexpected file: " + path + "\n";
    }
  }
  return report;
}

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  char out_name[] = "/tmp/mkupd-out-XXXXXX";
  char err_name[] = "/tmp/mkupd-err-XXXXXX";
  const int out_fd = mkstemp(out_name);
  const int err_fd = mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) return result;
  // The files lose their names at once but live on through the descriptors, so nothing is left in
  // /tmp after the last close.
  unlink(out_name);
  unlink(err_name);

  uid_t uid = 0;
  gid_t gid = 0;
  // Only root can change to another user; otherwise the program runs as the current one.
  const bool drop = options.as_nobody && geteuid() == 0;
  if (drop) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return result;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  // The build folder may sit below a directory that nobody cannot enter (a
  // checkout under root's home): the unprivileged run gets a copy of the
  // program in a scratch folder of its own.
  std::vector<std::string> program_argv = argv;
  std::string program_dir;
  if (drop && !argv.empty()) {
    char dir_name[] = "/tmp/mkupd-bin-XXXXXX";
    if (!mkdtemp(dir_name) || chmod(dir_name, 0755) != 0) return result;
    program_dir = dir_name;
    const char* slash = strrchr(argv[0].c_str(), '/');
    // Only the base name is kept, so "/build/updiff" becomes "updiff" in the new folder, and the
    // program sees that path as argv[0].
    program_argv[0] = program_dir + "/" + (slash ? slash + 1 : argv[0].c_str());
    bool ok = false;
    const std::vector<unsigned char> program = GetFile(argv[0], &ok);
    if (!ok || !PutFile(program_argv[0], program, 0755)) {
      RemoveTree(program_dir);
      return result;
    }
  }

  std::vector<char*> args;
  // These pointers refer into program_argv, which must stay unchanged until execv.
  for (const std::string& arg : program_argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Output goes to files rather than pipes, so a child that writes a lot cannot block while the
    // parent waits for it.
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    umask(options.umask_value);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The working directory is entered before rights are dropped. Status 126 means that the setup
    // failed, 127 that execv did; _exit keeps the child from flushing stdio buffers copied from
    // the parent.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // The user comes last: after setuid the process is no longer root and could not change its
    // groups.
    if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // A child killed by a signal leaves exit_status at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  }
  if (!program_dir.empty()) RemoveTree(program_dir);
  auto slurp = [](int fd) {
    std::string text;
    // The child shares this file offset and leaves it after its last write, so reading must start
    // over from 0.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
  };
  result.out = slurp(out_fd);
  result.err = slurp(err_fd);
  return result;
}

bool GiveToNobody(const std::string& path) {
  // Without root, RunProgram does not switch users either, so the tree can keep its owner.
  if (geteuid() != 0) return true;
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return false;
  std::map<std::string, Listed> entries;
  ListTree(path, "", &entries);
  if (chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
  for (const auto& [relative, listed] : entries) {
    // lchown changes a link itself, not the file it points to.
    if (lchown((path + "/" + relative).c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
  }
  return true;
}
