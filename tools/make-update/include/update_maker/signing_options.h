#ifndef make_update_signing_options_h__
#define make_update_signing_options_h__

// The command line of signed updates:
//
//   make-update keygen DIR
//   make-update full|partial ... --sign KEYFILE --version V ...
//
// "--version" counts only after the subcommand: as the first argument it
// asks for the tool's own version.

#include <string>

#include "update_maker/update_maker.h"

// Runs "make-update keygen DIR" (argv[1] is "keygen") and returns the exit
// status: 0, 1 when the keys cannot be written (one line on standard
// error), 2 for a wrong command line.
int RunKeygen(int argc, char** argv);

// Takes "--sign KEYFILE" or "--version V" at argv[*i] into `request`,
// moving *i past its value: true when taken.
bool TakeSigningOption(int argc, char** argv, int* i, bool after_subcommand, UpdateRequest* request);

// "" when the request's signing options fit together (both or neither, and
// a dotted version); otherwise a line that says what is wrong.
std::string SigningOptionsProblem(const UpdateRequest& request);

#endif  // make_update_signing_options_h__
