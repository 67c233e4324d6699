#!/usr/bin/env bash
# Without a window every line on standard error carries its time, as the status lines do: what
# the sound player says (here: no program to play the alarm), a start that was turned away, and
# the unit's absence.
# Usage: headless_lines.sh UNITPANEL
set -uo pipefail
unitpanel=$1
source "$(dirname "$0")/private_session.sh"
source "$(dirname "$0")/checks.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
timed='^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] '

# said_timed FILE TEXT: the file has TEXT on a line of its own that begins with the time.
said_timed() {
  grep -E "${timed}" "$1" | grep -qF "$2"
}
# every_line_timed FILE: no line of the file lacks its time.
every_line_timed() {
  [[ -s $1 ]] && ! grep -vqE "${timed}" "$1"
}

# The evaporator past its warning limit, and no player on the PATH: the alarm stays silent and
# says so once.
printf 'at 0 temp 1 -5\n' >"$work/warm.txt"
mkdir "$work/empty"
PATH=$work/empty "$unitpanel" --headless --simulate="$work/warm.txt" \
  >"$work/warm.out" 2>"$work/warm.err" &
pid=$!
for _ in $(seq 100); do
  grep -q "stays silent" "$work/warm.err" && break
  sleep 0.2
done
expect "the sound player's line has its time: $(cat "$work/warm.err")" \
  said_timed "$work/warm.err" "The alarm sound stays silent: no program to play it was found"
# A second start with a window is turned away, and the running one says so.
timeout 20 "$unitpanel" --simulate >/dev/null 2>&1
for _ in $(seq 50); do
  grep -q "turned away" "$work/warm.err" && break
  sleep 0.2
done
expect "the turned-away start's line has its time: $(cat "$work/warm.err")" \
  said_timed "$work/warm.err" "another start of the control centre was turned away"
kill -TERM "$pid"
wait "$pid"
expect "every line on stderr has its time: $(cat "$work/warm.err")" every_line_timed "$work/warm.err"
expect "every line on stdout has its time" every_line_timed "$work/warm.out"

# No unit, and nobody to wait for it.
printf 'at 0 unplug\n' >"$work/away.txt"
timeout 20 "$unitpanel" --headless --simulate="$work/away.txt" >/dev/null 2>"$work/away.err"
expect "the absent unit's line has its time: $(cat "$work/away.err")" \
  said_timed "$work/away.err" "No Glacien unit was found on USB."
finish
