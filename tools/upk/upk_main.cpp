// upk: makes, lists and unpacks "UPK1" update archives.
//   upk create ARCHIVE [-C DIR] FILE...     files and directory trees below DIR
//                                            (default: the current directory),
//                                            named by their paths relative to it
//   upk list ARCHIVE                         a header line, then name, compressed
//                                            size and octal mode of each item
//   upk extract ARCHIVE [-C DIR] [NAME...]   all items (or the named ones) below DIR
//   upk verify ARCHIVE PUBKEY                the signature and every item (upk_verify.h)
//   upk --help | -h | --version

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "output_file.h"
#include "status.h"
#include "tool_cli.h"
#include "upk_items.h"
#include "upk_verify.h"
#include "upk_writer.h"

namespace {

constexpr int kExitError = toolcli::kExitFailure;
constexpr char kTool[] = "upk";

// One line: a wrong command line gets exactly this on standard error.
const char kUsage[] =
    "usage: upk create ARCHIVE [-C DIR] FILE... | upk list ARCHIVE | "
    "upk extract ARCHIVE [-C DIR] [NAME...] | upk verify ARCHIVE PUBKEY";

const char kHelp[] =
    "usage: upk create ARCHIVE [-C DIR] FILE...\n"
    "       upk list ARCHIVE\n"
    "       upk extract ARCHIVE [-C DIR] [NAME...]\n"
    "       upk verify ARCHIVE PUBKEY\n"
    "Makes, lists, unpacks and verifies \"UPK1\" update archives.\n"
    "  create   packs the FILEs and directory trees below DIR (default: the\n"
    "           current directory), named by their paths relative to it\n"
    "  list     prints a header line, then each item's name, compressed size\n"
    "           and octal permission bits, separated by tabs\n"
    "  extract  unpacks every item (or the NAMEs) below DIR\n"
    "  verify   checks the signature with the public key file PUBKEY and every\n"
    "           item against it: exit status 1 names what is wrong, 3 when the\n"
    "           archive or the key cannot be read\n"
    "  --       ends the options, for FILEs and NAMEs that begin with \"-\"\n"
    "  -h, --help  this text;  --version  the version\n";

// The columns of `upk list`.
const char kListHeader[] = "NAME\tCOMPRESSED SIZE\tMODE\n";

int Fail(const std::string& message) {
  fprintf(stderr, "upk: %s\n", message.c_str());
  return kExitError;
}

int Usage() { return toolcli::UsageError(kUsage); }

// Why `archive` cannot be read as one, when the system says so (missing,
// unreadable, a directory); "" when the file opens.
std::string ArchiveFileProblem(const std::string& archive) {
  const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return toolcli::FileError(archive, errno);
  struct stat info;
  const bool directory = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close(fd);
  return directory ? toolcli::FileError(archive, EISDIR) : "";
}

// Opens the archive, or says why not.
std::string OpenArchive(ArchiveReader* reader, const std::string& archive) {
  std::string problem = ArchiveFileProblem(archive);
  if (problem.empty() && reader->Open(archive.c_str()) != kStatusOk) {
    problem = archive + ": not a readable archive";
  }
  return problem;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

const char* StatusText(int status) {
  switch (status) {
    case kStatusRead: return "cannot read the item";
    case kStatusWrite: return "cannot write the file";
    case kStatusBadData: return "corrupt item data";
    case kStatusNoMemory: return "out of memory";
    default: return "failed";
  }
}

// Adds the file (or, recursively, the directory tree) named `name` below
// `base` to `entries`. The empty name stands for `base` itself, whose files
// are then named without a prefix.
bool CollectEntries(const std::string& base, const std::string& name, bool follow,
                    std::vector<UpkWriterEntry>* entries, std::string* error) {
  const std::string path = name.empty() ? (base.empty() ? "." : base) : JoinPath(base, name);
  struct stat info;
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  // Links inside a tree are taken for what they point to, unless that is a
  // directory (which could loop).
  if (S_ISLNK(info.st_mode)) {
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      *error = path + ": link to something other than a regular file";
      return false;
    }
  }
  if (S_ISREG(info.st_mode)) {
    entries->push_back({name, path, static_cast<uint32_t>(info.st_mode & 07777)});
    return true;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = path + ": not a regular file or directory";
    return false;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  std::vector<std::string> children;
  while (const dirent* child = readdir(dir)) {
    if (strcmp(child->d_name, ".") != 0 && strcmp(child->d_name, "..") != 0)
      children.emplace_back(child->d_name);
  }
  closedir(dir);
  std::sort(children.begin(), children.end());  // archives do not depend on directory order
  for (const std::string& child : children) {
    const std::string child_name = name.empty() ? child : name + "/" + child;
    if (!CollectEntries(base, child_name, false, entries, error)) return false;
  }
  return true;
}

int Create(const std::string& archive, const std::string& dir,
           const std::vector<std::string>& files) {
  std::vector<UpkWriterEntry> entries;
  std::string error;
  for (const std::string& given : files) {
    // "./a" is named "a", and "." stands for the whole directory.
    std::string name = given;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    while (name.compare(0, 2, "./") == 0) name.erase(0, name.find_first_not_of('/', 2));
    if (name == ".") name.clear();
    if (!name.empty() && !UpkIsSafeItemName(name)) return Fail("refusing item name " + given);
    if (!CollectEntries(dir, name, true, &entries, &error)) return Fail(error);
  }
  std::vector<std::string> sources;
  for (const UpkWriterEntry& entry : entries) sources.push_back(entry.source_path);
  error = OutputPathProblem(archive, sources);
  if (!error.empty()) return Fail(error);
  if (UpkWriteArchive(archive, entries, &error) != kStatusOk) return Fail(error);
  return 0;
}

int List(const std::string& archive) {
  ArchiveReader reader;
  const std::string problem = OpenArchive(&reader, archive);
  if (!problem.empty()) return Fail(problem);
  fputs(kListHeader, stdout);
  for (const UpkItem* item : UpkItemsInDataOrder(reader.Handle())) {
    printf("%s\t%u\t%04o\n", item->name, static_cast<uint32_t>(item->data_length),
           item->mode_flags & 0xFFFF);
  }
  return fflush(stdout) == 0 ? 0 : Fail("cannot write the listing");
}

// Opens `path` below the open directory `dir` (every component a real
// directory or file, no symbolic link anywhere, nothing outside `dir`).
int OpenBelow(int dir, const std::string& path, int flags, mode_t mode) {
  open_how how = {};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  long fd;
  do {
    fd = syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
  return static_cast<int>(fd);
}

std::string OpenError(const std::string& path) {
  if (errno == ELOOP || errno == EXDEV) return path + ": a symbolic link is in the way; not written through";
  return path + ": " + strerror(errno);
}

// Creates the directories leading to `name` below the open directory `dir`
// (shown as `shown` in messages), never through a symbolic link.
bool MakeParents(int dir, const std::string& shown, const std::string& name, std::string* error) {
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string parent = name.substr(0, slash);
    const int fd = OpenBelow(dir, parent, O_PATH | O_DIRECTORY, 0);
    if (fd >= 0) {
      close(fd);
      continue;
    }
    const std::string up = parent.find('/') == std::string::npos ? "." : parent.substr(0, parent.rfind('/'));
    const int upFd = errno == ENOENT ? OpenBelow(dir, up, O_PATH | O_DIRECTORY, 0) : -1;
    const bool made = upFd >= 0 && (mkdirat(upFd, parent.substr(parent.rfind('/') + 1).c_str(), 0755) == 0 ||
                                    errno == EEXIST);
    if (upFd >= 0) close(upFd);
    if (!made) {
      *error = OpenError(JoinPath(shown, parent));
      return false;
    }
  }
  return true;
}

// Extracts item `name` into the file `name` below `dir`: created with the
// item's bits, or truncated when it is a regular file already (keeping its
// bits); a symbolic link there is refused.
int ExtractBelow(ArchiveReader* reader, int dir, const std::string& name, std::string* error) {
  const UpkItem* item = upk_find_item(reader->Handle(), name.c_str());
  const int fd = OpenBelow(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                           static_cast<mode_t>(item->mode_flags & 0xFFFF));
  if (fd < 0) {
    *error = OpenError(name);
    return kStatusWrite;
  }
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    *error = name + ": " + strerror(errno);
    close(fd);
    return kStatusWrite;
  }
  errno = 0;
  int status = reader->ExtractFileToStream(name.c_str(), stream);
  // A failed write leaves its reason in errno (a full disk, ...).
  const int write_errno = errno;
  if (fclose(stream) != 0 && status == kStatusOk) {
    status = kStatusWrite;
    *error = name + ": " + strerror(errno);
  } else if (status == kStatusWrite && write_errno != 0) {
    *error = name + ": " + strerror(write_errno);
  }
  return status;
}

int Extract(const std::string& archive, const std::string& dir,
            const std::vector<std::string>& names) {
  ArchiveReader reader;
  const std::string problem = OpenArchive(&reader, archive);
  if (!problem.empty()) return Fail(problem);

  std::vector<std::string> wanted = names;
  if (wanted.empty()) {
    for (const UpkItem* item : UpkItemsInDataOrder(reader.Handle())) {
      // A later entry with the name of an earlier one is never extracted.
      if (upk_find_item(reader.Handle(), item->name) == item) wanted.emplace_back(item->name);
    }
  }
  // Every name is checked before anything is written.
  for (const std::string& name : wanted) {
    if (!UpkIsSafeItemName(name))
      return Fail("refusing to extract " + name + ": it would leave the directory");
    if (!upk_find_item(reader.Handle(), name.c_str())) return Fail(name + ": no such item");
  }
  const int target = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (target < 0) return Fail(dir + ": " + strerror(errno));
  std::string error;
  for (const std::string& name : wanted) {
    const std::string path = JoinPath(dir, name);
    if (!MakeParents(target, dir, name, &error)) {
      close(target);
      return Fail(error);
    }
    const int status = ExtractBelow(&reader, target, name, &error);
    if (status != kStatusOk) {
      close(target);
      if (!error.empty()) return Fail(error + " (" + path + ")");
      return Fail(name + ": " + StatusText(status) + " (" + path + ")");
    }
  }
  close(target);
  return 0;
}

// Parses "[-C DIR] rest..." starting at argv[first].
void TakeDirectory(int argc, char** argv, int* first, std::string* dir, bool* bad) {
  if (*first < argc && strcmp(argv[*first], "-C") == 0) {
    if (*first + 1 >= argc || argv[*first + 1][0] == '\0') {
      *bad = true;
      return;
    }
    *dir = argv[*first + 1];
    *first += 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int standard = toolcli::HandleHelpOrVersion(argc, argv, kTool, kHelp);
  if (standard >= 0) return standard;
  if (argc > 1 && argv[1][0] == '-') return toolcli::UnknownOption(kTool, argv[1], kUsage);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string archive = argv[2];
  if (archive.empty()) return Usage();
  int first = 3;
  std::string dir;
  bool bad = false;
  if (command == "create" || command == "extract") TakeDirectory(argc, argv, &first, &dir, &bad);
  if (bad) return Usage();
  // Options come before the names; "--" ends them, for names that begin with "-".
  if (first < argc && strcmp(argv[first], "--") == 0) {
    first++;
  } else if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
    return toolcli::UnknownOption(kTool, argv[first], kUsage);
  }
  std::vector<std::string> rest(argv + first, argv + argc);

  if (command == "create") {
    if (rest.empty()) return Usage();
    return Create(archive, dir, rest);
  }
  if (command == "list") {
    if (!rest.empty()) return Usage();
    return List(archive);
  }
  if (command == "extract") return Extract(archive, dir.empty() ? "." : dir, rest);
  if (command == "verify") {
    if (rest.size() != 1) return Usage();
    return VerifyArchive(archive.c_str(), rest[0].c_str());
  }
  return Usage();
}
