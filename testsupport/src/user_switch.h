#ifndef testsupport_src_user_switch_h__
#define testsupport_src_user_switch_h__

// The user nobody, and becoming it in a freshly forked child.

#include <sys/types.h>

#include <string>
#include <vector>

#include "testsupport/run_program.h"

namespace testsupport {

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// The ids of nobody; false when the system has no such user.
bool LookUpNobody(UserIds* ids);

// Drops every group and becomes `user`. Async-signal-safe: meant for the
// child between fork and exec.
bool SwitchTo(const UserIds& user);

// RunProgram's work; the child becomes `user` before the exec when given.
RunResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options,
                     const UserIds* user);

}  // namespace testsupport

#endif  // testsupport_src_user_switch_h__
