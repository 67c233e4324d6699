#!/usr/bin/env bash
# The headless control centre under Wine against the simulated unit: its status lines, its logs
# with dates in the user's regional format, and the registry key it reads and writes. Then the
# same program without a unit, which must give up after its wait. Needs WINEPREFIX (a private
# prefix; scripts/test-windows makes one). Usage: headless_centre_test.sh UNITPANEL.EXE WORKDIR
set -uo pipefail
unitpanel=$1
work=$2
: "${WINEPREFIX:?run under scripts/test-windows, which makes a private Wine prefix}"
export WINEDEBUG=-all
# Dates in a format the C library's "%x" never gives, so a wrong source of dates shows.
# Wine takes the Windows locale from the name alone; the host need not have the locale.
export LC_ALL=de_DE.UTF-8 2>/dev/null
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

key='HKCU\software\norvane\kaltrix controler'
rm -rf "$work" && mkdir -p "$work"
wine reg delete "$key" /f >/dev/null 2>&1
wine reg add "$key" /v Sensor2 /d Harddisk /f >/dev/null 2>&1
wine reg add "$key" /v Sensor2HL /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$key" /v Sensor2Warn /t REG_DWORD /d 30 /f >/dev/null 2>&1
wine reg add "$key" /v Sensor2SDN /t REG_DWORD /d 50 /f >/dev/null 2>&1
logs=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local 2>/dev/null | head -1)/Glacien
rm -rf "$logs"
echo "at 0 temp 2 35" >"$work/warm.scenario"

wine "$unitpanel" --headless --simulate="$work/warm.scenario" --trace "$work/trace.txt" \
  >"$work/out.txt" 2>"$work/err.txt" </dev/null &
pid=$!
sleep 14
kill -INT "$pid"
wait "$pid"
rc=$?
today=$(date +%d.%m.%Y)
# Windows' line ends.
sed -i 's/\r$//' "$work/out.txt" "$work/err.txt"

[[ $rc -eq 0 ]] || fail "Ctrl+C should end the program normally, it exited with $rc"
grep -Eq '^[0-9]{2}:[0-9]{2}:[0-9]{2} Status: ok$' "$work/out.txt" ||
  fail "no timed 'Status: ok' line"
grep -q ' Temperature warning on Harddisk$' "$work/out.txt" ||
  fail "no warning for the sensor named in the registry"
# The close sequence reached the unit: display line 2 blanked.
grep -q 'OUT 0x02 len 28 success : 01 07 02 20 20 20' "$work/trace.txt" ||
  fail "the close sequence did not blank the display"

operation=$(sed -n 3p "$logs/Operatation.log" 2>/dev/null)
error=$(sed -n 3p "$logs/Error.log" 2>/dev/null)
[[ $operation == "$today "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$'\t'* ]] ||
  fail "the operation log's first record is not dated $today: '${operation:0:40}'"
[[ $error == "$today "* ]] || fail "the error log's record is not dated $today: '${error:0:40}'"
# Sensor 2's columns: name, temperature, warning and shut-down limit from the registry, Higher.
[[ $(cut -f18-22 <<<"$error") == $'Harddisk\t35\t30\t50\t1' ]] ||
  fail "the error record does not hold sensor 2 as stored: '$(cut -f18-22 <<<"$error")'"

values=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
grep -Eq 'DisplayLine1P +REG_SZ +Speed Load Temp$' <<<"$values" ||
  fail "the display text was not written to the registry"
grep -Eq 'Sensor2Warn +REG_DWORD +0x1e$' <<<"$values" || fail "Sensor2Warn changed"

# Without a unit: the program waits its 3 s, says so and ends with 1.
timeout 60 wine "$unitpanel" --headless >"$work/nounit.out" 2>"$work/nounit.err" </dev/null
rc=$?
sed -i 's/\r$//' "$work/nounit.err"
[[ $rc -eq 1 ]] || fail "without a unit the program should end with 1, not $rc"
grep -q '^USB connection failed - unable to run program$' "$work/nounit.err" ||
  fail "without a unit: no 'USB connection failed' line"

if [[ $failures -gt 0 ]]; then
  echo "--- stdout"; cat "$work/out.txt"; echo "--- stderr"; cat "$work/err.txt"
  exit 1
fi
echo "headless control centre under Wine: all checks passed"
