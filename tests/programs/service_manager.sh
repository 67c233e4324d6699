#!/usr/bin/env bash
# unitpanel-headless as systemd runs the protection service: it takes its folders from
# $CONFIGURATION_DIRECTORY and $LOGS_DIRECTORY, says READY=1 once running, feeds the watchdog
# after every poll's outcome (also with the unit away), and says STOPPING=1 at SIGTERM. A small
# listener stands in for systemd's notification socket.
# Usage: service_manager.sh UNITPANEL_HEADLESS
set -uo pipefail
headless=$1
source "$(dirname "$0")/private_session.sh"
source "$(dirname "$0")/checks.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/etc" "$work/log"
printf 'at 5 unplug\n' >"$work/unplug.txt"
# A setting only this folder holds: the running program must show it.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\\norvane\\kaltrix controler]\n"Sensor2"="Service place"\n' \
  >"$work/etc/unitpanel-simulate.reg"

# Every datagram on one line, "seconds message", until SIGTERM has been answered.
python3 - "$work/notify" "$work/messages" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
start = time.monotonic()
with open(sys.argv[2], "w", buffering=1) as out:
    while True:
        message = s.recv(256).decode()
        out.write(f"{time.monotonic() - start:.1f} {message}\n")
        if message == "STOPPING=1":
            break
PY
listener=$!
for _ in $(seq 50); do [[ -S $work/notify ]] && break; sleep 0.1; done

NOTIFY_SOCKET=$work/notify WATCHDOG_USEC=30000000 CONFIGURATION_DIRECTORY=$work/etc \
  LOGS_DIRECTORY=$work/log "$headless" --simulate="$work/unplug.txt" --quiet \
  >"$work/out" 2>&1 &
pid=$!
sleep 4
location=$("$headless" --status sensor.2.location 2>&1)
sleep 8
kill -TERM "$pid"
wait "$pid"
rc=$?
timeout 5 tail --pid="$listener" -f /dev/null
messages=$(cut -d' ' -f2 "$work/messages" | tr '\n' ' ')
echo "messages: $messages"

expect "ends with 0 at SIGTERM, not $rc" test $rc -eq 0
expect "READY=1 first" test "$(cut -d' ' -f2 "$work/messages" | head -1)" = READY=1
expect "STOPPING=1 last" test "$(cut -d' ' -f2 "$work/messages" | tail -1)" = STOPPING=1
# A poll every 3 s for 12 s, the unit away from 5 s on: the watchdog hears from both.
expect "the watchdog fed about every 3 s" test "$(grep -c ' WATCHDOG=1$' "$work/messages")" -ge 3
expect "the watchdog fed with the unit away" \
  awk '$2 == "WATCHDOG=1" && $1 > 7 { found = 1 } END { exit !found }' "$work/messages"
expect "the settings from \$CONFIGURATION_DIRECTORY, not '$location'" test "$location" = "Service place"
expect "the logs in \$LOGS_DIRECTORY" test -s "$work/log/Operatation.log"
expect "nothing in the user's folders" test ! -e "$XDG_CONFIG_HOME/glacien" -a ! -e "$XDG_STATE_HOME/glacien"
finish
