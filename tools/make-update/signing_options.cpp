/*
 * Handles the command line of signed updates: the keygen subcommand, and the --sign and --version
 * options of the others. TakeSigningOption only stores values, so SigningOptionsProblem has to run
 * after the last argument, when both options have had their chance to appear.
 */
#include "update_maker/signing_options.h"

#include <cstdio>
#include <cstring>

#include "signed_archive.h"
#include "signing/dotted_version.h"
#include "status.h"

int RunKeygen(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '\0') {
    fputs("usage: make-update keygen DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[2];
  std::string error;
  if (MakeUpdateSigningKeys(dir, &error) != kStatusOk) {
    fprintf(stderr, "make-update: %s\n", error.c_str());
    return 1;
  }
  printf("%s/%s: secret key (keep it private); %s/%s: public key (install it in the installation root)\n",
         dir.c_str(), kSecretKeyFileName, dir.c_str(), kPublicKeyFileName);
  // Output is buffered, so a failed write may show only at the flush.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fputs("make-update: cannot write the summary\n", stderr);
    return 1;
  }
  return 0;
}

bool TakeSigningOption(int argc, char** argv, int* i, bool after_subcommand, UpdateRequest* request) {
  if (*i + 1 >= argc) return false;
  std::string* value = nullptr;
  if (strcmp(argv[*i], "--sign") == 0) value = &request->sign_key_file;
  // Before the subcommand --version is not taken, and the caller gets false.
  if (strcmp(argv[*i], "--version") == 0 && after_subcommand) value = &request->version;
  if (!value) return false;
  *value = argv[++*i];
  return true;
}

std::string SigningOptionsProblem(const UpdateRequest& request) {
  // An empty value counts as not given: --sign KEY --version "" is refused here.
  if (request.sign_key_file.empty() != request.version.empty()) {
    return "--sign and --version go together: a signed update records the version it brings";
  }
  if (!request.version.empty() && !ParseDottedVersion(request.version, nullptr)) {
    return "--version " + request.version + ": not a dotted version (numbers and dots, such as 2.1.0)";
  }
  return std::string();
}
