#!/bin/sh
# The committed word table is what its generator gives for the committed
# seed. Skipped (exit 77) when the installed word list is not the one the
# table was made from.
set -eu
python=$1
perf=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
words=/usr/share/dict/american-english
want=$(sed -n 's|^// Seed [0-9]*; word list SHA-256 \([0-9a-f]*\)$|\1|p' "$perf/textrun_perf_table.cpp")
have=$(sha256sum "$words" | cut -d' ' -f1)
if [ "$want" != "$have" ]; then
  echo "word list $words differs from the table's ($have, not $want): skipped"
  exit 77
fi
"$python" "$perf/generate_textrun_perf_table.py" "$perf/textrun_perf_table.seed" "$out" "$words"
cmp "$out" "$perf/textrun_perf_table.cpp"
