#!/usr/bin/env bash
# Compares updiff (on 1 and on 4 cores) with bsdiff, xdelta3 and zstd
# --patch-from on pairs of real releases and a generated pair, and prints
# one table (sizes after compression, generation and application times,
# peak memory, ratios to bsdiff):
#   - three pairs of released binaries, fetched with `npm pack` into a
#     scratch folder that is removed at the end;
#   - a pair of about 93 MB each (a runtime's single binary, two releases),
#     the 100 MB case; PAIRS=small leaves it out;
#   - a generated binary-like file of about 20 MB with scattered insertions.
# usage: [BASELINE=OLDER_UPDIFF] bench/updiff/run.sh BUILD_DIR
#   (a build with BUILD_BENCH=ON; BASELINE adds rows of an older updiff
#   binary on 1 and 4 cores, for before/after figures)
# Needs npm, bsdiff, xdelta3, zstd and taskset.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
cmake --build "$build" --target updiff updiff_bench_gen updiff_vs_bsdiff >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fetch PACKAGE VERSION FILE-IN-PACKAGE OUT: one file of a published package.
fetch() {
  local dir="$work/pkg-$RANDOM"
  mkdir -p "$dir"
  (cd "$dir" && npm pack --silent "$1@$2" >/dev/null && tar -xzf ./*.tgz)
  cp "$dir/package/$3" "$4"
  rm -rf "$dir"
}

echo "fetching the release pairs..." >&2
fetch @esbuild/linux-x64 0.19.11 bin/esbuild "$work/esbuild.1"
fetch @esbuild/linux-x64 0.19.12 bin/esbuild "$work/esbuild.2"
fetch @biomejs/cli-linux-x64 1.5.2 biome "$work/biome.1"
fetch @biomejs/cli-linux-x64 1.5.3 biome "$work/biome.2"
fetch @swc/core-linux-x64-gnu 1.3.100 swc.linux-x64-gnu.node "$work/swc.1"
fetch @swc/core-linux-x64-gnu 1.3.101 swc.linux-x64-gnu.node "$work/swc.2"
large=()
if [[ ${PAIRS:-all} != small ]]; then
  fetch @oven/bun-linux-x64 1.0.20 bin/bun "$work/bun.1"
  fetch @oven/bun-linux-x64 1.0.21 bin/bun "$work/bun.2"
  large=(bun "$work/bun.1" "$work/bun.2")
fi
"$build/bench/updiff_bench_gen" "$work/generated.1" "$work/generated.2"

TMPDIR=$work "$build/bench/updiff_vs_bsdiff" "$build/bin/updiff" \
  esbuild "$work/esbuild.1" "$work/esbuild.2" \
  biome "$work/biome.1" "$work/biome.2" \
  swc "$work/swc.1" "$work/swc.2" \
  "${large[@]}" \
  generated "$work/generated.1" "$work/generated.2"
