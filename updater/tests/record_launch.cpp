// record_launch: a stand-in for the relaunched application. It writes what
// it was started with into the file named by RECORD_LAUNCH_FILE:
//   argc=N
//   arg[i]=TEXT          (one line per argument after the program)
//   cwd=PATH
//   NO_EM_RESTART=TEXT   (or "NO_EM_RESTART unset")
//   VNT_LAUNCHED_CHILD=TEXT (or "VNT_LAUNCHED_CHILD unset")
//   inherited_fds=N      (descriptors open besides 0, 1 and 2)
// The file is written beside its final name and renamed, so a reader never
// sees half of it. Exit status 0, or 1 when it cannot record.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void AddVariable(std::string* out, const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    *out += std::string(name) + " unset\n";
  } else {
    *out += std::string(name) + "=" + value + "\n";
  }
}

int CountInheritedDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int own = dirfd(dir);
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd > STDERR_FILENO && fd != own) ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const char* target = std::getenv("RECORD_LAUNCH_FILE");
  if (target == nullptr || target[0] == '\0') return 1;

  std::string out = "argc=" + std::to_string(argc) + "\n";
  for (int i = 1; i < argc; ++i) out += "arg[" + std::to_string(i) + "]=" + argv[i] + "\n";
  char cwd[4096];
  out += std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  AddVariable(&out, "NO_EM_RESTART");
  AddVariable(&out, "VNT_LAUNCHED_CHILD");
  out += "inherited_fds=" + std::to_string(CountInheritedDescriptors()) + "\n";

  std::string partial = std::string(target) + ".partial";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 1;
  bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written) return 1;
  return std::rename(partial.c_str(), target) == 0 ? 0 : 1;
}
