/*
 * Runs functions and programs as nobody in forked children, so the test process itself keeps its
 * rights. RunAsNobody brings the function's result back as an exit status. RunProgramAsNobody
 * first tries in a throwaway child whether nobody can run the program, then hands it or a copy to
 * RunProcess with nobody's ids. GiveToNobody passes the ids to its callback through a global, so
 * two calls must not overlap.
 */
#include "testsupport/unprivileged.h"

#include <errno.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testsupport/files.h"
#include "user_switch.h"

namespace testsupport {
namespace {

UserIds gOwner;

// A non-zero return stops the walk and becomes nftw's result. lchown changes a link itself, not
// its target.
int GiveOne(const char* path, const struct stat*, int, struct FTW*) {
  return lchown(path, gOwner.uid, gOwner.gid) == 0 ? 0 : 1;
}

// Whether nobody may run the program at `path` where it lies.
bool NobodyCanRun(const std::string& path, const UserIds& nobody) {
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  // access goes by the real user id, which setuid changes too when root calls it.
  if (child == 0) _exit(SwitchTo(nobody) && access(path.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool LookUpNobody(UserIds* ids) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return false;
  *ids = {nobody->pw_uid, nobody->pw_gid};
  return true;
}

// The user id must go last: once it is given up, the process may no longer change its groups.
bool SwitchTo(const UserIds& user) {
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

bool IsRoot() { return geteuid() == 0; }

int RunAsNobody(const std::function<int()>& body) {
  UserIds nobody{};
  const bool root = IsRoot();
  if (root && !LookUpNobody(&nobody)) return -1;
  // Text still buffered would be copied into the child and could come out twice if `body` flushes.
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (root && !SwitchTo(nobody)) _exit(255);
    // An exit status holds eight bits: 256 would arrive as 0, and -1 as 255, which the parent
    // turns back into -1.
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code == 255 ? -1 : code;
}

RunResult RunProgramAsNobody(const std::vector<std::string>& argv, RunOptions options) {
  options.as_nobody = false;
  if (!IsRoot()) return RunProcess(argv, options, nullptr);
  RunResult result;
  UserIds nobody{};
  if (!LookUpNobody(&nobody)) {
    result.error = "this system has no user nobody";
    return result;
  }
  // A name without a slash is left to the PATH search at the exec, and an empty argv to
  // RunProcess, which reports it.
  if (argv.empty() || argv[0].find('/') == std::string::npos || NobodyCanRun(argv[0], nobody)) {
    return RunProcess(argv, options, &nobody);
  }
  // The build folder is out of nobody's reach: run a copy from a folder of
  // its own.
  char folder[] = "/tmp/run-as-nobody-XXXXXX";
  if (!mkdtemp(folder) || chmod(folder, 0755) != 0) {
    result.error = std::string("cannot make a folder for the program's copy: ") + strerror(errno);
    return result;
  }
  std::vector<std::string> copied = argv;
  // The text from the last slash on keeps the program's name: "/build/bin/probe" becomes "/probe"
  // below the new folder.
  copied[0] = std::string(folder) + argv[0].substr(argv[0].rfind('/'));
  bool read = false;
  const std::string program = ReadFile(argv[0], &read);
  if (read && WriteFile(copied[0], program, 0755)) {
    result = RunProcess(copied, options, &nobody);
  } else {
    result.error = "cannot copy " + argv[0] + " where nobody may run it";
  }
  RemoveTree(folder);
  return result;
}

bool GiveToNobody(const std::string& path) {
  if (!IsRoot()) return true;
  if (!LookUpNobody(&gOwner)) return false;
  // FTW_PHYS keeps the walk from following links out of the tree; 16 limits the directories nftw
  // holds open at once.
  return nftw(path.c_str(), GiveOne, 16, FTW_PHYS) == 0;
}

}  // namespace testsupport
