#!/usr/bin/env bash
# The control centre's state on the session D-Bus, on a private session bus of the test's own,
# against a running headless control centre on the simulated unit: the interface as `busctl
# --user introspect` shows it, properties that say what `--status --json` says, one
# PropertiesChanged per poll carrying only what changed and the count-down's signals as `gdbus
# monitor` sees them, CancelShutdown (and a caller of another user refused), a bus that stops
# reading delaying no poll, and a start without a session bus. With a window program given, the
# window offers the same interface.
# Usage: dbus.sh UNITPANEL-HEADLESS [UNITPANEL]
set -uo pipefail
headless=$1
window=${2:-}
source "$(dirname "$0")/private_session.sh"
trap 'kill -CONT $bus_pid 2>/dev/null; kill $(jobs -p) 2>/dev/null; [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
for tool in dbus-daemon busctl gdbus; do
  command -v $tool >/dev/null || { echo "FAILED: $tool is missing (scripts/setup test)"; exit 1; }
done
name=io.github.glacien.UnitPanel1
path=/io/github/glacien/UnitPanel1
bus_pid=

prop() { busctl --user get-property $name $path $name "$1" 2>/dev/null; }
# Whether property $1 reads $2 (busctl's form).
# By a property's reading: `busctl status` needs more of the peer's /proc than a chroot gives.
on_bus() { busctl --user get-property $name $path $name Connection >/dev/null 2>&1; }
off_bus() { ! on_bus; }
prop_is() { [[ "$(prop "$1")" == "$2" ]]; }
counting_down() { (($(prop CountdownSeconds | cut -d' ' -f2) > 0)); }
started_twice() { (($(grep -c "$name.CountdownStarted" "$work/monitor.txt") == 2)); }
# The JSON member at the dotted path $2 of the file $1.
member() {
  python3 -c 'import json,sys
v=json.load(open(sys.argv[1]))
for k in sys.argv[2].split("."): v=v[int(k)] if k.isdigit() else v[k]
print(json.dumps(v))' "$1" "$2"
}
# Times of the polls (the live-status read) in the trace $1, as seconds of the day.
poll_times() {
  awk '/OUT 0x02 len 3 success : 01 01 04/ { split($1, t, ":"); print t[1]*3600 + t[2]*60 + t[3] }' "$1"
}
# The largest gap between polls of the trace $1 at or after second $2 of the day, in ms.
largest_gap_ms() {
  poll_times "$1" | awk -v from="$2" '$1 >= from { if (n++) { g = ($1 - p) * 1000; if (g > m) m = g } p = $1 }
    END { printf "%d\n", m }'
}
now_seconds() { date +%H:%M:%S.%N | awk -F: '{ print $1*3600 + $2*60 + $3 }'; }
# Waits up to $1 half-seconds for the command after it to succeed.
wait_for() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}

# No session bus: said once, and the control centre runs on.
unset DBUS_SESSION_BUS_ADDRESS
"$headless" --simulate --trace "$work/nobus.trace" >"$work/nobus.out" 2>"$work/nobus.err" &
pid=$!
expect "no bus: polls" wait_for 40 grep -qs "01 01 04" "$work/nobus.trace"
sleep 3.5
kill -TERM $pid
wait $pid
expect "no bus: said once" test "$(grep -c "not offered on D-Bus: there is no session bus" \
  "$work/nobus.err")" -eq 1
expect "no bus: polls go on" test "$(poll_times "$work/nobus.trace" | wc -l)" -ge 2

# A session bus at the runtime folder's "bus", as a desktop session has it; another user may
# connect through a second socket (the caller of another user below).
chmod 711 "$work"
mkdir -m 755 "$work/open"
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <listen>unix:path=$work/open/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address >"$work/bus.address" \
  2>"$work/bus.err" &
bus_pid=$!
expect "private session bus" wait_for 20 test -S "$XDG_RUNTIME_DIR/bus"
chmod 666 "$work/open/bus" 2>/dev/null

# The evaporator: normal, then past its shut-down limit (a count-down), then normal again (the
# count-down ends), then past it once more (cancelled below over the bus).
printf '%s\n' "at 0 status 1" "at 0 fan front 1500" "at 0 temp 3 absent" "at 0 temp 1 -30" \
  "at 30 temp 1 5" "at 39 temp 1 -30" "at 51 temp 1 5" >"$work/scenario.txt"
trace=$work/headless.trace
"$headless" --simulate="$work/scenario.txt" --trace "$trace" >"$work/headless.out" \
  2>"$work/headless.err" &
pid=$!
expect "the name comes on the bus" wait_for 40 on_bus
gdbus monitor --session --dest $name --object-path $path >"$work/monitor.txt" 2>&1 &
monitor=$!
sleep 1

busctl --user introspect $name $path >"$work/introspect.txt" 2>&1
for member in "$name *interface" "\.Connection *property *s " "\.Sensors *property *aa\{sv\} " \
  "\.CountdownSeconds *property *i " "\.CancelShutdown *method *- *is " \
  "\.CountdownStarted *signal *i " "\.ConditionChanged *signal *ss " \
  "org.freedesktop.DBus.Properties *interface"; do
  expect "introspect shows '$member'" grep -Eq "^$member" "$work/introspect.txt"
done
expect "the installed file is the one answered" \
  grep -q 'name="Sensors" type="aa{sv}"' "$(dirname "$0")/../../packaging/dbus/$name.xml"

# The properties say what --status --json says.
expect "normal: condition" wait_for 20 prop_is Condition 's "normal"'
# Both taken again until they come from the same poll.
compare() {
  "$headless" --status --json >"$work/normal.json"
  busctl --user --json=short call $name $path org.freedesktop.DBus.Properties GetAll s $name \
    >"$work/normal.props"
  python3 - "$work/normal.json" "$work/normal.props" <<'PY'
import json, sys
status = json.load(open(sys.argv[1]))
props = {k: v["data"] for k, v in json.load(open(sys.argv[2]))["data"][0].items()}
def sensor(s):
    out = {k: v["data"] for k, v in s.items()}
    out.setdefault("temperature_c", None)
    return out
want = {
    "Connection": status["connection"], "Condition": status["condition"],
    "StatusCode": status["unit"]["status_code"], "State": status["unit"]["state"],
    "UnitCondition": status["unit"]["condition"], "CountdownSeconds": -1,
    "Cancelled": status["countdown"]["cancelled"], "FrontFanRpm": status["fans"]["front_rpm"],
    "RearFanRpm": status["fans"]["rear_rpm"],
    "Sensors": status["sensors"],
}
got = dict(props, Sensors=[sensor(s) for s in props["Sensors"]])
wrong = [f"{k}: {got.get(k)!r} != {v!r}" for k, v in want.items() if got.get(k) != v]
if not isinstance(props["LastReading"], int) or props["LastReading"] <= 0:
    wrong.append(f"LastReading {props['LastReading']}")
sys.exit("; ".join(wrong) if wrong else 0)
PY
}
expect "normal: the properties are the JSON's" wait_for 6 compare
expect "an absent sensor has no temperature" \
  test "$(member "$work/normal.json" sensors.2.temperature_c)" = null
expect "read-only" test -n "$(busctl --user set-property $name $path $name Condition s critical \
  2>&1 | grep -i 'read-only')"

# The count-down starts, ends when the evaporator is back to normal, starts again and is
# cancelled over the bus.
expect "count-down starts" wait_for 80 grep -q "$name.CountdownStarted (1[0-9][0-9]," \
  "$work/monitor.txt"
expect "count-down seconds" wait_for 10 counting_down
expect "count-down ends" wait_for 40 grep -q "$name.CountdownEnded ()" "$work/monitor.txt"
expect "counts down again" wait_for 40 started_twice

if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/open/bus" \
    busctl --user call $name $path $name CancelShutdown >"$work/stranger.out" 2>&1
  expect "another user's call refused" grep -qi "access denied" "$work/stranger.out"
  expect "another user's call cancels nothing" test "$(prop Cancelled)" = "b false"
fi
busctl --user call $name $path $name CancelShutdown >"$work/cancel.out" 2>&1
expect "CancelShutdown: exit code 0 and what it cancelled" \
  grep -q '^is 0 "Protective shutdown cancelled for Sensor 1 (Evaporator)' "$work/cancel.out"
expect "CountdownCancelled seen" wait_for 10 grep -q "$name.CountdownCancelled ()" \
  "$work/monitor.txt"
expect "Cancelled property" test "$(prop Cancelled)" = "b true"
expect "no count-down left" test "$(prop CountdownSeconds)" = "i -1"
busctl --user call $name $path $name CancelShutdown >"$work/again.out" 2>&1
expect "CancelShutdown again: exit code 1" \
  grep -q '^is 1 "Nothing was counting down' "$work/again.out"
expect "--status agrees" test "$("$headless" --status countdown.cancelled)" = true

# A bus that stops reading: the polls keep their rhythm, and the state is there again after.
stalled_from=$(now_seconds)
kill -STOP $bus_pid
sleep 12
kill -CONT $bus_pid
sleep 4
gap=$(largest_gap_ms "$trace" "$stalled_from")
expect "polls while the bus was stopped" test "$(poll_times "$trace" |
  awk -v from="$stalled_from" '$1 >= from' | wc -l)" -ge 4
expect "no poll delayed by the stopped bus (largest gap $gap ms)" test "$gap" -le 3500
expect "answers again after the stall" test "$(prop Condition)" = 's "critical"'

# Every PropertiesChanged carries only what changed: the last reading's time changes every poll,
# the connection only once (from "starting" to "connected"). At most one per poll, and one after
# each cancel.
changes=$(grep -c "PropertiesChanged ('$name'" "$work/monitor.txt")
polls=$(poll_times "$trace" | wc -l)
expect "PropertiesChanged seen ($changes)" test "$changes" -ge 5
expect "at most one PropertiesChanged a poll ($changes, $polls polls)" test "$changes" -le $((polls + 1))
expect "only what changed" test "$(grep "PropertiesChanged" "$work/monitor.txt" |
  grep -c "'Connection'")" -le 1
expect "ConditionChanged seen" grep -q "$name.ConditionChanged ('critical', 'normal')" \
  "$work/monitor.txt"
kill -TERM $pid
wait $pid
expect "the headless program said nothing of D-Bus" test -z "$(grep "D-Bus" "$work/headless.err")"
expect "the name leaves with the program" wait_for 10 off_bus

# The window program offers the same interface.
if [[ -n $window ]]; then
  "$window" --simulate >"$work/window.out" 2>&1 &
  pid=$!
  expect "window: introspect shows the interface" wait_for 40 sh -c \
    "busctl --user introspect $name $path 2>/dev/null | grep -q '^\.CancelShutdown *method'"
  expect "window: condition" wait_for 20 prop_is Condition 's "normal"'
  kill -TERM $pid
  wait $pid
fi

kill $monitor 2>/dev/null
finish
