// minidump-info DUMP: prints what a minidump holds (the crash, the threads,
// the modules, the streams). Exit status 1 for a file that cannot be read,
// is not a minidump or is cut short; 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "minidump_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: minidump-info DUMP\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "minidump-info: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    fprintf(stderr, "minidump-info: %s: cannot be read\n", argv[1]);
    return 1;
  }
  DumpSummary summary;
  std::string problem;
  switch (ReadMinidump(bytes.data(), bytes.size(), &summary, &problem)) {
    case ReadStatus::kNotMinidump:
      fprintf(stderr, "minidump-info: %s: not a minidump\n", argv[1]);
      return 1;
    case ReadStatus::kCutShort:
      fprintf(stderr, "minidump-info: %s: cut short (%s reaches past the end)\n", argv[1], problem.c_str());
      return 1;
    case ReadStatus::kOk:
      break;
  }
  fputs(FormatSummary(summary).c_str(), stdout);
  return 0;
}
