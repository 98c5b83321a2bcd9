#!/usr/bin/env bash
# What checking signatures costs a full update: the same signed archive of
# about TOTAL_MB megabytes in FILES files (make_trees.py) applied into an
# empty installation on CORES cores (taskset), by turns without the
# installation's key (nothing is checked: the signature item is ignored) and
# with it (the record is checked, and every item's stored bytes are hashed
# as they are read). Prints each round's times and the ratio of the medians,
# signed / unsigned, of the wall time and of the CPU time (user + system,
# which a busy machine disturbs less).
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
  # Wall and CPU seconds of the child, as "WALL CPU".
  (cd "$work/install" && python3 -c '
import os, resource, subprocess, sys, time
t0 = time.monotonic()
subprocess.run(sys.argv[1:], check=True)
wall = time.monotonic() - t0
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f" % (wall, r.ru_utime + r.ru_stime))
' taskset -c "0-$((cores - 1))" "$bin/updater" "$work/update")
  [[ $(cat "$work/update/update.status") == succeeded ]] || {
    echo "signed.sh: the update failed: $(cat "$work/update/update.status")" >&2
    exit 1
  }
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

uw=() uc=() sw=() sc=()
printf '%6s | %9s %9s | %9s %9s\n' round "wall" "" "cpu" ""
printf '%6s | %9s %9s | %9s %9s\n' "" unsigned signed unsigned signed
for ((i = 1; i <= rounds; i++)); do
  read -r u_wall u_cpu < <(run no)
  read -r s_wall s_cpu < <(run yes)
  uw+=("$u_wall") uc+=("$u_cpu") sw+=("$s_wall") sc+=("$s_cpu")
  printf '%6s | %9s %9s | %9s %9s\n' "$i" "$u_wall" "$s_wall" "$u_cpu" "$s_cpu"
done
m() { printf '%s\n' "$@" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
muw=$(m "${uw[@]}") msw=$(m "${sw[@]}") muc=$(m "${uc[@]}") msc=$(m "${sc[@]}")
printf '%6s | %9s %9s | %9s %9s\n' median "$muw" "$msw" "$muc" "$msc"
echo "signed / unsigned on $cores cores: wall $(ratio "$msw" "$muw"), cpu $(ratio "$msc" "$muc")"
