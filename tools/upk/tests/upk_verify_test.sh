#!/usr/bin/env bash
# End-to-end checks of "upk verify": a signed archive made by make-update
# verifies; each fault gives its exit status and one line naming it.
# Usage: upk_verify_test.sh PATH-TO-UPK PATH-TO-MAKE-UPDATE
set -u
upk=$(realpath "$1")
make_update=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# expect LABEL STATUS TEXT CMD...: CMD exits with STATUS and its one line of
# output (standard output for 0, standard error otherwise) holds TEXT.
expect() {
  local label=$1 want=$2 text=$3; shift 3
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  local stream="$work/err" other="$work/out"
  if [[ $want -eq 0 ]]; then stream="$work/out" other="$work/err"; fi
  if [[ $got -ne $want ]]; then
    fail "$label: exit status $got, wanted $want ($(cat "$work/err"))"
  elif [[ $(wc -l <"$stream") -ne 1 || -s "$other" ]]; then
    fail "$label: not exactly one line: $(cat "$work/out" "$work/err")"
  elif ! grep -qF -- "$text" "$stream"; then
    fail "$label: '$text' not in: $(cat "$stream")"
  else
    passed=$((passed + 1))
  fi
}

# flip FILE OFFSET: changes one byte of FILE.
flip() {
  python3 -c 'import sys
p, at = sys.argv[1], int(sys.argv[2])
b = bytearray(open(p, "rb").read()); b[at] ^= 1; open(p, "wb").write(b)' "$1" "$2"
}

mkdir -p "$work/keys" "$work/other" "$work/new/bin"
printf 'app\n' >"$work/new/bin/app"
printf 'data\n' >"$work/new/data.txt"
"$make_update" keygen "$work/keys" >/dev/null || fail "keygen"
"$make_update" keygen "$work/other" >/dev/null || fail "keygen of another key"
"$make_update" full --sign "$work/keys/update-signing.key" --version 3.1 "$work/new" "$work/signed.upk" \
  >/dev/null || fail "signed full update"
"$make_update" full "$work/new" "$work/unsigned.upk" >/dev/null || fail "unsigned full update"
pub=$work/keys/update-signing.pub

expect "good" 0 "signed.upk: signature good, version 3.1, 3 items verified" \
  "$upk" verify "$work/signed.upk" "$pub"
expect "another key" 1 "the signature does not match" \
  "$upk" verify "$work/signed.upk" "$work/other/update-signing.pub"
expect "unsigned" 1 "not signed" "$upk" verify "$work/unsigned.upk" "$pub"
# The first item's data begins at offset 8: a changed byte there is found
# by the item's digest.
cp "$work/signed.upk" "$work/changed.upk"
flip "$work/changed.upk" 20
expect "changed item" 1 "an item differs from its signed digest: " "$upk" verify "$work/changed.upk" "$pub"
expect "key missing" 3 "none.pub: No such file or directory" "$upk" verify "$work/signed.upk" "$work/none.pub"
expect "secret key given" 3 "not a public signing key" \
  "$upk" verify "$work/signed.upk" "$work/keys/update-signing.key"
expect "not an archive" 3 "not a readable archive" "$upk" verify "$pub" "$pub"
"$upk" verify "$work/signed.upk" >/dev/null 2>&1
[[ $? -eq 2 ]] && passed=$((passed + 1)) || fail "no key: usage, status 2"
"$upk" verify "$work/signed.upk" "$pub" extra >/dev/null 2>&1
[[ $? -eq 2 ]] && passed=$((passed + 1)) || fail "extra argument: usage, status 2"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
