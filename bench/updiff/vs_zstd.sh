#!/usr/bin/env bash
# `updiff --apply` against `zstd -d --patch-from` on the same pairs, each
# applying its own patch: updiff's raw patch (`updiff OLD NEW P`) and zstd's
# (`zstd -19 --long=31 --patch-from=OLD NEW -o P`). Both apply on 1 core and
# on 4 (taskset), writing into TMPDIR; medians of ROUNDS interleaved rounds.
#   [CORES=0-3] [ROUNDS=4] bench/updiff/vs_zstd.sh UPDIFF LABEL OLD NEW [LABEL OLD NEW]...
# bench/updater/real_mix.sh runs it on the npm releases of its mix.
set -euo pipefail
updiff=${1:?usage: vs_zstd.sh UPDIFF LABEL OLD NEW [LABEL OLD NEW]...}
shift
cores4=${CORES:-0-3}
core1=${cores4%%[-,]*}
rounds=${ROUNDS:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/updiff-vs-zstd-XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# timed CPUS COMMAND...: seconds COMMAND takes on CPUS.
timed() {
  local cpus=$1 t0
  shift
  t0=$(now)
  taskset -c "$cpus" "$@" >/dev/null 2>&1
  awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== updiff --apply vs zstd -d --patch-from in ${TMPDIR:-/tmp}; load: $(uptime | sed 's/.*load/load/')"
printf '%-10s %7s | %9s %9s | %8s %8s %8s %8s | %6s %6s\n' pair "MB" "updiff P" "zstd P" \
  "upd 1c" "zstd 1c" "upd 4c" "zstd 4c" "1c" "4c"
while (($# >= 3)); do
  label=$1 old=$2 new=$3
  shift 3
  "$updiff" "$old" "$new" "$work/$label.updiff"
  taskset -c "$cores4" zstd -q -f -19 --long=31 --patch-from="$old" "$new" -o "$work/$label.zst" 2>/dev/null
  u1=() z1=() u4=() z4=()
  for ((round = 1; round <= rounds; round++)); do
    u1+=("$(timed "$core1" "$updiff" --apply "$old" "$work/$label.updiff" "$work/out")")
    cmp -s "$work/out" "$new" || { echo "vs_zstd.sh: updiff's output differs for $label" >&2; exit 1; }
    z1+=("$(timed "$core1" zstd -q -f -d --long=31 --patch-from="$old" "$work/$label.zst" -o "$work/out")")
    cmp -s "$work/out" "$new" || { echo "vs_zstd.sh: zstd's output differs for $label" >&2; exit 1; }
    u4+=("$(timed "$cores4" "$updiff" --apply "$old" "$work/$label.updiff" "$work/out")")
    z4+=("$(timed "$cores4" zstd -q -f -d --long=31 --patch-from="$old" "$work/$label.zst" -o "$work/out")")
  done
  mu1=$(median "${u1[@]}") mz1=$(median "${z1[@]}") mu4=$(median "${u4[@]}") mz4=$(median "${z4[@]}")
  printf '%-10s %7s | %9s %9s | %8s %8s %8s %8s | %6s %6s\n' "$label" "$(($(stat -c %s "$new") >> 20))" \
    "$(($(stat -c %s "$work/$label.updiff") >> 10))K" "$(($(stat -c %s "$work/$label.zst") >> 10))K" \
    "$mu1" "$mz1" "$mu4" "$mz4" "$(ratio "$mu1" "$mz1")" "$(ratio "$mu4" "$mz4")"
  rm -f "$work/out"
done
echo "Seconds, medians of $rounds interleaved rounds; P: patch size (updiff's raw, zstd's as it writes it);" \
  "1c, 4c: updiff --apply / zstd -d --patch-from on the same cores (goal <= 1.0)."
