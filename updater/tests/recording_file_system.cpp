#include "recording_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "test_support.h"
#include "testsupport/files.h"

namespace {

std::string Absolute(int dir, const char* name) {
  if (name[0] == '/') return name;
  if (dir == AT_FDCWD) {
    char cwd[PATH_MAX];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + name;
  }
  return PathOfDescriptor(dir) + "/" + name;
}

// "a/./b" and "a//b" as "a/b".
std::string Clean(const std::string& path) {
  std::string out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    at = end + 1;
  }
  return out;
}

}  // namespace

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

RecordingFileSystem::RecordingFileSystem(const std::string& world) : mPrevious(gFileSystem) {
  char real[PATH_MAX];
  mWorld = realpath(world.c_str(), real) ? real : world;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(mWorld)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    const int inode = mNextInode++;
    mInodes[{st.st_dev, st.st_ino}] = inode;
    ModelNode node;
    node.directory = S_ISDIR(st.st_mode);
    node.mode = st.st_mode & 07777;
    if (!node.directory) node.content = testsupport::ReadFile(entry.path().string());
    mBefore.names[Relative(entry.path().string())] = inode;
    mBefore.nodes[inode] = node;
  }
  gFileSystem = this;
}

RecordingFileSystem::~RecordingFileSystem() { gFileSystem = mPrevious; }

std::string RecordingFileSystem::Relative(const std::string& absolute) const {
  if (absolute.compare(0, mWorld.size(), mWorld) != 0) return "";
  if (absolute.size() > mWorld.size() && absolute[mWorld.size()] != '/') return "";
  return Clean(absolute.substr(mWorld.size()));
}

int RecordingFileSystem::InodeOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  const auto found = mInodes.find({st.st_dev, st.st_ino});
  return found == mInodes.end() ? -1 : found->second;
}

// The journal's lines with their identities by inode of the model.
std::string RecordingFileSystem::Symbolic(const std::string& text) const {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    at = end;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtime = 0;
    char tag[16] = {};
    int used = 0;
    if (sscanf(line.c_str(), "%15s %llu %llu %lld %lld %n", tag, &dev, &ino, &size, &mtime, &used) == 5 &&
        (std::string(tag) == "backup" || std::string(tag) == "made")) {
      const auto found = mInodes.find({static_cast<dev_t>(dev), static_cast<ino_t>(ino)});
      const std::string n = found == mInodes.end() ? "-1" : std::to_string(found->second);
      line = std::string(tag) + " @" + n + "@ " + std::to_string(size) + " @t" + n + "@ " + line.substr(static_cast<size_t>(used));
    } else if (sscanf(line.c_str(), "%15s %llu %llu %n", tag, &dev, &ino, &used) == 3 &&
               std::string(tag) == "opened") {
      const auto found = mInodes.find({static_cast<dev_t>(dev), static_cast<ino_t>(ino)});
      line = "opened @" + std::string(found == mInodes.end() ? "-1" : std::to_string(found->second)) + "@ " +
             line.substr(static_cast<size_t>(used));
    }
    out += line;
  }
  return out;
}

ssize_t RecordingFileSystem::Write(int fd, const void* data, size_t size) {
  orvex::MutexLock lock(mMutex);
  const int inode = InodeOf(fd);
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  const int flags = fcntl(fd, F_GETFL);
  const ssize_t written = mPrevious->Write(fd, data, size);
  if (written > 0 && inode >= 0) {
    RecordedOp op(RecordedOp::kWrite);
    op.inode = inode;
    op.offset = offset;
    op.append = flags >= 0 && (flags & O_APPEND);
    op.data.assign(static_cast<const char*>(data), static_cast<size_t>(written));
    if (op.append) op.data = Symbolic(op.data);
    mOps.push_back(op);
  }
  return written;
}

int RecordingFileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
  orvex::MutexLock lock(mMutex);
  const std::string source = Relative(Absolute(fromDir, from));
  const std::string target = Relative(Absolute(toDir, to));
  const int rv = mPrevious->RenameAt(fromDir, from, toDir, to);
  if (rv == 0 && !target.empty()) mOps.push_back(RecordedOp(RecordedOp::kRename, source, target));
  return rv;
}

int RecordingFileSystem::UnlinkAt(int dir, const char* name, int flags) {
  orvex::MutexLock lock(mMutex);
  const std::string path = Relative(Absolute(dir, name));
  const int rv = mPrevious->UnlinkAt(dir, name, flags);
  if (rv == 0 && !path.empty()) {
    mOps.push_back(RecordedOp((flags & AT_REMOVEDIR) ? RecordedOp::kRmdir : RecordedOp::kUnlink, path));
  }
  return rv;
}

int RecordingFileSystem::OpenAt(int dir, const char* name, int flags, mode_t mode) {
  orvex::MutexLock lock(mMutex);
  const std::string path = Relative(Absolute(dir, name));
  struct stat before;
  const bool existed = fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) == 0;
  const int fd = mPrevious->OpenAt(dir, name, flags, mode);
  struct stat st;
  if (fd < 0 || path.empty() || fstat(fd, &st) != 0) return fd;
  if (!existed) {
    RecordNew(RecordedOp::kCreate, path, st);
  } else if (flags & O_TRUNC) {
    RecordedOp op(RecordedOp::kTruncate);
    op.inode = InodeOf(fd);
    if (op.inode >= 0) mOps.push_back(op);
  }
  return fd;
}

void RecordingFileSystem::RecordNew(RecordedOp::Kind kind, const std::string& path, const struct stat& st) {
  const int inode = mNextInode++;
  mInodes[{st.st_dev, st.st_ino}] = inode;
  RecordedOp op(kind, path);
  op.inode = inode;
  op.mode = st.st_mode & 07777;
  mOps.push_back(op);
}

int RecordingFileSystem::MkdirAt(int dir, const char* name, mode_t mode) {
  orvex::MutexLock lock(mMutex);
  const std::string path = Relative(Absolute(dir, name));
  const int rv = mPrevious->MkdirAt(dir, name, mode);
  struct stat st;
  if (rv == 0 && !path.empty() && fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    RecordNew(RecordedOp::kMkdir, path, st);
  }
  return rv;
}

int RecordingFileSystem::Fchmod(int fd, mode_t mode) {
  orvex::MutexLock lock(mMutex);
  const int rv = mPrevious->Fchmod(fd, mode);
  RecordedOp op(RecordedOp::kChmod);
  op.inode = InodeOf(fd);
  op.mode = mode & 07777;
  if (rv == 0 && op.inode >= 0) mOps.push_back(op);
  return rv;
}

int RecordingFileSystem::Chmod(const char* path, mode_t mode) {
  orvex::MutexLock lock(mMutex);
  const int rv = mPrevious->Chmod(path, mode);
  struct stat st;
  if (rv == 0 && stat(path, &st) == 0) {
    const auto found = mInodes.find({st.st_dev, st.st_ino});
    RecordedOp op(RecordedOp::kChmod);
    op.inode = found == mInodes.end() ? -1 : found->second;
    op.mode = mode & 07777;
    if (op.inode >= 0) mOps.push_back(op);
  }
  return rv;
}

int RecordingFileSystem::Fsync(int fd) {
  orvex::MutexLock lock(mMutex);
  const int rv = mPrevious->Fsync(fd);
  struct stat st;
  if (rv != 0 || fstat(fd, &st) != 0) return rv;
  if (S_ISDIR(st.st_mode)) {
    const std::string absolute = PathOfDescriptor(fd);
    if (absolute == mWorld || !Relative(absolute).empty()) mOps.push_back(RecordedOp(RecordedOp::kSyncDir, Relative(absolute)));
  } else {
    RecordedOp op(RecordedOp::kSyncFile);
    op.inode = InodeOf(fd);
    if (op.inode >= 0) mOps.push_back(op);
  }
  return rv;
}

int RecordingFileSystem::SyncFs(int fd) {
  orvex::MutexLock lock(mMutex);
  const int rv = mPrevious->SyncFs(fd);
  if (rv == 0) mOps.push_back(RecordedOp(RecordedOp::kSyncFs));
  return rv;
}

ModelTree ApplyOps(const ModelTree& before, const std::vector<RecordedOp>& ops, const std::vector<bool>& applied) {
  ModelTree tree = before;
  for (size_t i = 0; i < ops.size() && i < applied.size(); ++i) {
    if (!applied[i]) continue;
    const RecordedOp& op = ops[i];
    switch (op.kind) {
      case RecordedOp::kCreate:
      case RecordedOp::kMkdir:
        tree.names[op.path] = op.inode;
        tree.nodes[op.inode] = {op.kind == RecordedOp::kMkdir, "", op.mode};
        break;
      case RecordedOp::kWrite: {
        const auto node = tree.nodes.find(op.inode);
        if (node == tree.nodes.end()) break;  // its file never reached the disk
        std::string& content = node->second.content;
        const size_t offset = op.append ? content.size() : static_cast<size_t>(op.offset);
        const size_t end = offset + op.data.size();
        if (content.size() < end) content.resize(end, '\0');
        content.replace(offset, op.data.size(), op.data);
        break;
      }
      case RecordedOp::kTruncate: {
        const auto node = tree.nodes.find(op.inode);
        if (node != tree.nodes.end()) node->second.content.clear();
        break;
      }
      case RecordedOp::kChmod: {
        const auto node = tree.nodes.find(op.inode);
        if (node != tree.nodes.end()) node->second.mode = op.mode;
        break;
      }
      case RecordedOp::kRename: {
        const auto from = tree.names.find(op.path);
        if (from == tree.names.end()) break;
        const int inode = from->second;
        tree.names.erase(from);
        tree.names[op.target] = inode;
        break;
      }
      case RecordedOp::kUnlink:
      case RecordedOp::kRmdir:
        tree.names.erase(op.path);
        break;
      default:
        break;
    }
  }
  return tree;
}

namespace {

void WriteNode(const std::string& at, const std::string& content, mode_t mode) {
  const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) perror(at.c_str());
  fchmod(fd, mode);
  close(fd);
}

}  // namespace

void MaterializeInstallation(const ModelTree& tree, const std::string& root) {
  std::filesystem::remove_all(root);
  mkdir(root.c_str(), 0755);
  const std::string prefix = "install/";
  std::map<int, std::string> identity, time;  // by inode of the model
  std::vector<std::pair<std::string, const ModelNode*>> journals;
  for (const auto& [path, inode] : tree.names) {  // parents sort before their entries
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const ModelNode& node = tree.nodes.at(inode);
    const std::string at = root + "/" + path.substr(prefix.size());
    if (node.directory) {
      mkdir(at.c_str(), node.mode);
      continue;
    }
    if (node.content.find("\nroot ") != std::string::npos || node.content.compare(0, 5, "root ") == 0) {
      journals.emplace_back(at, &node);
      continue;
    }
    WriteNode(at, node.content, node.mode);
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) continue;
    identity[inode] = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
    time[inode] = std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
  }
  for (const auto& [at, node] : journals) {
    std::string text;
    const std::string& symbolic = node->content;
    for (size_t i = 0; i < symbolic.size();) {
      const size_t close = symbolic[i] == '@' ? symbolic.find('@', i + 1) : std::string::npos;
      if (close == std::string::npos) {
        text += symbolic[i++];
        continue;
      }
      const std::string token = symbolic.substr(i + 1, close - i - 1);
      const bool isTime = !token.empty() && token[0] == 't';
      const int inode = atoi(token.c_str() + (isTime ? 1 : 0));
      const auto& map = isTime ? time : identity;
      const auto found = map.find(inode);
      text += found != map.end() ? found->second : (isTime ? "0" : "0 0");
      i = close + 1;
    }
    WriteNode(at, text, node->mode);
  }
}
