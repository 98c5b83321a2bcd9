#!/usr/bin/env bash
# Compares updiff (on 1 and on 4 cores, and each of its two kinds of patch)
# with bsdiff, xdelta3 and zstd --patch-from on pairs of real releases and a
# generated pair, and prints one table (sizes after compression, generation
# and application times, peak memory, ratios to bsdiff):
#   - pairs of released x86-64 programs, fetched with `npm pack` into a
#     cache folder (UPDIFF_BENCH_CACHE, default ~/.cache/updiff-bench) that
#     is kept for the next run: esbuild and lefthook (Go), biome, swc and
#     lightningcss (Rust; swc and lightningcss are shared objects);
#   - a pair of about 93 MB each (a runtime's single binary, two releases),
#     the 100 MB case; PAIRS=small leaves it out;
#   - a generated binary-like file of about 20 MB with scattered insertions.
# Then the suffix sort beside libdivsufsort on each pair's old file (wall
# and CPU time of all threads, on the four cores).
# usage: [BASELINE=OLDER_UPDIFF] [PAIRS=small] [CORES=0-3] [CORE=0] bench/updiff/run.sh BUILD_DIR
#   (a build with BUILD_BENCH=ON; BASELINE adds rows of an older updiff
#   binary on 1 and 4 cores, for before/after figures; CORES are the cores
#   of the 4-core runs, CORE the one of the 1-core runs)
# Needs npm, bsdiff, xdelta3, zstd and taskset.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
cmake --build "$build" --target updiff updiff_bench_gen updiff_bench_kind updiff_vs_bsdiff \
  updiff_bench_sort >/dev/null
cache=${UPDIFF_BENCH_CACHE:-$HOME/.cache/updiff-bench}
mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fetch PACKAGE VERSION FILE-IN-PACKAGE NAME: one file of a published
# package, into the cache unless it is there already.
fetch() {
  [[ -s $cache/$4 ]] && return
  local dir="$work/pkg-$RANDOM"
  mkdir -p "$dir"
  (cd "$dir" && npm pack --silent "$1@$2" >/dev/null && tar -xzf ./*.tgz)
  cp "$dir/package/$3" "$cache/$4.part"
  mv "$cache/$4.part" "$cache/$4"
  rm -rf "$dir"
}

echo "fetching the release pairs into $cache..." >&2
fetch @esbuild/linux-x64 0.19.11 bin/esbuild esbuild.1
fetch @esbuild/linux-x64 0.19.12 bin/esbuild esbuild.2
fetch @biomejs/cli-linux-x64 1.5.2 biome biome.1
fetch @biomejs/cli-linux-x64 1.5.3 biome biome.2
fetch @swc/core-linux-x64-gnu 1.3.100 swc.linux-x64-gnu.node swc.1
fetch @swc/core-linux-x64-gnu 1.3.101 swc.linux-x64-gnu.node swc.2
fetch lefthook-linux-x64 1.5.5 bin/lefthook lefthook.1
fetch lefthook-linux-x64 1.5.6 bin/lefthook lefthook.2
fetch lightningcss-linux-x64-gnu 1.22.0 lightningcss.linux-x64-gnu.node lightningcss.1
fetch lightningcss-linux-x64-gnu 1.22.1 lightningcss.linux-x64-gnu.node lightningcss.2
large=()
if [[ ${PAIRS:-all} != small ]]; then
  fetch @oven/bun-linux-x64 1.0.20 bin/bun bun.1
  fetch @oven/bun-linux-x64 1.0.21 bin/bun bun.2
  large=(bun "$cache/bun.1" "$cache/bun.2")
fi
"$build/bench/updiff_bench_gen" "$work/generated.1" "$work/generated.2"

pairs=()
for name in esbuild lefthook biome swc lightningcss; do
  pairs+=("$name" "$cache/$name.1" "$cache/$name.2")
done
TMPDIR=$work "$build/bench/updiff_vs_bsdiff" "$build/bin/updiff" "$build/bench/updiff_bench_kind" \
  "${pairs[@]}" "${large[@]}" \
  generated "$work/generated.1" "$work/generated.2"
echo
olds=()
for ((i = 1; i < ${#pairs[@]}; i += 3)); do olds+=("${pairs[i]}"); done
[[ ${#large[@]} -gt 0 ]] && olds+=("${large[1]}")
taskset -c "${CORES:-0-3}" "$build/bench/updiff_bench_sort" 4 "${olds[@]}" "$work/generated.1"
