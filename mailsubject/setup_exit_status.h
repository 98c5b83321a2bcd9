#ifndef mailsubject_setup_exit_status_h__
#define mailsubject_setup_exit_status_h__

// The exit status that carries a failed set-up status: the process keeps
// only its low eight bits, so a status whose low byte is 0 would read as
// success; that case exits with 1.

#include "nscore.h"

inline int SetupFailureExitStatus(nsresult aStatus) {
  int lowByte = static_cast<int>(aStatus & 0xFF);
  return lowByte ? lowByte : 1;
}

#endif  // mailsubject_setup_exit_status_h__
