#!/usr/bin/env bash
# Peak memory of the updater (its largest resident set, from /usr/bin/time
# -v) on a real update of about TOTAL_MB megabytes: the system's shared
# libraries and its Python library, applied whole into an empty directory
# ("full") and as an update of those files over an older copy of them in
# which every fourth file differs ("partial", with patches). BASELINE=DIR
# runs DIR/updater (an older build) beside it, interleaved, for
# before/after figures. The updater uses every core this script may use.
#   bench/updater/memory.sh [BIN_DIR [TOTAL_MB]]   (BIN_DIR: build/bin)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
total_mb=${2:-200}
baseline=${BASELINE:-}
for tool in updater make-update; do
  [[ -x "$bin/$tool" ]] || { echo "memory.sh: $bin/$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new" "$work/old"
# Real files, up to the size asked for: shared libraries, then Python's.
budget=$((total_mb << 20))
while IFS= read -r -d '' file; do
  size=$(stat -c %s "$file")
  (( size < budget )) || continue
  budget=$((budget - size))
  rel=${file#/usr/lib/}
  mkdir -p "$work/new/$(dirname "$rel")"
  cp "$file" "$work/new/$rel"
  (( budget > 0 )) || break
done < <(find /usr/lib/x86_64-linux-gnu /usr/lib/python3* -type f \( -name '*.so*' -o -name '*.py' \) \
           -size -40M -print0 2>/dev/null | sort -z)
cp -a "$work/new/." "$work/old/"
# The older copy: every fourth file changed in a few places.
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  (( n % 4 == 0 )) || continue
  size=$(stat -c %s "$file")
  (( size > 64 )) || continue
  printf 'older' | dd of="$file" bs=1 seek=$((size / 2)) conv=notrunc status=none
done < <(find "$work/old" -type f -print0 | sort -z)
"$bin/make-update" full "$work/new" "$work/full.upk" >/dev/null
"$bin/make-update" partial "$work/old" "$work/new" "$work/partial.upk" >/dev/null
echo "tree: $(du -sm "$work/new" | cut -f1) MB in $(find "$work/new" -type f | wc -l) files;" \
     "archives: full $(du -m "$work/full.upk" | cut -f1) MB, partial $(du -m "$work/partial.upk" | cut -f1) MB;" \
     "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"

# peak UPDATER NAME: the updater's peak resident set in KiB on update NAME.
peak() {
  local updater=$1 name=$2
  rm -rf "$work/update" "$work/install"
  mkdir -p "$work/update"
  cp "$work/$name.upk" "$work/update/update.upk"
  if [[ $name == full ]]; then mkdir "$work/install"; else cp -a "$work/old" "$work/install"; fi
  (cd "$work/install" && /usr/bin/time -v "$updater" "$work/update" 2> "$work/time.txt")
  [[ $(cat "$work/update/update.status") == succeeded ]] || { echo "memory.sh: $name failed" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}

printf '%-8s %12s %12s\n' update "peak MB" "${baseline:+baseline MB}"
for name in full partial; do
  for round in 1 2; do
    new=$(peak "$bin/updater" "$name")
    old=""
    [[ -n $baseline ]] && old=$(peak "$baseline/updater" "$name")
    printf '%-8s %12.1f %12s\n' "$name" "$(echo "$new / 1024" | bc -l)" \
      "${old:+$(printf '%.1f' "$(echo "$old / 1024" | bc -l)")}"
  done
done
