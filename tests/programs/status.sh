#!/usr/bin/env bash
# `unitpanel --status [KEY]` and `--status --json` from a terminal, against a running headless
# control centre on the simulated unit in each condition: the text lines, one value, JSON that
# the schema in docs/ accepts, and the exit codes a monitoring plugin gives; and the answer when
# no control centre runs.
# Usage: status.sh UNITPANEL SCHEMA
set -uo pipefail
unitpanel=$1
schema=$2
source "$(dirname "$0")/private_session.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
# Validates the JSON in $1 against the schema; says why not.
valid_json() {
  python3 - "$schema" "$1" <<'PY'
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
with open(sys.argv[2], encoding="utf-8") as f:
    lines = f.read().splitlines()
if len(lines) != 1:
    sys.exit(f"expected one line of JSON, got {len(lines)}")
errors = [e.message for e in jsonschema.Draft7Validator(schema).iter_errors(json.loads(lines[0]))]
sys.exit("; ".join(errors) if errors else 0)
PY
}
# The JSON member at the dotted path $2 of the file $1, as Python prints it.
member() {
  python3 -c 'import json,sys
v=json.load(open(sys.argv[1]))
for k in sys.argv[2].split("."): v=v[int(k)] if k.isdigit() else v[k]
print(v)' "$1" "$2"
}

python3 -c 'import jsonschema' || { echo "FAILED: python3-jsonschema is missing (scripts/setup test)"; exit 1; }

"$unitpanel" --status >"$work/none.out" 2>"$work/none.err"
rc=$?
expect "no control centre: exit code $rc, not 3" test $rc -eq 3
expect "no control centre: says so" grep -q "no control centre runs" "$work/none.err"
"$unitpanel" --status --json >"$work/none.json" 2>/dev/null
rc=$?
expect "no control centre, JSON: exit code $rc, not 3" test $rc -eq 3
expect "no control centre, JSON: valid" valid_json "$work/none.json"
expect "no control centre, JSON: has an error" test -n "$(member "$work/none.json" error)"
"$unitpanel" --status --format=prometheus >"$work/none.prom" 2>/dev/null
rc=$?
expect "no control centre, metrics: exit code $rc, not 3" test $rc -eq 3
expect "no control centre, metrics: down" grep -qx "glacien_up 0" "$work/none.prom"
command -v promtool >/dev/null || echo "SKIPPED: promtool is not installed (Debian package prometheus)"

# name, scenario, what --cancel-shutdown is asked first (or -), connection, condition, exit code,
# countdown.cancelled
conditions=(
  "normal|at 0 temp 1 -30|-|connected|normal|0|false"
  "warning|at 0 temp 1 -5|-|connected|warning|1|false"
  "count-down|at 0 temp 1 5|-|connected|critical|2|false"
  "cancelled|at 0 temp 1 5|cancel|connected|critical|2|true"
  "unplugged|at 0 temp 1 -30\nat 5 unplug|-|not-connected|unknown|3|false"
  "boot-firmware|at 0 temp 1 -30\nat 5 bootmode|-|boot-firmware|unknown|3|false"
  "not-responding|at 0 temp 1 -30\nat 5 fault noreply 1000000|-|not-responding|unknown|3|false"
)
for entry in "${conditions[@]}"; do
  IFS='|' read -r name scenario cancel connection condition code cancelled <<<"$entry"
  printf "at 0 status 1\nat 0 fan front 1500\nat 0 temp 3 absent\n$scenario\n" >"$work/$name.txt"
  "$unitpanel" --headless --simulate="$work/$name.txt" >"$work/$name.out" 2>&1 &
  pid=$!
  # Asked until the control centre runs and shows the condition (the first polls come within a
  # few seconds; the unit leaves at 5 s).
  for _ in $(seq 60); do
    if [[ $cancel == cancel ]] && "$unitpanel" --cancel-shutdown >/dev/null 2>&1; then cancel=-; fi
    [[ $cancel == - && "$("$unitpanel" --status connection 2>/dev/null)" == "$connection" &&
      "$("$unitpanel" --status condition 2>/dev/null)" == "$condition" ]] && break
    sleep 0.5
  done
  "$unitpanel" --status >"$work/$name.status" 2>"$work/$name.err"
  rc=$?
  expect "$name: exit code $rc, not $code" test "$rc" -eq "$code"
  expect "$name: connection" grep -qx "connection: $connection" "$work/$name.status"
  expect "$name: condition" grep -qx "condition: $condition" "$work/$name.status"
  expect "$name: cancelled $cancelled" grep -qx "countdown.cancelled: $cancelled" \
    "$work/$name.status"
  expect "$name: every line is 'key: value'" \
    test -z "$(grep -Ev '^[a-z0-9_.]+: ' "$work/$name.status")"
  expect "$name: sensor 3 is absent" grep -qx "sensor.3.temperature_c: " "$work/$name.status"
  value=$("$unitpanel" --status unit.status_code)
  rc=$?
  expect "$name: one value, exit code $rc, not $code" test "$rc" -eq "$code"
  expect "$name: one value, '$value'" test "$value" = 1
  "$unitpanel" --status --json >"$work/$name.json" 2>>"$work/$name.err"
  rc=$?
  expect "$name: JSON, exit code $rc, not $code" test "$rc" -eq "$code"
  expect "$name: JSON valid" valid_json "$work/$name.json"
  expect "$name: JSON connection" test "$(member "$work/$name.json" connection)" = "$connection"
  expect "$name: JSON cancelled" \
    test "$(member "$work/$name.json" countdown.cancelled)" = "${cancelled^}"
  if [[ $name == count-down ]]; then
    seconds=$(member "$work/$name.json" countdown.seconds)
    expect "$name: seconds left ($seconds)" test "$seconds" -gt 0 -a "$seconds" -le 180
    expect "$name: evaporator at 5 °C" test "$(member "$work/$name.json" sensors.0.temperature_c)" = 5
    expect "$name: front fan" test "$(member "$work/$name.json" fans.front_rpm)" = 1500
  fi
  "$unitpanel" --status --format=prometheus >"$work/$name.prom" 2>>"$work/$name.err"
  rc=$?
  expect "$name: metrics, exit code $rc, not $code" test "$rc" -eq "$code"
  up=$([[ $condition == unknown ]] && echo 0 || echo 1)
  expect "$name: metrics, glacien_up $up" grep -qx "glacien_up $up" "$work/$name.prom"
  expect "$name: metrics, the condition's state" \
    grep -qx "glacien_condition{glacien_condition=\"$condition\"} 1" "$work/$name.prom"
  if command -v promtool >/dev/null; then
    expect "$name: metrics accepted by promtool" promtool check metrics <"$work/$name.prom"
  fi
  "$unitpanel" --status no.such.key >"$work/$name.key" 2>&1
  rc=$?
  expect "$name: unknown key, exit code $rc, not 3" test $rc -eq 3
  expect "$name: unknown key named" grep -q "no.such.key" "$work/$name.key"
  kill -TERM "$pid"
  wait "$pid"
done

finish
