#!/usr/bin/env bash
# reflash --file in a terminal against a unit that stops answering, or taking requests, in
# mid-pass: Ctrl+C must end the update at once (the sending within a second), say where the unit
# is and exit with 130.
set -euo pipefail
mkkfw=$1 reflash=$2 hex=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
"$mkkfw" "$hex" "$work/f.kfw" >/dev/null
# Every block is refused at once until, after a second, the unit goes silent: from then on each
# attempt waits out its time-out, for the reply or, when the unit takes no more requests, for the
# write itself.
fail() {
  echo "$1" >&2
  cat "$work/err" >&2
  exit 1
}
for silence in "fault noreply 100000" "stall-writes"; do
  printf 'at 0 bootmode\nat 0 refuse-blocks 100000\nat 1 %s\n' "$silence" >"$work/silent"
  "$reflash" --simulate="$work/silent" --file "$work/f.kfw" --yes --attempts 1000 \
    >"$work/out" 2>"$work/err" &
  pid=$!
  sleep 2.5
  start=$(date +%s%N)
  kill -INT "$pid"
  rc=0
  wait "$pid" || rc=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  [[ $rc -eq 130 ]] || fail "$silence: exit status $rc, not 130"
  # One second for the sending to stop, and a little for the program to close.
  ((elapsed < 1500)) || fail "$silence: ended ${elapsed} ms after Ctrl+C"
  grep -q "The update was cancelled. The unit stays in its boot firmware" "$work/err" ||
    fail "$silence: no word of where the unit is"
  echo "$silence: ended ${elapsed} ms after Ctrl+C"
done
