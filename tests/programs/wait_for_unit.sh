#!/usr/bin/env bash
# `unitpanel --headless --wait-for-unit` (the user service) with no unit at its start keeps
# running, and takes the unit when it comes; without the option the same start ends with 1.
# Usage: wait_for_unit.sh UNITPANEL
set -uo pipefail
unitpanel=$1
source "$(dirname "$0")/private_session.sh"
source "$(dirname "$0")/checks.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

# The simulated unit is off the bus from the start and comes after 8 s.
printf 'at 0 unplug\nat 8 plug\nat 8 status 1\n' >"$work/late.txt"

timeout 20 "$unitpanel" --headless --simulate="$work/late.txt" >"$work/plain.out" 2>&1
rc=$?
expect "without the option: exit code $rc, not 1" test $rc -eq 1

"$unitpanel" --headless --wait-for-unit --simulate="$work/late.txt" >"$work/wait.out" 2>&1 &
pid=$!
sleep 5
expect "with the option: still running without a unit" kill -0 "$pid"
# First without the unit, then with it.
seen=""
for _ in $(seq 60); do
  state=$("$unitpanel" --status connection 2>/dev/null)
  [[ $state == not-connected && -z $seen ]] && seen=away
  [[ $state == connected && $seen == away ]] && seen=taken && break
  sleep 0.5
done
expect "with the option: seen without the unit ($seen)" test -n "$seen"
expect "with the option: the unit is taken when it comes ($seen)" test "$seen" = taken
kill -TERM "$pid"
wait "$pid"
rc=$?
expect "with the option: ends with 0 at SIGTERM, not $rc" test $rc -eq 0
finish
