// make-update: packs an update archive for the updater.
//
//   make-update [OPTIONS] full NEW_TREE ARCHIVE
//   make-update [OPTIONS] partial OLD_TREE NEW_TREE ARCHIVE
//   make-update keygen DIR
//
// Options:
//   --optional PATH        files at or below PATH may be missing on some
//                          installations: their actions are conditional on
//                          PATH existing (repeatable)
//   --optional-from FILE   read such paths from FILE, one per line
//   --sign KEYFILE         sign the archive with this secret key
//   --version V            the version the update brings, recorded with the
//                          signature (after the subcommand; with --sign)
//
//   make-update --help | -h | --version
//
// On a terminal, standard error shows the progress on one line.
// Exit status: 0 on success, 1 on failure (one line on standard error), 2 for
// a wrong command line.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "progress_line.h"
#include "status.h"
#include "tool_cli.h"
#include "update_maker/signing_options.h"
#include "update_maker/update_maker.h"

namespace {

constexpr char kUsage[] =
    "usage: make-update [--optional PATH]... [--optional-from FILE] full NEW_TREE ARCHIVE\n"
    "       make-update [--optional PATH]... [--optional-from FILE] partial OLD_TREE NEW_TREE "
    "ARCHIVE\n"
    "       make-update keygen DIR\n"
    "  signed: full|partial ... --sign KEYFILE --version V ...\n";

constexpr char kTool[] = "make-update";

int Usage() { return toolcli::UsageError(kUsage); }

int Failure(const std::string& text) {
  fprintf(stderr, "make-update: %s\n", text.c_str());
  return 1;
}

// "comparing 3/40 files, 1.2 MiB/8.0 MiB: sub/x.bin"
std::string ProgressText(const UpdateProgress& progress) {
  return std::string(progress.step) + " " + std::to_string(progress.files_done) + "/" +
         std::to_string(progress.files_total) + " " + progress.unit + ", " +
         toolcli::HumanBytes(progress.bytes_done) + "/" + toolcli::HumanBytes(progress.bytes_total) +
         ": " + progress.current;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "keygen") == 0) return RunKeygen(argc, argv);
  const int standard = toolcli::HandleHelpOrVersion(argc, argv, kTool, kUsage);
  if (standard >= 0) return standard;
  UpdateRequest request;
  std::vector<std::string> positional;
  std::string error;
  bool options_done = false;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (toolcli::IsHelp(argv[i])) {
      return toolcli::PrintHelp(kUsage);
    } else if (arg == "--optional" && i + 1 < argc) {
      if (request.optional.Add(argv[++i], &error) != kStatusOk) return Failure(error);
    } else if (arg == "--optional-from" && i + 1 < argc) {
      if (request.optional.AddFromFile(argv[++i], &error) != kStatusOk) return Failure(error);
    } else if (TakeSigningOption(argc, argv, &i, !positional.empty(), &request)) {
      continue;
    } else if (arg == "--optional" || arg == "--optional-from" || arg == "--sign" ||
               (arg == "--version" && !positional.empty())) {
      return Usage();
    } else {
      return toolcli::UnknownOption(kTool, argv[i], kUsage);
    }
  }
  if (positional.size() == 3 && positional[0] == "full") {
    request.new_tree = positional[1];
    request.archive = positional[2];
  } else if (positional.size() == 4 && positional[0] == "partial") {
    request.old_tree = positional[1];
    request.new_tree = positional[2];
    request.archive = positional[3];
  } else {
    return Usage();
  }
  const std::string signing_problem = SigningOptionsProblem(request);
  if (!signing_problem.empty()) {
    fprintf(stderr, "make-update: %s\n", signing_problem.c_str());
    return 2;
  }

  UpdateSummary summary;
  toolcli::ProgressLine progress_line(stderr);
  UpdateProgressSink progress;
  if (progress_line.enabled()) {
    progress = [&progress_line](const UpdateProgress& now) {
      if (progress_line.Due()) progress_line.Show(ProgressText(now));
    };
  }
  const int status = MakeUpdate(request, &summary, &error, progress);
  progress_line.Clear();
  for (const std::string& warning : summary.warnings) {
    fprintf(stderr, "make-update: warning: %s\n", warning.c_str());
  }
  if (status != kStatusOk) return Failure(error);
  printf("%s: %d added, %d patched, %d removed, %d unchanged", request.archive.c_str(),
         summary.added, summary.patched, summary.removed, summary.unchanged);
  printf(summary.linked > 0 ? ", %d linked\n" : "\n", summary.linked);
  // The archive is made, but a caller that reads the summary would not know.
  if (fflush(stdout) != 0 || ferror(stdout)) return Failure("cannot write the summary");
  return 0;
}
