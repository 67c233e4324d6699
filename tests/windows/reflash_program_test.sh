#!/usr/bin/env bash
# mkkfw.exe makes a firmware file, reflash.exe --simulate --file F.kfw --yes flashes it into the
# simulated unit under Wine; the saved flash must hold the program's bytes from 0x0800 on. The
# work folder's name holds characters outside any ANSI code page, so the wide paths are used.
# Usage: reflash_program_test.sh MKKFW.EXE REFLASH.EXE HEX BIN WORKDIR
set -uo pipefail
mkkfw=$1 reflash=$2 hex=$3 bin=$4 work="$5/K\u00fchler-温度"
work=$(printf "$work")
: "${WINEPREFIX:?run under scripts/test-windows, which makes a private Wine prefix}"
export WINEDEBUG=-all
rm -rf "$5" && mkdir -p "$work"
cp "$hex" "$work/program.hex"
wine "$mkkfw" "$work/program.hex" "$work/firmware.kfw" </dev/null || {
  echo "FAIL: mkkfw.exe failed"
  exit 1
}
wine "$reflash" --simulate --file "$work/firmware.kfw" --yes --save-flash "$work/flash.bin" \
  --trace "$work/trace.txt" >"$work/out.txt" 2>&1 </dev/null
rc=$?
if [[ $rc -ne 0 ]]; then
  echo "FAIL: reflash.exe exited with $rc"
  cat "$work/out.txt"
  exit 1
fi
size=$(stat -c %s "$bin")
if ! cmp -s <(tail -c +2049 "$work/flash.bin" | head -c "$size") "$bin"; then
  echo "FAIL: the simulated flash does not hold the program's bytes"
  exit 1
fi
grep -q 'reset\|OUT 0x02' "$work/trace.txt" || {
  echo "FAIL: no trace written"
  exit 1
}
echo "reflash.exe flashed the simulated unit"
