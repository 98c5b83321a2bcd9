// Writes one kind of patch, so that the benchmark shows both kinds' sizes
// beside the patch that updiff itself keeps (the smaller).
//   updiff_bench_kind plain|exe OLD NEW PATCH
// "exe" fails when the files are no x86-64 ELF files.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exe_patch_maker.h"
#include "file_bytes.h"
#include "patch_maker.h"
#include "status.h"

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[1], "plain") != 0 && strcmp(argv[1], "exe") != 0)) {
    fputs("usage: updiff_bench_kind plain|exe OLD NEW PATCH\n", stderr);
    return 2;
  }
  std::string error;
  std::vector<unsigned char> old_bytes;
  std::vector<unsigned char> new_bytes;
  if (ReadFileBytes(argv[2], &old_bytes, nullptr, &error) != kStatusOk ||
      ReadFileBytes(argv[3], &new_bytes, nullptr, &error) != kStatusOk) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<unsigned char> plain;
  int status = MakePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(), new_bytes.size(),
                         PatchThreads(), &plain);
  std::vector<unsigned char> exe;
  if (status == kStatusOk && strcmp(argv[1], "exe") == 0) {
    status = MakeExePatch(old_bytes.data(), old_bytes.size(), new_bytes.data(), new_bytes.size(),
                          plain, PatchThreads(), &exe);
  }
  if (status != kStatusOk) {
    fprintf(stderr, "cannot make the patch: %s\n", UpdaterStatusText(status));
    return 1;
  }
  if (WriteFileBytes(argv[4], strcmp(argv[1], "exe") == 0 ? exe : plain, 0644, &error) != kStatusOk) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
