#!/usr/bin/env bash
# What a running headless control centre on the simulated unit publishes beside single answers:
# `--status --follow` (a line or block per poll, a second --status meanwhile, Ctrl+C ends it with
# 0, the control centre's end with 3 and a last valid JSON object), the metrics file for
# node_exporter replaced whole after every poll, no answer for another user, and thousands of
# status requests in a row that leave the poll on time in the trace.
# Usage: status_publishing.sh UNITPANEL SCHEMA
set -uo pipefail
unitpanel=$1
schema=$2
source "$(dirname "$0")/private_session.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"

python3 -c 'import jsonschema' || { echo "FAILED: python3-jsonschema is missing (scripts/setup test)"; exit 1; }
# Every line of the file $1 is JSON valid against the schema; says which is not.
valid_lines() {
  python3 - "$schema" "$1" <<'PY'
import json, sys
import jsonschema
validator = jsonschema.Draft7Validator(json.load(open(sys.argv[1])))
lines = open(sys.argv[2], encoding="utf-8").read().splitlines()
if not lines:
    sys.exit("no lines")
for n, line in enumerate(lines, 1):
    errors = [e.message for e in validator.iter_errors(json.loads(line))]
    if errors:
        sys.exit(f"line {n}: {'; '.join(errors)}")
PY
}
# The metrics text in $1 passes promtool where it is installed (Debian's prometheus package);
# without it the text's grammar is the core tests' to check, and this says so.
promtool_accepts() {
  if ! command -v promtool >/dev/null; then
    echo "SKIPPED: promtool is not installed (Debian package prometheus)"
    return 0
  fi
  promtool check metrics <"$1"
}

# Options that do not go together end at once as an unknown status does.
for wrong in "--follow" "--format=json" "--status --format=xml" "--status --json --format=prometheus" \
  "--status condition --format=prometheus" "--status --prometheus-textfile=/tmp"; do
  # shellcheck disable=SC2086
  "$unitpanel" $wrong >/dev/null 2>&1
  rc=$?
  expect "'$wrong': exit code $rc, not 3" test $rc -eq 3
done
"$unitpanel" --status --follow --json >"$work/none.json" 2>/dev/null
rc=$?
expect "--follow with no control centre: exit code $rc, not 3" test $rc -eq 3
expect "--follow with no control centre: one JSON object that says why" valid_lines "$work/none.json"

socket=$XDG_RUNTIME_DIR/glacien-unitpanel/socket
textfiles=$work/textfiles
mkdir "$textfiles"
prom=$textfiles/glacien.prom
printf "at 0 status 1\nat 0 temp 1 -30\n" >"$work/normal.txt"
"$unitpanel" --headless --simulate="$work/normal.txt" --trace "$work/trace.log" \
  --prometheus-textfile="$textfiles" >"$work/centre.out" 2>&1 &
centre=$!
for _ in $(seq 40); do
  [[ "$("$unitpanel" --status connection 2>/dev/null)" == connected ]] && break
  sleep 0.25
done

# Followers of each form; a second --status while they run.
"$unitpanel" --status --follow --json >"$work/follow.json" 2>"$work/follow-json.err" &
follow_json=$!
"$unitpanel" --status --follow >"$work/follow.txt" 2>&1 &
follow_text=$!
"$unitpanel" --status condition --follow >"$work/follow.key" 2>&1 &
follow_key=$!
"$unitpanel" --status --follow --format=prometheus >"$work/follow.prom" 2>/dev/null &
follow_prom=$!
sleep 1
"$unitpanel" --status >"$work/second.txt" 2>&1
rc=$?
expect "a second --status while followers run: exit code $rc, not 0" test $rc -eq 0
expect "a second --status while followers run: its answer" grep -qx "connection: connected" \
  "$work/second.txt"

# The metrics file: always whole, readable by all, a new file at every poll.
for _ in $(seq 20); do [[ -f $prom ]] && break; sleep 0.25; done
expect "metrics file written" test -f "$prom"
expect "metrics file readable by all" test "$(stat -c %a "$prom")" = 644
expect "metrics file accepted by promtool" promtool_accepts "$prom"
inode=$(stat -c %i "$prom")
python3 - "$prom" >"$work/reads.txt" <<'PY'
import sys, time
end = time.monotonic() + 7
reads = torn = 0
while time.monotonic() < end:
    text = open(sys.argv[1], encoding="utf-8").read()
    reads += 1
    if not (text.startswith("# TYPE glacien_up gauge\n") and text.endswith("\n# EOF\n")):
        torn += 1
print(reads, torn)
PY
read -r reads torn <"$work/reads.txt"
expect "metrics file never read half-written ($torn of $reads reads)" test "$torn" -eq 0
expect "metrics file replaced by a new one, not rewritten in place" \
  test "$(stat -c %i "$prom")" != "$inode"
expect "metrics file: the unit is up" grep -qx "glacien_up 1" "$prom"
expect "metrics file: nothing left beside it" test "$(ls "$textfiles")" = glacien.prom

# Another user gets no answer, not even from a socket opened to everyone for the test; the same
# request as this user is answered.
ask_raw() {
  python3 - "$socket" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(5)
try:
    s.connect(sys.argv[1])
    s.sendall(b"status\n")
    data = s.recv(100)
except OSError:
    data = b""
print("answered" if data else "refused")
PY
}
expect "the same request of this user is answered" test "$(ask_raw)" = answered
if [[ $(id -u) -eq 0 ]]; then
  chmod 711 "$work" "$XDG_RUNTIME_DIR" "$(dirname "$socket")"
  chmod 777 "$socket"
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  refused=$("${as_nobody[@]}" env -i bash -c "socket='$socket'; $(declare -f ask_raw); ask_raw" 2>&1)
  expect "another user's request is refused ($refused)" test "$refused" = refused
  # The program of another user that finds the socket trusts no answer from it either.
  if ! "${as_nobody[@]}" test -x "$unitpanel"; then
    # A checkout in a folder closed to other users (mode 700) keeps nobody from the program.
    echo "SKIPPED: another user's --status (the build folder is closed to other users)"
  else
    mkdir -m 777 "$work/nobody-tmp"
    ln -s "$(dirname "$socket")" "$work/nobody-tmp/glacien-unitpanel-65534"
    "${as_nobody[@]}" env -i TMPDIR="$work/nobody-tmp" "$unitpanel" --status >"$work/nobody.out" \
      2>&1
    rc=$?
    expect "another user's --status: exit code $rc, not 3" test $rc -eq 3
    expect "another user's --status: no state" grep -q "no control centre runs" "$work/nobody.out"
  fi
  chmod 700 "$work" "$XDG_RUNTIME_DIR" "$(dirname "$socket")" "$socket"
else
  echo "SKIPPED: another user's request (needs root to run a client as nobody)"
fi

# Thousands of requests in a row, as fast as they are answered.
flood_start=$(date +%s)
python3 - "$socket" >"$work/flood.txt" <<'PY'
import socket, sys
answered = 0
for _ in range(3000):
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(10)
    s.connect(sys.argv[1])
    s.sendall(b"status-json\n")
    data = b""
    while chunk := s.recv(65536):
        data += chunk
    s.close()
    answered += data.startswith(b"0 {")
print(answered)
PY
flood_seconds=$(($(date +%s) - flood_start))
expect "3000 requests in a row all answered ($(cat "$work/flood.txt"))" \
  test "$(cat "$work/flood.txt")" = 3000
sleep 4

kill -INT $follow_text
wait $follow_text
rc=$?
expect "Ctrl+C ends --follow: exit code $rc, not 0" test $rc -eq 0
blocks=$(grep -c "^connection: " "$work/follow.txt")
expect "text --follow: blocks apart by one empty line" \
  test "$(grep -c '^$' "$work/follow.txt")" -eq $((blocks - 1))
kill -TERM $follow_key
wait $follow_key
rc=$?
expect "SIGTERM ends --follow: exit code $rc, not 0" test $rc -eq 0
expect "--follow KEY: one value a line" test -z "$(grep -vx normal "$work/follow.key")"

kill -TERM $centre
wait $centre
wait $follow_json
rc=$?
expect "the control centre's end ends --follow --json: exit code $rc, not 3" test $rc -eq 3
expect "--follow --json: every line valid" valid_lines "$work/follow.json"
expect "--follow --json: the last says why" \
  python3 -c 'import json,sys; assert "error" in json.loads(open(sys.argv[1]).read().splitlines()[-1])' \
  "$work/follow.json"
wait $follow_prom
expect "--follow prometheus: ends with the control centre down" \
  test "$(tail -n 5 "$work/follow.prom" | head -n 1)" = "glacien_up 0"
expect "metrics file after the end: down" grep -qx "glacien_up 0" "$prom"

# One line per poll: the polls are the live-status reads in the trace, each interval at most
# 3.5 s even through the flood of requests.
polls=$(grep -c "OUT 0x02 len 3 success : 01 01 04" "$work/trace.log")
lines=$(($(wc -l <"$work/follow.json") - 1))
# The follower's first line comes at once and its last says why it ended; it started after the
# start-up read and the first poll or two.
expect "--follow --json: a line per poll ($lines lines, $polls polls)" \
  test $lines -ge $((polls - 4)) -a $lines -le $polls
intervals=$(grep "OUT 0x02 len 3 success : 01 01 04" "$work/trace.log" | tail -n +2 |
  awk '{ split($1, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3];
         if (NR > 1) { d = s - last; if (d < 0) d += 86400; if (d > max) max = d } last = s }
       END { printf "%.3f", max }')
expect "the poll kept its time through $flood_seconds s of requests (longest interval $intervals s)" \
  awk -v m="$intervals" 'BEGIN { exit !(m > 0 && m <= 3.5) }'

finish
