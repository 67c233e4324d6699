#!/usr/bin/env bash
# reflash --file in a terminal against a unit that stops answering, or taking requests, in
# mid-pass: Ctrl+C must end the update, say where the unit is and exit with 130.
#
# The Ctrl+C comes once the trace shows an attempt waiting out its time-out, so it always lands in
# mid-wait. How soon the sending stops is checked on a manual clock by the flow's own test, which
# shares this way of cancelling; here a bound far above that only keeps a hang from passing, yet
# below the 33 s a block's eleven tries take, so a program that noticed Ctrl+C only between
# blocks (or never) fails.
set -euo pipefail
mkkfw=$1 reflash=$2 hex=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
"$mkkfw" "$hex" "$work/f.kfw" >/dev/null
fail() {
  echo "$1" >&2
  cat "$work/err" >&2
  kill -KILL "$pid" 2>/dev/null || true
  exit 1
}
# Polls `test` until it holds; fails after `seconds`, which only guards against a hang.
await() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what"
    sleep 0.02
  done
}
timed_out() { grep -q " time-out" "$work/trace" 2>/dev/null; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
# Every block is refused at once until, after a second, the unit goes silent: from then on each
# attempt waits out its time-out, for the reply or, when the unit takes no more requests, for the
# write itself.
for silence in "fault noreply 100000" "stall-writes"; do
  printf 'at 0 bootmode\nat 0 refuse-blocks 100000\nat 1 %s\n' "$silence" >"$work/silent"
  # The last case's trace would show a time-out before this run has caught Ctrl+C (a program
  # started in the background by a script ignores it until then).
  rm -f "$work/trace"
  "$reflash" --simulate="$work/silent" --trace "$work/trace" --file "$work/f.kfw" --yes \
    --attempts 1000 >"$work/out" 2>"$work/err" &
  pid=$!
  await 60 "$silence: the trace shows no attempt waiting for the unit" timed_out
  start=$(date +%s%N)
  kill -INT "$pid"
  await 20 "$silence: still running 20 s after Ctrl+C" ended
  rc=0
  wait "$pid" || rc=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  [[ $rc -eq 130 ]] || fail "$silence: exit status $rc, not 130"
  grep -q "The update was cancelled. The unit stays in its boot firmware" "$work/err" ||
    fail "$silence: no word of where the unit is"
  echo "$silence: ended ${elapsed} ms after Ctrl+C"
done
