#!/usr/bin/env bash
# `updiff --apply` against `zstd -d --patch-from` on the same pairs, each
# applying its own patch: updiff's raw patch as updiff keeps it (`updiff OLD
# NEW P`: "UPDIFX10" for x86-64 programs where smaller), updiff's plain
# "UPDIFF10" patch of the same pair (made by updiff_bench_kind, when found),
# and zstd's (`zstd -19 --long=31 --patch-from=OLD NEW -o P`). All apply on
# 1 core and on 4 (taskset), writing a new file into TMPDIR each time (the
# one before is removed outside the timing); medians of ROUNDS interleaved
# rounds. BEFORE names a second updiff (say, main's) that applies the same
# patches in the same rounds, for before/after figures.
#   [CORES=0-3] [ROUNDS=4] [BEFORE=UPDIFF] [KIND=updiff_bench_kind]
#     bench/updiff/vs_zstd.sh UPDIFF LABEL OLD NEW [LABEL OLD NEW]...
# bench/updater/real_mix.sh runs it on the npm releases of its mix.
set -euo pipefail
updiff=${1:?usage: vs_zstd.sh UPDIFF LABEL OLD NEW [LABEL OLD NEW]...}
shift
cores4=${CORES:-0-3}
core1=${cores4%%[-,]*}
rounds=${ROUNDS:-4}
before=${BEFORE:-}
kind=${KIND:-$(dirname "$updiff")/../bench/updiff_bench_kind}
[[ -x $kind ]] || kind=
work=$(mktemp -d "${TMPDIR:-/tmp}/updiff-vs-zstd-XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# timed CPUS COMMAND...: seconds COMMAND takes on CPUS, into a new output.
timed() {
  local cpus=$1 t0
  shift
  rm -f "$work/out"
  t0=$(now)
  taskset -c "$cpus" "$@" >/dev/null 2>&1
  awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
check() { cmp -s "$work/out" "$1" || { echo "vs_zstd.sh: $2's output differs for $3" >&2; exit 1; }; }

echo "== updiff --apply vs zstd -d --patch-from in ${TMPDIR:-/tmp}; load: $(uptime | sed 's/.*load/load/')"
printf '%-10s %5s | %-8s %-8s %9s | %7s %7s | %6s %6s\n' pair MB applier patch size 1c 4c "/z 1c" "/z 4c"
while (($# >= 3)); do
  label=$1 old=$2 new=$3
  shift 3
  # Each variant: name, program, patch.
  variants=()
  "$updiff" "$old" "$new" "$work/$label.own"
  variants+=("updiff" "$updiff" "$work/$label.own")
  [[ -n $before ]] && variants+=("before" "$before" "$work/$label.own")
  if [[ -n $kind && $(head -c 8 "$work/$label.own") != UPDIFF10 ]]; then
    "$kind" plain "$old" "$new" "$work/$label.plain"
    variants+=("updiff" "$updiff" "$work/$label.plain")
    [[ -n $before ]] && variants+=("before" "$before" "$work/$label.plain")
  fi
  taskset -c "$cores4" zstd -q -f -19 --long=31 --patch-from="$old" "$new" -o "$work/$label.zst" 2>/dev/null
  declare -A t1=() t4=()
  z1=() z4=()
  for ((round = 1; round <= rounds; round++)); do
    for ((v = 0; v < ${#variants[@]}; v += 3)); do
      name=${variants[v]} program=${variants[v + 1]} patch=${variants[v + 2]}
      t1[$v]+=" $(timed "$core1" "$program" --apply "$old" "$patch" "$work/out")"
      check "$new" "$name" "$label"
      t4[$v]+=" $(timed "$cores4" "$program" --apply "$old" "$patch" "$work/out")"
      check "$new" "$name" "$label"
    done
    z1+=("$(timed "$core1" zstd -q -f -d --long=31 --patch-from="$old" "$work/$label.zst" -o "$work/out")")
    check "$new" zstd "$label"
    z4+=("$(timed "$cores4" zstd -q -f -d --long=31 --patch-from="$old" "$work/$label.zst" -o "$work/out")")
  done
  mz1=$(median "${z1[@]}") mz4=$(median "${z4[@]}")
  mb=$(($(stat -L -c %s "$new") >> 20))
  printf '%-10s %5s | %-8s %-8s %8sK | %7s %7s | %6s %6s\n' "$label" "$mb" zstd "-19" \
    "$(($(stat -c %s "$work/$label.zst") >> 10))" "$mz1" "$mz4" 1.00 1.00
  for ((v = 0; v < ${#variants[@]}; v += 3)); do
    # shellcheck disable=SC2086
    m1=$(median ${t1[$v]}) m4=$(median ${t4[$v]})
    patch=${variants[v + 2]}
    printf '%-10s %5s | %-8s %-8s %8sK | %7s %7s | %6s %6s\n' "$label" "$mb" "${variants[v]}" \
      "$(head -c 8 "$patch")" "$(($(stat -c %s "$patch") >> 10))" "$m1" "$m4" "$(ratio "$m1" "$mz1")" \
      "$(ratio "$m4" "$mz4")"
  done
  unset t1 t4
  rm -f "$work/out" "$work/$label".*
done
echo "Seconds, medians of $rounds interleaved rounds; size: the patch as the applier reads it;" \
  "/z: time over zstd -d --patch-from's on the same cores (goal <= 1.0)."
