#include "test_files.h"

#include <bzlib.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

void AppendBE32(Bytes* out, uint32_t value) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

Bytes BE32(uint32_t value) {
  Bytes out;
  AppendBE32(&out, value);
  return out;
}

Bytes Compress(const Bytes& data, int level) {
  std::vector<char> out(data.size() + data.size() / 100 + 600);
  unsigned int out_size = static_cast<unsigned int>(out.size());
  const int rv = BZ2_bzBuffToBuffCompress(out.data(), &out_size, const_cast<char*>(data.data()),
                                          static_cast<unsigned int>(data.size()), level, 0, 0);
  if (rv != BZ_OK) abort();
  return Bytes(out.data(), out_size);
}

Bytes NoisyBytes(size_t size, uint32_t seed) {
  Bytes out(size, '\0');
  uint32_t state = seed;
  for (char& c : out) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  mPath = pattern;
}

ScratchDir::~ScratchDir() {
  // Read-only directories left by a test would stop the removal.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(mPath, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(mPath, ec);
}

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes, mode_t mode) const {
  const std::string path = File(name);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  unlink(path.c_str());
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) abort();
  }
  if (chmod(path.c_str(), mode) != 0) abort();
  return path;
}

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Bytes IndexBytes(const std::vector<RawEntry>& entries) {
  Bytes index;
  for (const RawEntry& entry : entries) {
    AppendBE32(&index, entry.data_offset);
    AppendBE32(&index, entry.data_length);
    AppendBE32(&index, entry.flags);
    index += entry.name;
  }
  return index;
}

Bytes BuildArchive(const std::vector<RawItem>& items) {
  Bytes data;
  std::vector<RawEntry> entries;
  uint32_t offset = 8;
  for (const RawItem& item : items) {
    entries.push_back({offset, static_cast<uint32_t>(item.data.size()), item.flags,
                       item.name + Bytes(1, '\0')});
    data += item.data;
    offset += static_cast<uint32_t>(item.data.size());
  }
  const Bytes index = IndexBytes(entries);
  return "UPK1" + BE32(offset) + data + BE32(static_cast<uint32_t>(index.size())) + index;
}

int RunUnprivileged(int (*body)(const std::string&), const std::string& argument) {
  if (geteuid() != 0) return body(argument);
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(255);
    _exit(body(argument) & 0xFF);
  }
  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status)) return -1;
  const int code = WEXITSTATUS(wait_status);
  return code == 255 ? -1 : code;
}
