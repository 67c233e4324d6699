#!/usr/bin/env bash
# The control centre as a program: SIGTERM and SIGINT run the normal close with a window as
# without one (both display lines blanked on the unit), and a second control centre, headless
# or not, never runs beside the first.
# Usage: close_and_single_instance.sh UNITPANEL
set -uo pipefail
unitpanel=$1
source "$(dirname "$0")/private_session.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
blank_line2="OUT 0x02 len 28 success : 01 07 02$(printf ' 20%.0s' $(seq 24)) 04"

# Waits until the trace shows the unit being polled, so the program is past its start.
wait_for_polls() {
  for _ in $(seq 100); do
    grep -q "IN  0x81" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

for mode in window headless; do
  for signal in TERM INT; do
    trace=$work/$mode-$signal.trace
    flags=(--simulate --trace "$trace")
    [[ $mode == headless ]] && flags+=(--headless)
    "$unitpanel" "${flags[@]}" >"$work/out" 2>&1 &
    pid=$!
    expect "$mode: polls within 10 s" wait_for_polls "$trace"
    # Without a window the control centre is the program that maps no toolkit.
    if [[ $mode == headless ]]; then
      expect "headless: runs unitpanel-headless" \
        test "$(basename "$(readlink "/proc/$pid/exe")")" = unitpanel-headless
    fi
    kill -s "$signal" "$pid"
    wait "$pid"
    rc=$?
    expect "$mode, SIG$signal: exit code $rc, not 0" test $rc -eq 0
    expect "$mode, SIG$signal: display line 2 blanked" grep -qF "$blank_line2" "$trace"
  done
done

for first in window headless; do
  for second in window headless; do
    trace=$work/first.trace
    flags=(--simulate --trace "$trace")
    [[ $first == headless ]] && flags+=(--headless)
    "$unitpanel" "${flags[@]}" >/dev/null 2>&1 &
    pid=$!
    expect "first $first: polls" wait_for_polls "$trace"
    flags=(--simulate --trace "$work/second.trace")
    [[ $second == headless ]] && flags+=(--headless)
    timeout 20 "$unitpanel" "${flags[@]}" >"$work/second.out" 2>&1
    rc=$?
    want=0
    [[ $second == headless ]] && want=1
    expect "$second after $first: exit code $rc, not $want" test $rc -eq $want
    expect "$second after $first: says why it ends" grep -q "already runs" "$work/second.out"
    expect "$second after $first: never reaches the unit" \
      test ! -s "$work/second.trace"
    kill -TERM "$pid"
    wait "$pid"
    rm -f "$trace" "$work/second.trace"
  done
done

finish
