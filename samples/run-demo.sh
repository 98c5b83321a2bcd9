#!/usr/bin/env bash
# Makes a sample update from samples/old to samples/new, applies it with
# updater to a scratch copy of samples/old, and prints the outcome.
#   samples/run-demo.sh BIN_DIR     (BIN_DIR holds updater and upk)
# Exit status 0 when the updated copy equals samples/new (content and modes).
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BIN_DIR" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
old="$here/old"
new="$here/new"
for tool in updater upk; do
  if [[ ! -x "$bin/$tool" ]]; then
    echo "run-demo: $bin/$tool is missing; build first" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/updater-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
install="$scratch/install"   # the installation being updated
update="$scratch/update"     # the update directory
staging="$scratch/staging"   # the archive's items
mkdir -p "$update" "$staging"
cp -a "$old" "$install"
cp "$here/updater.ini" "$update/updater.ini"

# Relative paths of the regular files of a tree, sorted.
files_of() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }

# The manifest: "add" for new and changed files (a "patch" for changed
# files when the patch maker is there), "remove" for files that are gone.
manifest="$staging/update.manifest"
: > "$manifest"
items=(update.manifest)
while read -r path; do
  if [[ ! -e "$old/$path" ]]; then
    echo "add \"$path\"" >> "$manifest"
  elif ! cmp -s "$old/$path" "$new/$path" ||
       [[ $(stat -c %a "$old/$path") != $(stat -c %a "$new/$path") ]]; then
    if [[ -x "$bin/updiff" && $(stat -c %a "$old/$path") == $(stat -c %a "$new/$path") ]]; then
      mkdir -p "$staging/$(dirname "$path")"
      "$bin/updiff" "$old/$path" "$new/$path" "$staging/$path.patch"
      echo "patch \"$path.patch\" \"$path\"" >> "$manifest"
      items+=("$path.patch")
      continue
    fi
    echo "add \"$path\"" >> "$manifest"
  else
    continue
  fi
  mkdir -p "$staging/$(dirname "$path")"
  cp -p "$new/$path" "$staging/$path"
  items+=("$path")
done < <(files_of "$new")
while read -r path; do
  [[ -e "$new/$path" ]] || echo "remove \"$path\"" >> "$manifest"
done < <(files_of "$old")

"$bin/upk" create "$update/update.upk" -C "$staging" "${items[@]}"

echo "== manifest"
cat "$manifest"
echo "== archive"
"$bin/upk" list "$update/update.upk"

# The updater runs from the installation root.
exit_status=0
(cd "$install" && "$bin/updater" "$update") || exit_status=$?
echo "== updater exit status: $exit_status"

echo "== update.status"
cat "$update/update.status"
echo "== update.log"
cat "$update/update.log"

# Content, kinds and permission bits of every entry.
describe() { (cd "$1" && find . -mindepth 1 -printf '%P %y %m\n' | LC_ALL=C sort); }
echo "== comparison with samples/new"
if diff -r "$install" "$new" && diff <(describe "$install") <(describe "$new"); then
  echo "the updated tree equals the new tree"
  exit 0
fi
echo "the updated tree differs from the new tree"
exit 1
