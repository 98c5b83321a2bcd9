#!/usr/bin/env bash
# The updater on a real mix of about 200 MB, on 1 and 4 cores (taskset),
# against the one-core floor (`bzip2 -dc` of the archive's items + `cp -a` of
# the files the update writes) and `lbzip2 -d -n 4` + the same copy, medians
# of ROUNDS interleaved rounds, in each folder of PLACES (default: /tmp, on
# the real disk, and /dev/shm, on tmpfs). The mix:
#   - native npm packages in two consecutive releases (esbuild, biome, swc),
#     fetched with `npm pack` into REAL_MIX_CACHE (default
#     ~/.cache/updater-real-mix, kept for the next run);
#   - the system's Python library (/usr/lib/python3.11, links followed) in
#     both trees, a few of its modules changed in the new one;
#   - shared libraries of /usr/lib/x86_64-linux-gnu up to about 200 MB in
#     all, a few of them changed in a few bytes in the new one.
# "full" is `make-update full NEW` applied into an empty folder, "partial"
# `make-update partial OLD NEW` applied over OLD (patches for the changed
# files). Also prints the updater's peak resident set (/usr/bin/time -v) and,
# through bench/updiff/vs_zstd.sh, `updiff --apply` against
# `zstd -d --patch-from` on the npm pairs.
#   [CORES=0-3] [ROUNDS=4] [PLACES="/tmp /dev/shm"] bench/updater/real_mix.sh [BIN_DIR]
# CORES: four cores to run on (the first of them is the one-core case).
# BASELINE=DIR adds DIR/updater (an older build) to every round, interleaved,
# as the rows "full before" and "partial before", for before/after figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
cores4=${CORES:-0-3}
core1=${cores4%%[-,]*}
rounds=${ROUNDS:-4}
places=${PLACES:-/tmp /dev/shm}
cache=${REAL_MIX_CACHE:-$HOME/.cache/updater-real-mix}
baseline=${BASELINE:-}
[[ -z $baseline || -x $baseline/updater ]] || { echo "real_mix.sh: $baseline/updater is missing" >&2; exit 2; }
for tool in updater make-update updiff; do
  [[ -x "$bin/$tool" ]] || { echo "real_mix.sh: $bin/$tool is missing" >&2; exit 2; }
done
for tool in bzip2 lbzip2 taskset npm zstd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "real_mix.sh: $tool is missing" >&2; exit 2; }
done

# The npm releases: PACKAGE OLD-VERSION NEW-VERSION.
packages=(
  @esbuild/linux-x64 0.19.11 0.19.12
  @biomejs/cli-linux-x64 1.5.2 1.5.3
  @swc/core-linux-x64-gnu 1.3.100 1.3.101
)
mkdir -p "$cache"
# tarball PACKAGE VERSION: path of the package's tarball in the cache.
tarball() {
  local name=${1#@}
  echo "$cache/${name//\//-}-$2.tgz"
}
for ((i = 0; i < ${#packages[@]}; i += 3)); do
  for version in "${packages[i + 1]}" "${packages[i + 2]}"; do
    [[ -s $(tarball "${packages[i]}" "$version") ]] ||
      (cd "$cache" && npm pack --silent "${packages[i]}@$version" >/dev/null)
  done
done

scratch=()
cleanup() { ((${#scratch[@]} == 0)) || rm -rf "${scratch[@]}"; }
trap cleanup EXIT

# make_trees DIR: DIR/old and DIR/new.
make_trees() {
  local dir=$1 i file n
  mkdir -p "$dir/old/npm" "$dir/new/npm"
  for ((i = 0; i < ${#packages[@]}; i += 3)); do
    local pkg=${packages[i]#@}
    mkdir -p "$dir/old/npm/$pkg" "$dir/new/npm/$pkg"
    tar -xzf "$(tarball "${packages[i]}" "${packages[i + 1]}")" -C "$dir/old/npm/$pkg" --strip-components=1
    tar -xzf "$(tarball "${packages[i]}" "${packages[i + 2]}")" -C "$dir/new/npm/$pkg" --strip-components=1
  done
  cp -rL /usr/lib/python3.11 "$dir/old/python3.11"
  local budget=$(((200 << 20) - $(du -sb "$dir/old" | cut -f1)))
  mkdir -p "$dir/old/lib"
  while IFS= read -r -d '' file; do
    local size
    size=$(stat -c %s "$file")
    ((size < budget)) || continue
    budget=$((budget - size))
    cp "$file" "$dir/old/lib/"
    ((budget > (1 << 20))) || break
  done < <(find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size -40M -print0 | sort -z)
  cp -a "$dir/old/python3.11" "$dir/old/lib" "$dir/new/"
  # The new release of the Python library: a few modules with a line added.
  n=0
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    ((n % 150 == 0)) && printf '\n# patched in the new release\n' >> "$file"
  done < <(find "$dir/new/python3.11" -type f -name '*.py' -print0 | sort -z)
  # The new shared libraries: a few with a few bytes changed.
  n=0
  while IFS= read -r -d '' file; do
    n=$((n + 1))
    ((n % 40 == 0)) || continue
    printf 'newer' | dd of="$file" bs=1 seek=$(($(stat -c %s "$file") / 2)) conv=notrunc status=none
  done < <(find "$dir/new/lib" -type f -print0 | sort -z)
}

# shellcheck source-path=SCRIPTDIR source=timing.sh
source "$here/timing.sh"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run_updater NAME CPUS CHECK [UPDATER]: seconds the update NAME takes on
# CPUS; its peak resident set (KiB) goes to $work/NAME.peak.CPUS (with
# UPDATER, another build's, to $work/NAME.before.peak.CPUS). CHECK=1
# compares the installation with the new tree.
run_updater() {
  local name=$1 cpus=$2 t0 updater=${4:-$bin/updater}
  local peak=$name
  [[ -z ${4:-} ]] || peak=$name.before
  rm -rf "$work/update" "$work/install"
  mkdir "$work/update"
  cp "$work/$name.upk" "$work/update/update.upk"
  if [[ $name == full ]]; then mkdir "$work/install"; else cp -a "$work/old" "$work/install"; fi
  sync
  t0=$(now)
  (cd "$work/install" && taskset -c "$cpus" /usr/bin/time -v -o "$work/time.txt" "$updater" "$work/update")
  seconds_since "$t0"
  [[ $(cat "$work/update/update.status") == succeeded ]] ||
    { echo "real_mix.sh: the $name update failed: $(cat "$work/update/update.status")" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt" >> "$work/$peak.peak.$cpus"
  if [[ $3 == 1 ]]; then
    diff -r "$work/install" "$work/new" >/dev/null ||
      { echo "real_mix.sh: the installation differs from the new tree after the $name update" >&2; exit 1; }
  fi
}

echo "cores: $core1 (1 core), $cores4 (4 cores) of $(nproc); rounds: $rounds"
built=""
for place in $places; do
  work=$(mktemp -d "$place/updater-real-mix-XXXXXX")
  scratch+=("$work")
  if [[ -z $built ]]; then
    make_trees "$work"
    taskset -c "$cores4" "$bin/make-update" full "$work/new" "$work/full.upk" >/dev/null
    taskset -c "$cores4" "$bin/make-update" partial "$work/old" "$work/new" "$work/partial.upk" >/dev/null
    (cd "$work/new" && find . -type f -printf '%P\n' | LC_ALL=C sort) > "$work/full.list"
    while IFS= read -r file; do
      cmp -s "$work/new/$file" "$work/old/$file" || echo "$file"
    done < "$work/full.list" > "$work/partial.list"
    for name in full partial; do
      python3 "$here/item_bytes.py" "$work/$name.upk" update.manifest > "$work/$name.bz2"
    done
    built=$work
    mkdir "$work/manifest"
    "$bin/upk" extract "$work/partial.upk" -C "$work/manifest" update.manifest
    echo "mix: $(du -sm "$work/new" | cut -f1) MB in $(wc -l < "$work/full.list") files" \
      "(npm $(du -sm "$work/new/npm" | cut -f1) MB, Python $(du -sm "$work/new/python3.11" | cut -f1) MB," \
      "libraries $(du -sm "$work/new/lib" | cut -f1) MB); full archive $(du -m "$work/full.upk" | cut -f1) MB;" \
      "partial: $(wc -l < "$work/partial.list") files written, archive $(du -m "$work/partial.upk" | cut -f1) MB," \
      "$(grep -c '^patch' "$work/manifest/update.manifest") patches"
  else
    cp -a "$built/old" "$built/new" "$built"/*.upk "$built"/*.bz2 "$built"/*.list "$work/"
  fi

  declare -A times=()
  for ((round = 1; round <= rounds; round++)); do
    for name in full partial; do
      times[$name.cp]+=" $(copy_files "$work/new" "$work/$name.list" "$work/copy")"
      times[$name.u1]+=" $(run_updater "$name" "$core1" $((round == 1)))"
      times[$name.bzip2]+=" $(decode "$core1" bzip2 -dc "$work/$name.bz2")"
      times[$name.u4]+=" $(run_updater "$name" "$cores4" 0)"
      if [[ -n $baseline ]]; then
        times[$name.b1]+=" $(run_updater "$name" "$core1" 0 "$baseline/updater")"
        times[$name.b4]+=" $(run_updater "$name" "$cores4" 0 "$baseline/updater")"
      fi
      times[$name.lbzip2]+=" $(decode "$cores4" lbzip2 -d -n 4 -c "$work/$name.bz2")"
    done
  done

  echo
  echo "== $place ($(df --output=fstype "$work" | tail -1)); load: $(uptime | sed 's/.*load/load/')"
  printf '%-14s | %8s %8s %8s %8s %8s | %8s %8s | %7s %7s %9s | %s\n' update "upd 1" "upd 4" bzip2 lbzip2 cp \
    floor lbz+cp "1c/floor" "4c/floor" "4c/lbz+cp" "goals (1c/floor, 4c/floor, 4c/lbz+cp)"
  rows=(full partial)
  [[ -z $baseline ]] || rows=(full "full before" partial "partial before")
  for row in "${rows[@]}"; do
    name=${row%% *}
    u1key=$name.u1 u4key=$name.u4
    [[ $row != *before ]] || u1key=$name.b1 u4key=$name.b4
    # shellcheck disable=SC2086
    {
      u1=$(median ${times[$u1key]}) u4=$(median ${times[$u4key]})
      bz=$(median ${times[$name.bzip2]}) lbz=$(median ${times[$name.lbzip2]}) cp_s=$(median ${times[$name.cp]})
    }
    floor=$(sum "$bz" "$cp_s") lfloor=$(sum "$lbz" "$cp_s")
    if [[ $name == full ]]; then goals="<= 0.85, <= 0.30, <= 1.0"; else goals="-, <= 0.5, <= 1.2"; fi
    printf '%-14s | %8s %8s %8s %8s %8s | %8s %8s | %7s %7s %9s | %s\n' "$row" "$u1" "$u4" "$bz" "$lbz" "$cp_s" \
      "$floor" "$lfloor" "$(ratio "$u1" "$floor")" "$(ratio "$u4" "$floor")" "$(ratio "$u4" "$lfloor")" "$goals"
  done
  peaks=(full partial)
  [[ -z $baseline ]] || peaks=(full full.before partial partial.before)
  for name in "${peaks[@]}"; do
    echo "peak resident set of the ${name/./ } update: 1 core $(sort -n "$work/$name.peak.$core1" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }') MiB," \
      "4 cores $(sort -n "$work/$name.peak.$cores4" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }') MiB (largest of $rounds runs)"
  done
  unset times
  rm -rf "$work/update" "$work/install" "$work/copy"
done
echo
echo "Seconds, medians of $rounds interleaved rounds. floor: bzip2 -dc of the items on one core + cp -a of the" \
  "files written; lbz+cp: lbzip2 -d -n 4 on 4 cores + the same cp."

echo
pairs=()
for ((i = 0; i < ${#packages[@]}; i += 3)); do
  pkg=${packages[i]#@}
  binary=$(cd "$built/new/npm/$pkg" && find . -type f -size +1M -printf '%P\n' | head -1)
  pairs+=("${pkg%%/*}" "$built/old/npm/$pkg/$binary" "$built/new/npm/$pkg/$binary")
done
for place in $places; do
  CORES=$cores4 ROUNDS=$rounds TMPDIR=$place "$here/../updiff/vs_zstd.sh" "$bin/updiff" "${pairs[@]}"
done
