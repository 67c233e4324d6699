#!/bin/sh
# Runs inside the test guest as root, in the host's tree (read-only) with its own /dev and /run,
# the only writable place. Sets up the gadget, runs the programs and ends with one
# "USBVM RESULT:" line. From run_vm_test.sh: GADGET, PANEL, UNIT_TESTS, REFLASH (empty when not
# built), UDEVD and UDEV_RULES (the udev package's), PATIENCE (how many times the usual waits),
# SCENARIOS, and for the update KFW, FIRMWARE_BIN and FIRMWARE_ADDR (where the
# binary belongs in the flash).
set -u

G=/sys/kernel/config/usb_gadget/g1
UDC_NAME=dummy_udc.0
T=/run/usbvm
# Packet 1 as values.scenario sets it: status 1, -12.0 and 31.0 degrees, sensors 3 to 5 absent,
# fans at 1500 and 1700 RPM.
VALUES='01 01 02 00 00 01 88 FF 36 01 22 FC 22 FC 22 FC DC 05 A4 06'
LOST='USB connection lost - retrying'
mkdir -p $T

begun=$(date +%s)
say() { echo "usbvm: [$(($(date +%s) - begun)) s] $*"; }
show() {
  for f in "$@"; do
    [ -s "$f" ] || continue
    echo "----- $f (last lines)"
    tail -n 30 "$f"
  done
}
fail() {
  say "FAIL: $*"
  show $T/gadget*.log $T/panel.out $T/panel.trace $T/unit_tests.out $T/reflash.out
  echo "USBVM RESULT: FAIL ($*)"
  exit 1
}
# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds, fails the test after SECONDS
# times PATIENCE: an emulated CPU on a busy machine starts a program many times slower.
wait_for() {
  secs=$(($1 * ${PATIENCE:-1})) what=$2
  shift 2
  end=$(($(date +%s) + secs))
  until "$@"; do
    [ "$(date +%s)" -ge $end ] && fail "$what (waited $secs s)"
    sleep 0.2
  done
}
# A poll is a live status reply in the trace.
polls() { grep -c 'IN  0x81 len 28 success : 01 01 02' $T/panel.trace 2>/dev/null; }
# Until the trace exists there are no polls: an empty count is 0, not a shell error.
polls_at_least() {
  count=$(polls)
  [ "${count:-0}" -ge "$1" ]
}
in_file() { grep -qF -- "$1" "$2" 2>/dev/null; }
panel_running() { kill -0 "$panel_pid" 2>/dev/null || fail "unitpanel ended: $(tail -n 3 $T/panel.out)"; }

unit_device() {
  for d in /sys/bus/usb/devices/*; do
    [ "$(cat "$d/idVendor" 2>/dev/null)" = 11dc ] && [ "$(cat "$d/idProduct")" = 0067 ] &&
      echo "$d" && return 0
  done
  return 1
}
unit_present() { unit_device >/dev/null; }
unit_absent() { ! unit_device >/dev/null; }

bind() { echo $UDC_NAME >$G/UDC || fail "cannot bind $UDC_NAME"; }
unbind() { echo "" >$G/UDC || fail "cannot unbind the UDC"; }

# start_gadget LOG SCENARIO [ARGS...]
start_gadget() {
  log=$1 scenario=$2
  shift 2
  "$GADGET" --gadget $G --scenario "$scenario" "$@" /dev/ffs >"$log" 2>&1 &
  gadget_pid=$!
  wait_for 15 "unitsim-gadget did not get ready" in_file ready "$log"
}
# stop PID NAME: asks the program to end and gives it five seconds.
stop() {
  kill -TERM "$1" 2>/dev/null
  i=0
  while kill -0 "$1" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 50 ] && fail "$2 did not stop"
    sleep 0.1
  done
}
stop_gadget() { stop "$gadget_pid" unitsim-gadget; }

# --- The gadget: configfs with one FunctionFS function ------------------------------------
mkdir $G $G/strings/0x409 $G/configs/c.1 $G/functions/ffs.unit || fail "configfs gadget"
echo 0x11dc >$G/idVendor
echo 0x0067 >$G/idProduct
echo 0x0110 >$G/bcdUSB # the composite layer reports 2.00 whatever is written here
echo Glacien >$G/strings/0x409/manufacturer
echo "Glacien cooling unit" >$G/strings/0x409/product
ln -s $G/functions/ffs.unit $G/configs/c.1/ || fail "linking the function"
mkdir -p /dev/ffs && mount -t functionfs unit /dev/ffs || fail "mounting FunctionFS"

# Debian's libusb hears of arrivals and departures only through udev, whose rules must be the
# package's: without them the re-attach is seen only now and then, and this machine may have none
# or others. Its rule folders are hidden and the package's rules go to /run, where udevd reads too.
for d in /etc/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d; do
  [ -d "$d" ] && ! mountpoint -q "$d" && { mount -t tmpfs -o size=64k udev-rules "$d" ||
    fail "cannot hide $d"; }
done
mkdir -p /run/udev/rules.d && cp "$UDEV_RULES"/*.rules /run/udev/rules.d/ ||
  fail "cannot copy the udev rules"
"$UDEVD" --daemon >$T/udevd.log 2>&1 || fail "systemd-udevd did not start"

start_gadget $T/gadget1.log "$SCENARIOS/values.scenario"
bind
wait_for 15 "the host did not enumerate the unit" unit_present
dev=$(unit_device)
iface=$dev/$(basename "$dev"):1.0
say "host sees $(basename "$dev"): speed $(cat "$dev/speed") Mbit/s, bcdUSB$(cat "$dev/version")," \
  "endpoints $(cd "$iface" && echo ep_*)"
for ep in ep_02 ep_81; do
  [ -d "$iface/$ep" ] || fail "the host has no endpoint ${ep#ep_} (FunctionFS chose other addresses)"
  [ "$(cat "$iface/$ep/type")" = Bulk ] || fail "$ep is not a bulk endpoint"
  [ "$(cat "$iface/$ep/wMaxPacketSize")" = 0040 ] || fail "$ep does not have 64-byte packets"
done
[ "$(cat "$dev/speed")" = 12 ] || fail "the unit is not at full speed"

# --- Polls through the kernel's USB stack ---------------------------------------------------
"$PANEL" --headless --trace $T/panel.trace >$T/panel.out 2>&1 &
panel_pid=$!
wait_for 30 "no two polls from the unit" polls_at_least 3
panel_running
in_file "IN  0x81 len 28 success : $VALUES" $T/panel.trace ||
  fail "the polls did not read the unit's values: $(grep -m1 ': 01 01 02' $T/panel.trace)"
in_file "$LOST" $T/panel.out && fail "a poll failed before the unplug"
say "polls read the unit's values: $VALUES ..."

# --- Unplug and replug while polling --------------------------------------------------------
unbind
wait_for 10 "the unit did not leave the host" unit_absent
wait_for 20 "no '$LOST' after the unplug" in_file "$LOST" $T/panel.out
panel_running
n=$(polls)
bind
wait_for 30 "polling did not resume after the replug" polls_at_least $((n + 2))
say "unplug reported, polls resumed after the replug"

# --- The unit leaves the bus and comes back by itself (as into and out of boot mode) ---------
unbind
stop_gadget
start_gadget $T/gadget2.log "$SCENARIOS/detach.scenario"
bind
wait_for 30 "the gadget did not take the unit off the bus" in_file "unit leaves the bus" $T/gadget2.log
wait_for 30 "the gadget did not bring the unit back" in_file "unit is back" $T/gadget2.log
n=$(polls)
wait_for 30 "polling did not resume after the re-attach" polls_at_least $((n + 2))
panel_running
say "the gadget's own detach and re-attach followed"

stop "$panel_pid" unitpanel
grep -q 'OUT 0x02 len 3 success' $T/panel.trace && grep -q 'IN  0x81 len 28 success' $T/panel.trace ||
  fail "the trace does not show the transfers"
say "trace: $(wc -l <$T/panel.trace) lines"

# --- The libusb port's own checks: stall, zero-length packet, time-out ----------------------
unbind
stop_gadget
start_gadget $T/gadget3.log "$SCENARIOS/realunit.scenario"
bind
wait_for 15 "the host did not enumerate the unit" unit_present
timeout $((60 * ${PATIENCE:-1})) "$UNIT_TESTS" >$T/unit_tests.out 2>&1 || fail "usbvm_unit_tests failed"
say "usbvm_unit_tests: $(grep -E '^\[  PASSED  \]' $T/unit_tests.out)"

# --- Firmware update through the boot-mode detach and re-attach -----------------------------
if [ -z "$REFLASH" ]; then
  say "reflash not built yet, update step skipped"
else
  [ -n "$KFW" ] && [ -n "$FIRMWARE_BIN" ] || fail "reflash is built but no firmware file was prepared"
  unbind
  stop_gadget
  start_gadget $T/gadget4.log "$SCENARIOS/values.scenario" --flash-out $T/flash.bin
  bind
  wait_for 15 "the host did not enumerate the unit" unit_present
  timeout $((120 * ${PATIENCE:-1})) "$REFLASH" --file "$KFW" --yes >$T/reflash.out 2>&1 || fail "reflash failed"
  in_file "unit leaves the bus" $T/gadget4.log && in_file "unit is back" $T/gadget4.log ||
    fail "the update did not go through the boot-mode detach and re-attach"
  stop_gadget
  [ -s $T/flash.bin ] || fail "the gadget wrote no flash image"
  cmp -s -n "$(wc -c <"$FIRMWARE_BIN")" "$FIRMWARE_BIN" $T/flash.bin 0 "$FIRMWARE_ADDR" ||
    fail "the flash does not hold the file's binary"
  say "firmware update: flash equals the file's binary"
fi

[ -n "${VERBOSE:-}" ] && show $T/gadget*.log $T/panel.out $T/panel.trace $T/unit_tests.out $T/reflash.out
echo "USBVM RESULT: PASS"
