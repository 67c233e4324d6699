#!/usr/bin/env bash
# `unitpanel --cancel-shutdown` from a terminal: it asks the running control centre, with a window
# or without, never the unit; it says what it cancelled and exits 0, 1 when nothing counted down,
# 3 when no control centre runs.
# Usage: cancel_shutdown.sh UNITPANEL
set -uo pipefail
unitpanel=$1
source "$(dirname "$0")/private_session.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"

"$unitpanel" --cancel-shutdown >"$work/none.out" 2>&1
rc=$?
expect "no control centre: exit code $rc, not 3" test $rc -eq 3
expect "no control centre: says so" grep -q "no control centre runs" "$work/none.out"

# The evaporator past its shut-down limit from the first poll on.
printf 'at 0 status 1\nat 0 temp 1 5\n' >"$work/hot.txt"
for mode in headless window; do
  trace=$work/$mode.trace
  flags=(--simulate="$work/hot.txt" --trace "$trace")
  [[ $mode == headless ]] && flags+=(--headless)
  "$unitpanel" "${flags[@]}" >"$work/$mode.out" 2>&1 &
  pid=$!
  # Asked until the program runs and counts down (the first polls come within a few seconds).
  rc=3
  for _ in $(seq 60); do
    "$unitpanel" --cancel-shutdown >"$work/cancel.out" 2>&1
    rc=$?
    [[ $rc -eq 0 || $rc -eq 2 ]] && break
    sleep 0.5
  done
  expect "$mode: cancelled, exit code $rc, not 0" test $rc -eq 0
  expect "$mode: names what it cancelled" grep -q "cancelled for Sensor 1 (Evaporator)" \
    "$work/cancel.out"
  "$unitpanel" --cancel-shutdown >"$work/again.out" 2>&1
  rc=$?
  expect "$mode: nothing left, exit code $rc, not 1" test $rc -eq 1
  expect "$mode: says nothing counted down" grep -q "Nothing was counting down" "$work/again.out"
  lines=$(wc -l <"$trace")
  kill -TERM "$pid"
  wait "$pid"
  expect "$mode: the control centre ran on" test "$lines" -gt 0
done

finish
