#!/usr/bin/env bash
# Makes a sample update from samples/old to samples/new with make-update,
# applies it with updater to a scratch copy of samples/old, and prints the
# outcome. The scratch folder is kept, for a look at the updated tree.
#   samples/run-demo.sh BIN_DIR [UPDATER]
# BIN_DIR holds make-update and upk, and updater unless UPDATER gives its
# path (an installation keeps it in a private folder). The scratch folder
# is made in TMPDIR (default /tmp).
# Exit status 0 when the updated copy equals samples/new (content and modes).
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BIN_DIR [UPDATER]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
updater=${2:-$bin/updater}
here=$(cd "$(dirname "$0")" && pwd)
old="$here/old"
new="$here/new"
for program in "$updater" "$bin/make-update" "$bin/upk"; do
  if [[ ! -x "$program" ]]; then
    echo "run-demo: $program is missing; build first" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/updater-demo-XXXXXX")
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
(cd "$install" && "$updater" "$update") || exit_status=$?
echo "== updater exit status: $exit_status"

echo "== update.status"
cat "$update/update.status"
echo "== update.log"
cat "$update/update.log"
if grep -q "^remove failed: " "$update/update.log"; then
  echo "note: a \"remove failed\" line after \"FINISH ADD\" is how the updater logs that a new file had no backup to delete; it is no error"
fi

# Content, kinds and permission bits of every entry.
describe() { (cd "$1" && find . -mindepth 1 -printf '%P %y %m\n' | LC_ALL=C sort); }
echo "== comparison with samples/new"
echo "the updated tree is kept in $install, the update directory in $update"
if diff -r "$install" "$new" && diff <(describe "$install") <(describe "$new"); then
  echo "the updated tree equals the new tree"
  exit 0
fi
echo "the updated tree differs from the new tree"
exit 1
