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
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "any_patch.h"
#include "exe_parallel.h"
#include "exe_patch_maker.h"
#include "file_bytes.h"
#include "mapped_file.h"
#include "patch_maker.h"
#include "output_file.h"
#include "status.h"
#include "tool_cli.h"
#include "ups.h"
#include "usable_cores.h"

namespace {

constexpr char kUsage[] =
    "usage: updiff OLD NEW PATCH\n"
    "       updiff --apply OLD PATCH OUT\n";

// Adds the prefix and the newline, so the text should carry neither. Returning 1 lets a command
// end with "return Failure(...)".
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

bool WriteToPending(void* context, const unsigned char* data, size_t size) {
  return static_cast<PendingFile*>(context)->Write(data, size, nullptr) == kStatusOk;
}

// Threads for the old file's checksum and for a plain patch, whose pieces
// are made apart while this thread writes them out in order.
constexpr int kApplyMaxThreads = 8;

// A plain patch applied from memory: the patch and the old file are mapped,
// not read, and the pieces are made on the usable cores.
int ApplyPlain(const UPSPatchHeader& header, int patch_fd, const std::string& patch_path,
               const unsigned char* source, PendingFile* out) {
  MappedFile patch;
  std::string error;
  const uint64_t size = UPS_PatchSize(&header);  // the file's size: UPS_ReadHeader checked it
  if (patch.Map(patch_fd, static_cast<size_t>(size), patch_path, &error) != kStatusOk) return kStatusRead;
  return UPS_ApplyPatchMemoryParallel(&header, patch.data() + kUPSHeaderSize, patch.size() - kUPSHeaderSize,
                                      source, UsableCores(kApplyMaxThreads), WriteToPending, out);
}

// What an executable patch works on: a copy of the old file (labelled in
// place, then dropped) and the mapped patch, both let go as soon as the
// inner patch has been applied.
struct ExecutableInputs {
  std::unique_ptr<unsigned char[]> old_copy;
  std::unique_ptr<MappedFile> patch;
};

// An executable patch applied from memory on the usable cores.
int ApplyExecutable(const UPEPatchHeader& header, int patch_fd, const std::string& patch_path,
                    std::unique_ptr<MappedFile> old_map, PendingFile* out) {
  // Buffers of 256 KiB or more are mapped on their own and given back when
  // freed: otherwise the allocator raises its threshold after the first
  // such frees and keeps the reference tables of the old file, freed before
  // the inner patch is applied, in its heaps.
  (void)mallopt(M_MMAP_THRESHOLD, 256 << 10);
  ExecutableInputs inputs;
  const int threads = UsableCores(kApplyMaxThreads);
  inputs.old_copy.reset(new (std::nothrow) unsigned char[old_map->size()]);
  if (!inputs.old_copy) return kStatusNoMemory;
  ExeCopyParallel(inputs.old_copy.get(), old_map->data(), old_map->size(), threads);
  old_map.reset();
  inputs.patch = std::make_unique<MappedFile>();
  std::string error;
  const uint64_t size = UPE_PatchSize(&header);  // the file's size: UPE_ReadHeader checked it
  if (inputs.patch->Map(patch_fd, static_cast<size_t>(size), patch_path, &error) != kStatusOk) {
    return kStatusRead;
  }
  UPEApplyOptions options;
  options.threads = threads;
  options.keep_source = false;
  options.release = [](void* held) {
    auto* all = static_cast<ExecutableInputs*>(held);
    all->old_copy.reset();
    all->patch.reset();
  };
  options.release_context = &inputs;
  return UPE_ApplyPatchMemory(&header, inputs.patch->data() + kUPEHeaderSize,
                              inputs.patch->size() - kUPEHeaderSize, inputs.old_copy.get(), options,
                              WriteToPending, out);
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
  // The old file is mapped; an executable patch, which labels its source in
  // place, works on a copy of it.
  const TruncationGuard guard;
  auto old_map = std::make_unique<MappedFile>();
  mode_t old_mode = 0644;
  status = old_map->Open(old_path, &old_mode, &error);
  if (status != kStatusOk) {
    close(patch_fd);
    return Failure(error);
  }
  if (old_map->size() != header.SourceSize() ||
      UPS_Crc32Parallel(old_map->data(), old_map->size(), UsableCores(kApplyMaxThreads)) !=
          header.SourceCrc32()) {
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
  TruncationGuard::RemoveOnFault(out.TempPath());
  status = header.executable ? ApplyExecutable(header.exe, patch_fd, patch_path, std::move(old_map), &out)
                             : ApplyPlain(header.plain, patch_fd, patch_path, old_map->data(), &out);
  close(patch_fd);
  if (status != kStatusOk) {
    return Failure("applying " + patch_path + " failed: " + UpdaterStatusText(status));
  }
  TruncationGuard::RemoveOnFault("");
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
