// Writes two "releases" of a generated binary-like file of about SIZE bytes
// with EDITS scattered insertions and deletions between them.
//   updiff_bench_gen OLD NEW [SIZE [EDITS]]

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "binary_like.h"

namespace {

bool Write(const char* path, const std::vector<unsigned char>& bytes) {
  FILE* out = fopen(path, "wb");
  if (!out) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    fputs("usage: updiff_bench_gen OLD NEW [SIZE [EDITS]]\n", stderr);
    return 2;
  }
  const size_t size = argc > 3 ? strtoull(argv[3], nullptr, 10) : 20u << 20;
  const int edits = argc > 4 ? atoi(argv[4]) : 200;
  if (!Write(argv[1], MakeBinaryLike(2024, size, {})) ||
      !Write(argv[2], MakeBinaryLike(2024, size, MakeScatteredEdits(77, edits)))) {
    perror("updiff_bench_gen");
    return 1;
  }
  return 0;
}
