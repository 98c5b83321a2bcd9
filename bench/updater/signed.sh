#!/usr/bin/env bash
# What checking signatures costs a full update: the same signed archive of
# about TOTAL_MB megabytes in FILES files (make_trees.py) applied into an
# empty installation on CORES cores (taskset), by turns without the
# installation's key (nothing is checked: the signature item is ignored) and
# with it (the record is checked, and every item's stored bytes are hashed
# as they are read). Prints each round's times and the ratio of the medians,
# signed / unsigned.
#   bench/updater/signed.sh [BIN_DIR [TOTAL_MB [FILES [CORES [ROUNDS]]]]]   (BIN_DIR: build/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
total_mb=${2:-200}
files=${3:-2000}
cores=${4:-4}
rounds=${5:-5}
for tool in updater make-update; do
  [[ -x "$bin/$tool" ]] || { echo "signed.sh: $bin/$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-signed-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== generating trees in $work"
python3 "$here/make_trees.py" "$work/trees" "$total_mb" "$files"
mkdir "$work/keys"
"$bin/make-update" keygen "$work/keys" > /dev/null
"$bin/make-update" full --sign "$work/keys/update-signing.key" --version 1.0 "$work/trees/new" "$work/full.upk"
echo "archive: $(du -m "$work/full.upk" | cut -f1) MB"

now() { date +%s.%N; }

# run KEYED: seconds a full update takes, with the key installed or not.
run() {
  rm -rf "$work/update" "$work/install"
  mkdir -p "$work/update" "$work/install"
  cp "$work/full.upk" "$work/update/update.upk"
  [[ $1 == yes ]] && cp "$work/keys/update-signing.pub" "$work/install/"
  sync
  local t0 t1
  t0=$(now)
  (cd "$work/install" && taskset -c "0-$((cores - 1))" "$bin/updater" "$work/update")
  t1=$(now)
  [[ $(cat "$work/update/update.status") == succeeded ]] || {
    echo "signed.sh: the update failed: $(cat "$work/update/update.status")" >&2
    exit 1
  }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

unsigned=()
signed=()
printf '%5s | %9s %9s\n' round unsigned signed
for ((i = 1; i <= rounds; i++)); do
  u=$(run no)
  s=$(run yes)
  unsigned+=("$u")
  signed+=("$s")
  printf '%5s | %9s %9s\n' "$i" "$u" "$s"
done
mu=$(printf '%s\n' "${unsigned[@]}" | median)
ms=$(printf '%s\n' "${signed[@]}" | median)
printf 'median | %9s %9s   signed / unsigned = %s (%s cores)\n' "$mu" "$ms" \
  "$(awk -v a="$ms" -v b="$mu" 'BEGIN { printf "%.3f", a / b }')" "$cores"
