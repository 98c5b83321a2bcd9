#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and checks it: its listing
# has the tools, the updater beside its interface file, the man pages and
# the READMEs, and no test program; its dependencies include the run list;
# the installed make-update, upk and updater make and apply the sample
# update (samples/run-demo.sh), and the updated tree equals samples/new;
# the installed updater shows its progress window, so it finds its
# interface file where it is installed (the window test's held_window case
# on a private X server, with the tools of that test from WINDOW_TOOLS).
#   package_test.sh PACKAGE_DIR PACKAGE_NAME VERSION SOURCE_DIR TOOL...
set -euo pipefail
package_dir=$1
name=$2
version=$3
source_dir=$4
shift 4
tools=("$@")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

shopt -s nullglob
debs=("$package_dir/${name}_${version}_"*.deb)
if [[ ${#debs[@]} -ne 1 ]]; then
  echo "FAIL: expected one package ${name}_${version}_*.deb in $package_dir, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "package: $deb ($(stat -c %s "$deb") bytes)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/package-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

# The listing's paths, "./usr/bin/upk" as "/usr/bin/upk".
mapfile -t listed < <(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}')
has() { printf '%s\n' "${listed[@]}" | grep -qx -- "$1"; }
private="/usr/libexec/$name"
for path in "$private/updater" "$private/MainMenu" /usr/share/man/man1/updater.1 \
            "/usr/share/doc/$name/README.md" "/usr/share/doc/$name/copyright" \
            "/usr/share/doc/$name/updater/README.md"; do
  has "$path" || fail "$path is not in the package"
done
for tool in "${tools[@]}"; do
  has "/usr/bin/$tool" || fail "/usr/bin/$tool is not in the package"
  has "/usr/share/man/man1/$tool.1" || fail "the man page of $tool is not in the package"
done
# Programs only where they belong, and none of the test programs.
for path in "${listed[@]}"; do
  case "$path" in
    */) ;;
    /usr/bin/*) printf '%s\n' "${tools[@]}" | grep -qx -- "${path#/usr/bin/}" ||
                  fail "$path is not a tool" ;;
    "$private/updater" | "$private/MainMenu") ;;
    /usr/share/man/man1/*.1 | "/usr/share/doc/$name/"*) ;;
    *) fail "$path does not belong in the package" ;;
  esac
  case "${path##*/}" in
    test_* | *_test | AgingTrackerTest) fail "$path is a test program" ;;
  esac
done

depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *"libc6"* ]] || fail "Depends names no shared library found by dpkg-shlibdeps: $depends"
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  [[ "$depends" == *"$package"* ]] || fail "Depends lacks $package of the run list: $depends"
done < "$source_dir/deps/debian-run-packages.txt"

# The installed programs on the sample trees.
if TMPDIR="$scratch" bash "$source_dir/samples/run-demo.sh" "$root/usr/bin" "$root$private/updater" \
     > "$scratch/demo.out" 2>&1; then
  tail -n 1 "$scratch/demo.out" | grep -qx "the updated tree equals the new tree" ||
    fail "the sample update did not end as expected"
else
  cat "$scratch/demo.out" >&2
  fail "the installed make-update, upk and updater did not update the sample tree"
fi

# The window test takes its updater and upk from one folder.
mkdir "$scratch/programs"
ln -s "$root$private/updater" "$scratch/programs/updater"
ln -s "$root/usr/bin/upk" "$scratch/programs/upk"
if ! BIN="$scratch/programs" TOOLS="$WINDOW_TOOLS" ARTIFACTS="$scratch/artifacts" \
     bash "$source_dir/updater/ui_gtk/tests/window_e2e.sh" held_window > "$scratch/window.out" 2>&1; then
  cat "$scratch/window.out" >&2
  fail "the installed updater showed no progress window"
fi

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "the installed programs updated the sample tree to samples/new"
