#!/usr/bin/env bash
# The system service's side of the bus, on a private bus configured as a system bus (the default
# policy denies owning names and calling methods; the shipped policy file lets the service's user
# own the name and everyone call it) with a stand-in polkit: the headless control centre with
# --system-bus owns the name there, CancelShutdown is refused while polkit says no (and when
# polkit cannot be asked) and done when it says yes, and `unitpanel --cancel-shutdown` and
# `--status` of a user without a control centre of their own reach the service. The window then
# shows the service's state instead of opening the unit, says when the service has gone, and its
# "Cancel shutdown" asks the service (the GUI tests' bus case, on this bus).
# Usage: system_bus.sh UNITPANEL-HEADLESS UNITPANEL FAKE-POLKIT GUI-TESTS
set -uo pipefail
headless=$1
unitpanel=$2
fake_polkit=$3
gui_tests=$4
source "$(dirname "$0")/private_session.sh"
trap 'kill $(jobs -p) 2>/dev/null; [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"
for tool in dbus-daemon busctl gdbus; do
  command -v $tool >/dev/null || { echo "FAILED: $tool is missing (scripts/setup test)"; exit 1; }
done
name=io.github.glacien.UnitPanel1
path=/io/github/glacien/UnitPanel1
unset DBUS_SESSION_BUS_ADDRESS
# The bus's socket where another user reaches it (the name's owner check below).
chmod 711 "$work"
mkdir -m 755 "$work/open"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/open/system_bus_socket

prop() {
  busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" get-property $name $path $name "$1" 2>/dev/null
}
on_bus() { prop Connection >/dev/null; }
off_bus() { ! on_bus; }
counting_down() { (($(prop CountdownSeconds | cut -d' ' -f2) > 0)); }
cancel_call() {
  gdbus call --address "$DBUS_SYSTEM_BUS_ADDRESS" --dest $name --object-path $path \
    --method $name.CancelShutdown
}
wait_for() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}
# Runs the command after $1 with its output in the file $1 and gives its exit code.
run_to() {
  local out=$1
  shift
  "$@" >"$out" 2>&1
}

# The shipped policy, with this test's user in the place of the service's.
me=$(id -un)
sed "s/user=\"glacien\"/user=\"$me\"/" \
  "$(dirname "$0")/../../packaging/system/io.github.glacien.UnitPanel1.conf" >"$work/unitpanel.conf"
expect "the shipped policy names the service's user" grep -q "user=\"$me\"" "$work/unitpanel.conf"
cat >"$work/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$DBUS_SYSTEM_BUS_ADDRESS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <include>$work/unitpanel.conf</include>
</busconfig>
CONF
dbus-daemon --config-file="$work/system.conf" --nofork >"$work/bus.out" 2>&1 &
expect "private system bus" wait_for 20 test -S "$work/open/system_bus_socket"

# Before anything offers the name: nobody answers, as without a service.
run_to "$work/none.out" "$unitpanel" --status
rc=$?
expect "no service: --status exit code $rc, not 3" test $rc -eq 3
expect "no service: says no control centre runs" grep -q "no control centre runs" "$work/none.out"
# Another program of a user the policy does not name cannot take the name.
if command -v setpriv >/dev/null && [[ $(id -u) -eq 0 ]]; then
  run_to "$work/own.out" setpriv --reuid=65534 --regid=65534 --clear-groups \
    gdbus call --address "$DBUS_SYSTEM_BUS_ADDRESS" --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.RequestName $name "uint32 4"
  expect "another user may not own the name" grep -q "AccessDenied" "$work/own.out"
fi

echo no >"$work/answer"
"$fake_polkit" "$work/answer" "$work/polkit.log" 2>"$work/polkit.err" &
polkit=$!

# The evaporator past its shut-down limit from the first poll on: a count-down.
printf 'at 0 status 1\nat 0 temp 1 5\n' >"$work/hot.txt"
# The service's own runtime folder, as its unit gives it: the terminal below is another session and
# must find the service only on the bus.
mkdir -m 700 "$work/service-run"
XDG_RUNTIME_DIR=$work/service-run "$headless" --simulate="$work/hot.txt" --system-bus --trace "$work/service.trace" \
  >"$work/service.out" 2>"$work/service.err" &
service=$!
expect "the service's name comes on the system bus" wait_for 40 on_bus
expect "the service counts down" wait_for 40 counting_down
expect "the service offers its state without complaint" \
  test "$(grep -c "offered on D-Bus" "$work/service.err")" -eq 0

# polkit says no: refused, and the count-down goes on.
run_to "$work/refused.out" cancel_call
rc=$?
expect "polkit no: the call fails" test $rc -ne 0
expect "polkit no: access denied, naming the action" grep -q \
  "AccessDenied.*io.github.glacien.unitpanel.cancel-shutdown" "$work/refused.out"
expect "polkit asked for the action about the caller's bus name" grep -Eq \
  "^io.github.glacien.unitpanel.cancel-shutdown system-bus-name :[0-9.]+ flags=0$" \
  "$work/polkit.log"
run_to "$work/cli-refused.out" "$unitpanel" --cancel-shutdown
rc=$?
expect "polkit no: --cancel-shutdown exit code $rc, not 4" test $rc -eq 4
expect "polkit no: --cancel-shutdown says it was refused" grep -q \
  "system service did not cancel its shutdown" "$work/cli-refused.out"
expect "the terminal lets polkit ask for a password" grep -q "flags=1$" "$work/polkit.log"
expect "polkit no: still counting down" counting_down

# The window finds the service: it shows the service's state and opens no unit of its own.
QT_QPA_PLATFORM=offscreen "$unitpanel" --trace "$work/window.trace" \
  >"$work/window.out" 2>&1 &
window=$!
window_shows() { grep -q "$1" "$work/window.trace" 2>/dev/null; }
expect "the window says the service holds the unit" wait_for 20 grep -q \
  "system service holds the unit" "$work/window.out"
expect "the window shows the service's count-down and sensor" wait_for 20 window_shows \
  "^service: ALARM | PC power-off in [0-9]* s | Evaporator .* ALARM"
window_case() {
  GLACIEN_SERVICE_CANCEL=$1 "$gui_tests" --gtest_filter='ServiceClientOnBusTest.*' \
    >"$work/gui-$1.out" 2>&1 && grep -q "PASSED.*1 test" "$work/gui-$1.out"
}
expect "polkit no: the window's cancel is refused, shown as an error" window_case refused
expect "polkit no: the window's refusal left the count-down" counting_down

# polkit says yes: the window's cancel reaches the service.
echo yes >"$work/answer"
expect "polkit yes: the window's cancel ends the count-down" window_case cancelled
expect "polkit yes: the count-down is over" wait_for 10 test "$(prop CountdownSeconds)" = "i -1"
expect "polkit yes: cancelled" test "$(prop Cancelled)" = "b true"
expect "the first window follows the service" wait_for 20 window_shows "Shutdown cancelled"
run_to "$work/cli.out" "$unitpanel" --cancel-shutdown
rc=$?
expect "polkit yes: --cancel-shutdown reaches the service, exit code $rc, not 1" test $rc -eq 1
expect "polkit yes: --cancel-shutdown finds nothing counting down" grep -q \
  "Nothing was counting down" "$work/cli.out"
run_to "$work/again.out" cancel_call
expect "a second cancel finds nothing counting down" grep -q \
  "(1, 'Nothing was counting down" "$work/again.out"

# --status from the service: the state of its last poll, with its exit code.
run_to "$work/status.json" "$unitpanel" --status --json
rc=$?
expect "--status --json exit code $rc, not 2 (critical)" test $rc -eq 2
expect "--status --json is the service's state" python3 -c 'import json,sys
s=json.load(open(sys.argv[1]))
assert s["connection"] == "connected" and s["condition"] == "critical", s' "$work/status.json"
run_to "$work/status.txt" "$unitpanel" --status connection
expect "--status KEY from the service" grep -qx "connected" "$work/status.txt"

# polkit gone: refused, nothing cancelled.
kill $polkit
wait $polkit 2>/dev/null
run_to "$work/nopolkit.out" cancel_call
expect "no polkit: refused" grep -q "AccessDenied.*polkit could not be asked" "$work/nopolkit.out"

kill -TERM $service
wait $service
expect "the name leaves with the service" wait_for 20 off_bus
expect "the window says the service has stopped" wait_for 20 window_shows \
  "system service has stopped"
expect "the window stays without the service" kill -0 $window
kill -TERM $window
expect "the window ends on SIGTERM" wait $window
run_to "$work/gone.out" "$unitpanel" --cancel-shutdown
rc=$?
expect "service gone: --cancel-shutdown exit code $rc, not 3" test $rc -eq 3
finish
