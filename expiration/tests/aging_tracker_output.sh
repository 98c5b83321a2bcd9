#!/usr/bin/env bash
# AgingTrackerTest end to end: the full run prints three right-aligned
# SUCCESS lines and exits 0; a count of 0 prints nothing and exits 0.
set -u
prog=$1
fail=0

# Names right-aligned in 25 columns.
expected="             test_random3 : SUCCESS
             test_random4 : SUCCESS
             test_random8 : SUCCESS"
out=$("$prog"); status=$?
if [[ $status -ne 0 || "$out" != "$expected" ]]; then
  echo "full run: status $status, output:"; printf '%s\n' "$out"
  fail=1
fi

out=$("$prog" 0); status=$?
if [[ $status -ne 0 || -n "$out" ]]; then
  echo "count 0: status $status, output:"; printf '%s\n' "$out"
  fail=1
fi

exit $fail
