#!/usr/bin/env bash
# Makes a sample update from samples/old to samples/new with make-update,
# applies it with updater to a scratch copy of samples/old, and prints the
# outcome.
#   samples/run-demo.sh BIN_DIR     (BIN_DIR holds updater, make-update and upk)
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
for tool in updater make-update upk; do
  if [[ ! -x "$bin/$tool" ]]; then
    echo "run-demo: $bin/$tool is missing; build first" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/updater-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
install="$scratch/install"   # the installation being updated
update="$scratch/update"     # the update directory
mkdir -p "$update"
cp -a "$old" "$install"
cp "$here/updater.ini" "$update/updater.ini"

# The manifest and the items: "add" for new files, "patch" or "add" for
# changed ones, "remove" for files that are gone.
echo "== make-update"
(cd "$scratch" && "$bin/make-update" partial "$old" "$new" update/update.upk)

echo "== manifest"
"$bin/upk" extract "$update/update.upk" -C "$scratch" update.manifest
cat "$scratch/update.manifest"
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
