#!/usr/bin/env bash
# Benchmark of the updater on 1, 2 and 4 cores (taskset), in one run:
#   full:    a generated update of about TOTAL_MB megabytes in FILES files
#            (one "add" line per file) applied into an empty directory;
#   partial: an update of every fourth file applied over an existing tree
#            (the older release: each file replaced is backed up first).
# Beside each, on the same cores: `bzip2 -dc` of every item's bytes plus a
# `cp -a` of the files the update writes (bzip2 runs on one core whatever it
# is given), and `lbzip2 -d -n N` of the same bytes plus the same copy.
# Prints the times and the ratios updater / (bzip2 -dc + cp) and
# updater / (lbzip2 + cp). BASELINE=DIR adds the updater of DIR/updater (an
# older build) to every row, for before/after figures.
#   bench/updater/run.sh [BIN_DIR [TOTAL_MB [FILES]]]   (BIN_DIR: build/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
total_mb=${2:-200}
files=${3:-2000}
baseline=${BASELINE:-}
for tool in updater upk; do
  [[ -x "$bin/$tool" ]] || { echo "run.sh: $bin/$tool is missing" >&2; exit 2; }
done
for tool in bzip2 lbzip2 taskset; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== generating trees in $work"
python3 "$here/make_trees.py" "$work/trees" "$total_mb" "$files"
(cd "$work/trees/new" && find . -type f -printf '%P\n' | LC_ALL=C sort > "$work/full.list")
awk 'NR % 4 == 1' "$work/full.list" > "$work/partial.list"

# make_update NAME: archive NAME.upk of the files in NAME.list, with its
# manifest, and NAME.bz2, the raw bytes of its items.
make_update() {
  local name=$1 items
  sed 's/.*/add "&"/' "$work/$name.list" > "$work/trees/new/update.manifest"
  # One upk call for all items: xargs could split a long list into several
  # calls, each of which would replace the archive with its part.
  mapfile -t items < "$work/$name.list"
  "$bin/upk" create "$work/$name.upk" -C "$work/trees/new" update.manifest "${items[@]}"
  rm "$work/trees/new/update.manifest"
  python3 "$here/item_bytes.py" "$work/$name.upk" update.manifest > "$work/$name.bz2"
  echo "$name update: $(wc -l < "$work/$name.list") files, archive $(du -m "$work/$name.upk" | cut -f1) MB"
}
make_update full
make_update partial

# shellcheck source-path=SCRIPTDIR source=timing.sh
source "$here/timing.sh"

# prepare NAME: a fresh update directory and installation for NAME.
prepare() {
  rm -rf "$work/update" "$work/install"
  mkdir -p "$work/update"
  cp "$work/$1.upk" "$work/update/update.upk"
  if [[ $1 == full ]]; then mkdir "$work/install"; else cp -a "$work/trees/old" "$work/install"; fi
  sync
}

# run_updater UPDATER NAME CPUS: seconds the update NAME takes on CPUS.
run_updater() {
  prepare "$2"
  local t0
  t0=$(now)
  (cd "$work/install" && taskset -c "$3" "$1" "$work/update")
  seconds_since "$t0"
  if [[ $(cat "$work/update/update.status") != succeeded ]]; then
    echo "run.sh: the $2 update failed: $(cat "$work/update/update.status")" >&2
    exit 1
  fi
  while read -r f; do
    cmp -s "$work/install/$f" "$work/trees/new/$f" || { echo "run.sh: $f differs after the $2 update" >&2; exit 1; }
  done < "$work/$2.list"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

printf '%-8s %5s | %9s %9s %9s | %8s %8s' update cores updater bzip2+cp lbzip2+cp "/bzip2" "/lbzip2"
[[ -n $baseline ]] && printf ' | %9s %8s %8s' baseline "/bzip2" "/lbzip2"
printf '\n'
for name in full partial; do
  copy_s=$(copy_files "$work/trees/new" "$work/$name.list" "$work/copy")
  bzip1_s=$(sum "$(decode 0 bzip2 -dc "$work/$name.bz2")" "$copy_s")
  for cores in 1 2 4; do
    cpus=0-$((cores - 1))
    updater_s=$(run_updater "$bin/updater" "$name" "$cpus")
    bzip_s=$(sum "$(decode "$cpus" bzip2 -dc "$work/$name.bz2")" "$copy_s")
    lbzip_s=$(sum "$(decode "$cpus" lbzip2 -d -n "$cores" -c "$work/$name.bz2")" "$copy_s")
    printf '%-8s %5s | %9s %9s %9s | %8s %8s' "$name" "$cores" "$updater_s" "$bzip_s" "$lbzip_s" \
      "$(ratio "$updater_s" "$bzip1_s")" "$(ratio "$updater_s" "$lbzip_s")"
    if [[ -n $baseline ]]; then
      base_s=$(run_updater "$baseline/updater" "$name" "$cpus")
      printf ' | %9s %8s %8s' "$base_s" "$(ratio "$base_s" "$bzip1_s")" "$(ratio "$base_s" "$lbzip_s")"
    fi
    printf '\n'
  done
done
echo "Seconds. /bzip2: the updater's time over the one-core bzip2 -dc + cp; /lbzip2: over lbzip2 -d -n N + cp on the same cores."
