#!/usr/bin/env bash
# Compares updiff with bsdiff/bspatch on pairs that differ the way two
# releases do, and prints one table:
#   - the updater, built twice from the project's sources: the second time
#     with one message of its update thread reworded and one small function
#     added to its first source file (which moves all the code after it);
#   - make-update, built twice: one constant of its code changed and one
#     small function added;
#   - a generated binary-like file of about 20 MB with scattered insertions.
# usage: bench/updiff/run.sh BUILD_DIR [REV]   (a build with BUILD_BENCH=ON)
# The program pairs are built from the working tree, or from commit REV when
# given: the working tree changes as people edit it, so runs meant to be
# compared should name the same REV.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [REV]}" && pwd)
rev=${2:-}
cmake --build "$build" --target updiff updiff_bench_gen updiff_vs_bsdiff >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-g++}
flags=(-O2 -std=c++20 -static-libstdc++ -s)

# copy_sources DIR: the project's sources that the programs are built from.
copy_sources() {
  mkdir -p "$1"
  if [ -n "$rev" ]; then
    git -C "$root" archive "$rev" updater tools | tar -x -C "$1"
  else
    cp -a "$root/updater" "$root/tools" "$1/"
  fi
}

build_updater() {  # SRC OUT
  "$cxx" "${flags[@]}" -I"$1/updater" -I"$1/updater/formats" \
    "$1"/updater/*.cpp "$1"/updater/formats/*.cpp -lbz2 -lpthread -o "$2"
}

build_make_update() {  # SRC OUT
  local s=$1
  "$cxx" "${flags[@]}" -I"$s/updater" -I"$s/updater/formats" -I"$s/tools/updiff" \
    -I"$s/tools/upk" -I"$s/tools/make-update" -I/usr/include/x86_64-linux-gnu \
    "$s"/tools/make-update/*.cpp "$s"/tools/updiff/{patch_maker,file_bytes,status_text}.cpp \
    "$s"/tools/upk/upk_writer.cpp "$s"/updater/formats/*.cpp -ldivsufsort -lbz2 -o "$2"
}

copy_sources "$work/a"
copy_sources "$work/b"
# add_function FILE: one line of new code at the end of FILE.
add_function() {
  echo 'int BenchReleaseChange(int x) { return x * 3 + 1; }' >>"$1"
}
# Release b of the updater.
thread_file=$(grep -l 'calling QuitProgressUI' "$work"/b/updater/*.cpp | head -1)
sed -i 's/calling QuitProgressUI/calling QuitProgressUI now/' "$thread_file"
add_function "$(ls "$work"/b/updater/*.cpp | head -1)"
# Release b of make-update.
sed -i 's/for (int n = 1; taken.count(name)/for (int n = 2; taken.count(name)/' \
  "$work/b/tools/make-update/update_maker.cpp"
add_function "$(ls "$work"/b/tools/make-update/*.cpp | head -1)"

echo "building the release pairs..." >&2
build_updater "$work/a" "$work/updater.1"
build_updater "$work/b" "$work/updater.2"
build_make_update "$work/a" "$work/make-update.1"
build_make_update "$work/b" "$work/make-update.2"
"$build/bench/updiff_bench_gen" "$work/generated.1" "$work/generated.2"

"$build/bench/updiff_vs_bsdiff" "$build/bin/updiff" \
  updater "$work/updater.1" "$work/updater.2" \
  make-update "$work/make-update.1" "$work/make-update.2" \
  generated-20MB "$work/generated.1" "$work/generated.2"
