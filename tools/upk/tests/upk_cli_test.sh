#!/usr/bin/env bash
# End-to-end checks of upk: round trip with modes, listings, bad arguments,
# bad archives and names that would leave the target directory.
# Usage: upk_cli_test.sh PATH-TO-UPK
set -u
upk=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# expect_error LABEL STATUS CMD...: CMD exits with STATUS, prints nothing on
# standard output and exactly one line on standard error.
expect_error() {
  local label=$1 want=$2; shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [[ $got -ne $want ]]; then
    fail "$label: exit status $got, wanted $want"
  elif [[ $lines -ne 1 ]]; then
    fail "$label: $lines lines on standard error"
  elif [[ -s "$work/out" ]]; then
    fail "$label: output on standard output"
  else
    pass
  fi
}

# expect_ok LABEL CMD...: CMD exits with 0 and prints nothing on standard error.
expect_ok() {
  local label=$1; shift
  if ! "$@" >"$work/out" 2>"$work/err"; then
    fail "$label: exit status $? ($(cat "$work/err"))"
  elif [[ -s "$work/err" ]]; then
    fail "$label: standard error: $(cat "$work/err")"
  else
    pass
  fi
}

# modes DIR: "mode path" of every file below DIR, sorted.
modes() { (cd "$1" && find . -type f -printf '%m %P\n' | sort); }

# --- A tree with several modes, nested folders, an empty and a binary file.
src=$work/src
mkdir -p "$src/bin" "$src/lib/deep/er" "$src/My Docs"
printf 'app\n' >"$src/bin/app"; chmod 755 "$src/bin/app"
printf 'secret\n' >"$src/lib/key"; chmod 600 "$src/lib/key"
: >"$src/lib/deep/er/empty"
head -c 70000 /dev/urandom >"$src/lib/deep/blob.bin"; chmod 640 "$src/lib/deep/blob.bin"
printf 'spaces\n' >"$src/My Docs/read me.txt"
printf 'update\n' >"$src/update.manifest"; chmod 444 "$src/update.manifest"

expect_ok "create from a tree" "$upk" create "$work/a.upk" -C "$src" update.manifest bin lib "My Docs"

expect_ok "list" "$upk" list "$work/a.upk"
[[ $(head -n 1 "$work/out") == $'NAME\tCOMPRESSED SIZE\tMODE' ]] && pass || fail "listing header: $(head -n 1 "$work/out")"
sed 1d "$work/out" >"$work/items"
cut -f1,3 "$work/items" >"$work/listed"
printf '%s\t%s\n' update.manifest 0444 bin/app 0755 "lib/deep/blob.bin" 0640 \
  lib/deep/er/empty 0644 lib/key 0600 "My Docs/read me.txt" 0644 >"$work/expected"
if diff "$work/expected" "$work/listed" >/dev/null; then pass; else fail "listing: $(diff "$work/expected" "$work/listed")"; fi
if cut -f2 "$work/items" | grep -qvE '^[1-9][0-9]*$'; then fail "listing: sizes not positive numbers"; else pass; fi
blob_size=$(awk -F'\t' '$1 == "lib/deep/blob.bin" {print $2}' "$work/items")
if [[ $blob_size -gt 70000 ]]; then pass; else fail "blob of random bytes listed with $blob_size bytes"; fi

mkdir "$work/out-all"
expect_ok "extract everything" "$upk" extract "$work/a.upk" -C "$work/out-all"
if diff -r "$src" "$work/out-all" >/dev/null; then pass; else fail "extracted tree differs"; fi
if [[ "$(modes "$src")" == "$(modes "$work/out-all")" ]]; then pass; else fail "modes differ: $(modes "$work/out-all")"; fi

mkdir "$work/out-some"
expect_ok "extract two items" "$upk" extract "$work/a.upk" -C "$work/out-some" lib/key "My Docs/read me.txt"
if [[ "$(cd "$work/out-some" && find . -type f | sort | tr '\n' ' ')" == "./My Docs/read me.txt ./lib/key " ]]; then
  pass
else
  fail "extract two items wrote: $(cd "$work/out-some" && find . -type f)"
fi
cmp -s "$src/lib/key" "$work/out-some/lib/key" && pass || fail "lib/key content"

# "." packs the whole folder, "./x" is named "x".
expect_ok "create from ." "$upk" create "$work/dot.upk" -C "$src/lib" .
"$upk" list "$work/dot.upk" | sed 1d | cut -f1 >"$work/listed"
printf '%s\n' deep/blob.bin deep/er/empty key >"$work/expected"
diff -q "$work/expected" "$work/listed" >/dev/null && pass || fail "create from .: $(cat "$work/listed")"
expect_ok "create from ./key" "$upk" create "$work/dot.upk" -C "$src/lib" ./key
[[ "$("$upk" list "$work/dot.upk" | sed 1d | cut -f1)" == key ]] && pass || fail "./key not named key"
# "--" ends the options: a name that begins with "-".
mkdir "$work/dash" && printf 'dash\n' >"$work/dash/-d"
expect_ok "create a name that begins with -" "$upk" create "$work/dash.upk" -C "$work/dash" -- -d
[[ "$("$upk" list "$work/dash.upk" | sed 1d | cut -f1)" == -d ]] && pass || fail "-d not packed"
"$upk" create "$work/dash2.upk" -C "$work/dash" -d >"$work/out" 2>"$work/err"
status=$?
[[ $status -eq 2 && $(head -n 1 "$work/err") == "upk: unknown option -d" && ! -e "$work/dash2.upk" ]] &&
  pass || fail "unknown option: exit status $status, $(cat "$work/err")"

# Extraction into the current directory, files named as given.
mkdir "$work/cwd" && (cd "$work/cwd" && "$upk" create ../b.upk ../src/bin/app 2>/dev/null)
if [[ $? -ne 0 ]]; then pass; else fail "create accepted a name with .."; fi
(cd "$src" && "$upk" create "$work/b.upk" bin/app) && pass || fail "create from the current directory"
(cd "$work/cwd" && "$upk" extract ../b.upk) && [[ -x "$work/cwd/bin/app" ]] && pass || fail "extract into the current directory"

# --- Bad arguments: usage line, exit status 2.
expect_error "no arguments" 2 "$upk"
expect_error "unknown command" 2 "$upk" pack "$work/a.upk" x
expect_error "create without files" 2 "$upk" create "$work/c.upk"
expect_error "create with -C and no files" 2 "$upk" create "$work/c.upk" -C "$src"
expect_error "-C without a folder" 2 "$upk" extract "$work/a.upk" -C
expect_error "list with extra arguments" 2 "$upk" list "$work/a.upk" bin/app
expect_error "list without an archive" 2 "$upk" list
[[ ! -e "$work/c.upk" ]] && pass || fail "a refused create left an archive"

# --- Refused inputs of create: exit status 1, no archive left.
expect_error "absolute name" 1 "$upk" create "$work/c.upk" /etc/hostname
expect_error "name with .." 1 "$upk" create "$work/c.upk" -C "$src/bin" ../lib/key
expect_error "missing file" 1 "$upk" create "$work/c.upk" -C "$src" no-such-file
expect_error "same name twice" 1 "$upk" create "$work/c.upk" -C "$src" lib/key lib/key
expect_error "unwritable archive path" 1 "$upk" create "$work/no/such/dir/c.upk" -C "$src" lib/key
[[ ! -e "$work/c.upk" ]] && pass || fail "a failed create left an archive"

# --- Bad archives.
printf 'not an archive at all' >"$work/garbage.upk"
head -c 100 "$work/a.upk" >"$work/cut.upk"
expect_error "list a missing archive" 1 "$upk" list "$work/absent.upk"
expect_error "list a non-archive" 1 "$upk" list "$work/garbage.upk"
expect_error "list a cut archive" 1 "$upk" list "$work/cut.upk"
expect_error "extract a non-archive" 1 "$upk" extract "$work/garbage.upk" -C "$work/out-some"
expect_error "extract a missing item" 1 "$upk" extract "$work/a.upk" -C "$work/out-some" no/such/item

# Damage inside an item's bzip2 data: extraction fails with one line.
cp "$work/a.upk" "$work/damaged.upk"
printf '\xff\xff\xff\xff\xff\xff\xff\xff' | dd of="$work/damaged.upk" bs=1 seek=30000 conv=notrunc status=none
mkdir "$work/out-damaged"
expect_error "extract a damaged item" 1 "$upk" extract "$work/damaged.upk" -C "$work/out-damaged" lib/deep/blob.bin

# --- A large item of many bzip2 blocks decodes on every core the same as on
# one; damage in a middle block fails the same way and leaves the same bytes.
mkdir -p "$work/big-src" "$work/big-one" "$work/big-all" "$work/bad-one" "$work/bad-all"
for i in $(seq 1 40); do head -c 30000 /dev/urandom; seq 1 $((i * 900)); done >"$work/big-src/big.bin"
(cd "$work/big-src" && "$upk" create "$work/big.upk" big.bin) || fail "create the large archive"
expect_ok "extract a large item on one core" taskset -c 0 "$upk" extract "$work/big.upk" -C "$work/big-one"
expect_ok "extract a large item on every core" "$upk" extract "$work/big.upk" -C "$work/big-all"
cmp -s "$work/big-src/big.bin" "$work/big-one/big.bin" && cmp -s "$work/big-src/big.bin" "$work/big-all/big.bin" \
  && pass || fail "a large item extracted differently"
cp "$work/big.upk" "$work/big-bad.upk"
printf '\x55\xaa\x55\xaa' | dd of="$work/big-bad.upk" bs=1 seek=$(( $(stat -c %s "$work/big.upk") / 2 )) conv=notrunc status=none
expect_error "extract a damaged large item on one core" 1 taskset -c 0 "$upk" extract "$work/big-bad.upk" -C "$work/bad-one"
expect_error "extract a damaged large item on every core" 1 "$upk" extract "$work/big-bad.upk" -C "$work/bad-all"
cmp -s "$work/bad-one/big.bin" "$work/bad-all/big.bin" && pass || fail "a damaged large item left different bytes"

# --- Item names that would leave the target folder are refused before
# anything is written.
mkdir -p "$work/evil-src/zz" "$work/evil-out"
printf 'x\n' >"$work/evil-src/aaa"
printf 'evil\n' >"$work/evil-src/zz/evil"
(cd "$work/evil-src" && "$upk" create "$work/evil.upk" aaa zz/evil) || fail "create the archive to damage"
# Same length, so the index stays well formed: "zz/evil" becomes "../evil".
perl -0777 -pi -e 's{zz/evil\0}{../evil\0}' "$work/evil.upk"
expect_error "extract everything with an escaping name" 1 "$upk" extract "$work/evil.upk" -C "$work/evil-out"
expect_error "extract an escaping name" 1 "$upk" extract "$work/evil.upk" -C "$work/evil-out" ../evil
expect_error "extract an absolute name" 1 "$upk" extract "$work/a.upk" -C "$work/evil-out" /bin/app
[[ ! -e "$work/evil" && -z "$(ls -A "$work/evil-out")" ]] && pass || fail "a refused extraction wrote files"

# --- Symbolic links in the target folder are never written through.
mkdir -p "$work/link-out/outside" "$work/link-target"
printf 'outside\n' >"$work/link-out/outside/victim"
ln -s "$work/link-out/outside" "$work/link-target/lib"
ln -s "$work/link-out/outside/victim" "$work/link-target/key"
mkdir -p "$work/link-src/lib"
printf 'x\n' >"$work/link-src/lib/x"; printf 'k\n' >"$work/link-src/key"
(cd "$work/link-src" && "$upk" create "$work/link.upk" lib/x key) || fail "create the archive for links"
expect_error "extract below a linked folder" 1 "$upk" extract "$work/link.upk" -C "$work/link-target" lib/x
expect_error "extract over a link" 1 "$upk" extract "$work/link.upk" -C "$work/link-target" key
[[ $(ls "$work/link-out/outside") == victim && $(cat "$work/link-out/outside/victim") == outside ]] &&
  pass || fail "an extraction wrote through a link"

# --- Outputs that must not be replaced: not a regular file, or an input.
mkfifo "$work/fifo.upk"
expect_error "create over a FIFO" 1 "$upk" create "$work/fifo.upk" -C "$src" lib/key
[[ -p "$work/fifo.upk" ]] && pass || fail "the FIFO was replaced"
if [[ $(id -u) -eq 0 ]]; then
  mknod "$work/full.upk" c 1 7
  expect_error "create over a device" 1 "$upk" create "$work/full.upk" -C "$src" lib/key
  [[ -c "$work/full.upk" ]] && pass || fail "the device was replaced"
fi
cp "$src/lib/key" "$work/key-copy"
expect_error "create over one of its inputs" 1 "$upk" create "$work/key-copy" -C "$work" key-copy
cmp -s "$src/lib/key" "$work/key-copy" && pass || fail "the input was overwritten"

echo "upk_cli: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
