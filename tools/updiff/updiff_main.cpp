// updiff: makes an uncompressed patch that turns one file into another (an
// "UPDIFX10" patch for x86-64 programs where it is smaller, else "UPDIFF10"),
// or applies either kind with the updater's own patch code.
//
//   updiff OLD NEW PATCH
//   updiff --apply OLD PATCH OUT
//   updiff --help | -h | --version
//
// Exit status: 0 on success, 1 on failure (one line on standard error), 2 for
// a wrong command line.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "any_patch.h"
#include "exe_patch_maker.h"
#include "file_bytes.h"
#include "patch_maker.h"
#include "output_file.h"
#include "status.h"
#include "tool_cli.h"
#include "ups.h"

namespace {

constexpr char kUsage[] =
    "usage: updiff OLD NEW PATCH\n"
    "       updiff --apply OLD PATCH OUT\n";

int Failure(const std::string& text) {
  fprintf(stderr, "updiff: %s\n", text.c_str());
  return 1;
}

int MakeCommand(const std::string& old_path, const std::string& new_path,
                const std::string& patch_path) {
  std::string error = OutputPathProblem(patch_path, {old_path, new_path});
  if (!error.empty()) return Failure(error);
  std::vector<unsigned char> old_bytes;
  std::vector<unsigned char> new_bytes;
  if (ReadFileBytes(old_path, &old_bytes, nullptr, &error) != kStatusOk) return Failure(error);
  if (ReadFileBytes(new_path, &new_bytes, nullptr, &error) != kStatusOk) return Failure(error);
  std::vector<unsigned char> patch;
  const int status = MakeSmallestPatch(old_bytes.data(), old_bytes.size(), new_bytes.data(),
                                       new_bytes.size(), PatchThreads(), &patch);
  if (status != kStatusOk) {
    return Failure("cannot make a patch from " + old_path + " to " + new_path + ": " +
                   UpdaterStatusText(status));
  }
  if (WriteFileBytes(patch_path, patch, 0644, &error) != kStatusOk) return Failure(error);
  return 0;
}

int ApplyCommand(const std::string& old_path, const std::string& patch_path,
                 const std::string& out_path) {
  std::string error = OutputPathProblem(out_path, {old_path, patch_path});
  if (!error.empty()) return Failure(error);
  const int patch_fd = open(patch_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (patch_fd < 0) return Failure(patch_path + ": cannot open: " + strerror(errno));
  AnyPatchHeader header;
  int status = AnyPatchReadHeader(patch_fd, &header);
  if (status != kStatusOk) {
    close(patch_fd);
    return Failure(patch_path + ": not a valid patch: " + UpdaterStatusText(status));
  }
  std::vector<unsigned char> old_bytes;
  mode_t old_mode = 0644;
  if (ReadFileBytes(old_path, &old_bytes, &old_mode, &error) != kStatusOk) {
    close(patch_fd);
    return Failure(error);
  }
  if (old_bytes.size() != header.SourceSize() ||
      UPS_Crc32(old_bytes.data(), old_bytes.size()) != header.SourceCrc32()) {
    close(patch_fd);
    return Failure(old_path + ": not the file that " + patch_path +
                   " applies to (size or checksum differs)");
  }
  // Like the updater, the patched file keeps the old file's permission bits.
  PendingFile out;
  status = out.Create(out_path, old_mode, &error);
  if (status != kStatusOk) {
    close(patch_fd);
    return Failure(error);
  }
  status = AnyPatchApply(header, patch_fd, old_bytes.data(), out.Descriptor());
  close(patch_fd);
  if (status != kStatusOk) {
    return Failure("applying " + patch_path + " failed: " + UpdaterStatusText(status));
  }
  if (out.Commit(&error) != kStatusOk) return Failure(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int standard = toolcli::HandleHelpOrVersion(argc, argv, "updiff", kUsage);
  if (standard >= 0) return standard;
  if (argc == 5 && strcmp(argv[1], "--apply") == 0) return ApplyCommand(argv[2], argv[3], argv[4]);
  if (argc == 4 && argv[1][0] != '-') return MakeCommand(argv[1], argv[2], argv[3]);
  if (argc > 1 && argv[1][0] == '-' && strcmp(argv[1], "--apply") != 0) {
    return toolcli::UnknownOption("updiff", argv[1], kUsage);
  }
  return toolcli::UsageError(kUsage);
}
