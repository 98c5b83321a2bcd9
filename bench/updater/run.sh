#!/usr/bin/env bash
# Benchmark of the updater: applies a generated full update (about 200 MB in
# about 2,000 files of mixed sizes and compressibility, one "add" line per
# file) to a copy of an older tree, and in the same run times `bzip2 -dc` of
# every item's bytes and a plain `cp -a` of the tree. Prints the times and
# the ratio of the updater's time to the sum of the other two.
#   bench/updater/run.sh [BIN_DIR [TOTAL_MB [FILES]]]   (BIN_DIR: build/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
total_mb=${2:-200}
files=${3:-2000}
for tool in updater upk; do
  [[ -x "$bin/$tool" ]] || { echo "run.sh: $bin/$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== generating trees in $work"
python3 "$here/make_trees.py" "$work/trees" "$total_mb" "$files"

echo "== making the update"
mkdir -p "$work/update"
(cd "$work/trees/new" && find . -type f -printf '%P\n' | LC_ALL=C sort |
   sed 's/.*/add "&"/' > "$work/update.manifest")
cp "$work/update.manifest" "$work/trees/new/update.manifest"
(cd "$work/trees/new" && find . -type f -printf '%P\n' | LC_ALL=C sort > "$work/items")
# One upk call for all items: xargs could split a long list into several
# calls, each of which would replace the archive with its part.
mapfile -t items < "$work/items"
"$bin/upk" create "$work/update/update.upk" -C "$work/trees/new" "${items[@]}"
rm "$work/trees/new/update.manifest"
python3 "$here/item_bytes.py" "$work/update/update.upk" update.manifest > "$work/items.bz2"
echo "archive: $(du -m "$work/update/update.upk" | cut -f1) MB"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

cp -a "$work/trees/old" "$work/install"
sync
echo "== updater"
t0=$(now)
(cd "$work/install" && "$bin/updater" "$work/update")
t1=$(now)
status=$(cat "$work/update/update.status")
echo "update.status: $status"
if ! diff -rq "$work/install" "$work/trees/new" >/dev/null; then
  echo "run.sh: the updated tree differs from the new tree" >&2
  exit 1
fi

echo "== bzip2 -dc of every item's bytes"
t2=$(now)
bzip2 -dc "$work/items.bz2" > /dev/null
t3=$(now)

echo "== cp -a of the tree"
t4=$(now)
cp -a "$work/trees/old" "$work/copy"
t5=$(now)

updater_s=$(elapsed "$t0" "$t1")
bzip_s=$(elapsed "$t2" "$t3")
copy_s=$(elapsed "$t4" "$t5")
ratio=$(awk -v u="$updater_s" -v z="$bzip_s" -v c="$copy_s" 'BEGIN { printf "%.2f", u / (z + c) }')
printf 'updater:   %8.3f s\n' "$updater_s"
printf 'bzip2 -dc: %8.3f s\n' "$bzip_s"
printf 'cp -a:     %8.3f s\n' "$copy_s"
echo "ratio updater / (bzip2 -dc + cp -a): $ratio"
