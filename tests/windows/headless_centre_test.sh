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

# --simulate keeps its settings in a key of its own; the user's key must stay as it is.
userKey='HKCU\software\norvane\kaltrix controler'
key='HKCU\software\norvane\kaltrix controler simulate'
longKey='HKEY_CURRENT_USER\software\norvane\kaltrix controler simulate'
# A name outside Latin-1 too; regedit reads UTF-16, which no code page can spoil on the way in.
name='Kühler 5°C €'
rm -rf "$work" && mkdir -p "$work"
wine reg delete "$key" /f >/dev/null 2>&1
wine reg delete "$userKey" /f >/dev/null 2>&1
wine reg add "$userKey" /v Sensor2 /d Real /f >/dev/null 2>&1
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[$longKey]" \
  "\"Sensor2\"=\"$name\"" '"Sensor2HL"=dword:00000001' '"Sensor2Warn"=dword:0000001e' \
  '"Sensor2SDN"=dword:00000032' "\"DisplayLine1P\"=\"$name\"" |
  iconv -f UTF-8 -t UTF-16 >"$work/seed.reg"
wine regedit /S "$(winepath -w "$work/seed.reg")" >/dev/null 2>&1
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
grep -q " Temperature warning on $name\$" "$work/out.txt" ||
  fail "no warning for the sensor named in the registry, in UTF-8"
# Line 1 reaches the unit's display in its Latin-1 bytes, with '?' for the euro sign.
grep -q 'OUT 0x02 len 28 success : 01 06 02 4B FC 68 6C 65 72 20 35 B0 43 20 3F 20' \
  "$work/trace.txt" || fail "display line 1 did not reach the unit as 'K\xfchler 5\xb0C ?'"
# The close sequence reached the unit: display line 2 blanked.
grep -q 'OUT 0x02 len 28 success : 01 07 02 20 20 20' "$work/trace.txt" ||
  fail "the close sequence did not blank the display"

operation=$(sed -n 3p "$logs/Operatation.log" 2>/dev/null)
error=$(sed -n 3p "$logs/Error.log" 2>/dev/null)
[[ $operation == "$today "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$'\t'* ]] ||
  fail "the operation log's first record is not dated $today: '${operation:0:40}'"
[[ $error == "$today "* ]] || fail "the error log's record is not dated $today: '${error:0:40}'"
# Sensor 2's columns: name, temperature, warning and shut-down limit from the registry, Higher.
[[ $(cut -f18-22 <<<"$error") == "$name"$'\t35\t30\t50\t1' ]] ||
  fail "the error record does not hold sensor 2 as stored: '$(cut -f18-22 <<<"$error")'"

# The program wrote its texts back (line 1 at every change of the display); exported as UTF-16,
# they must read as they were put in.
wine regedit /E "$(winepath -w "$work/export.reg")" "$longKey" >/dev/null 2>&1
values=$(iconv -f UTF-16 -t UTF-8 "$work/export.reg" 2>/dev/null | tr -d '\r')
grep -Fqx "\"DisplayLine1P\"=\"$name\"" <<<"$values" ||
  fail "the display text did not come back from the registry as written"
grep -Fqx "\"Sensor2\"=\"$name\"" <<<"$values" || fail "the sensor's name changed in the registry"
grep -Fqx '"Sensor2Warn"=dword:0000001e' <<<"$values" || fail "Sensor2Warn changed"
user=$(wine reg query "$userKey" 2>/dev/null | tr -d '\r')
grep -Eq 'Sensor2 +REG_SZ +Real$' <<<"$user" || fail "--simulate touched the user's key"
grep -q 'DisplayLine1P' <<<"$user" && fail "--simulate wrote into the user's key"

# Without a unit: the program waits its 3 s, says so and ends with 1.
timeout 60 wine "$unitpanel" --headless >"$work/nounit.out" 2>"$work/nounit.err" </dev/null
rc=$?
sed -i 's/\r$//' "$work/nounit.err"
[[ $rc -eq 1 ]] || fail "without a unit the program should end with 1, not $rc"
grep -Eq '^[0-9]{2}:[0-9]{2}:[0-9]{2} USB connection failed - unable to run program$' "$work/nounit.err" ||
  fail "without a unit: no 'USB connection failed' line"

if [[ $failures -gt 0 ]]; then
  echo "--- stdout"; cat "$work/out.txt"; echo "--- stderr"; cat "$work/err.txt"
  exit 1
fi
echo "headless control centre under Wine: all checks passed"
