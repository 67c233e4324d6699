#!/usr/bin/env bash
# The setup program under Wine: a silent install into a folder of the test's own (with the login
# start), its files, Start-menu entries and registry entries; the installed programs run; then a
# silent uninstall, which must take all of it away again. Needs WINEPREFIX (a private prefix;
# scripts/test-windows makes one). Usage: setup_program_test.sh SETUP.EXE WORKDIR PROGRAM...
# (the programs' file names the setup must install)
set -uo pipefail
setup=$1
work=$2
shift 2
programs=("$@")
: "${WINEPREFIX:?run under scripts/test-windows, which makes a private Wine prefix}"
export WINEDEBUG=-all
# No menu entries of the host's desktop for the shortcuts the setup makes.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[[ -f "$setup" ]] || { echo "FAIL: no setup program $setup"; exit 1; }

# Waits up to 120 s (a loaded machine) for a command to succeed; the uninstaller, for one,
# copies itself to a temporary folder, starts the copy and returns at once.
await() {
  local deadline=$((SECONDS + 120))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.5
  done
}

uninstallKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glacien'
runKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
runValue='Glacien Control Centre'
# A folder with a letter outside ASCII, below the prefix's drive C:. No space: wine quotes an
# argument with one, and the setup takes /D= only unquoted.
winFolder='C:\glacien-test\Kühler'
folder="$WINEPREFIX/drive_c/glacien-test/Kühler"
profile=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming 2>/dev/null | grep -v /Public/ | head -1)
menu="$profile/Microsoft/Windows/Start Menu/Programs/Glacien"
rm -rf "$work" "$WINEPREFIX/drive_c/glacien-test" && mkdir -p "$work"
wine reg delete "$uninstallKey" /f >/dev/null 2>&1
wine reg delete "$runKey" /v "$runValue" /f >/dev/null 2>&1

query() { wine reg query "$@" >/dev/null 2>&1; }
# Exports a registry key to $work/NAME.txt: reg export writes UTF-16, in which a folder's name
# outside ASCII survives, unlike the console output of reg query.
exportKey() {
  local file="$work/$2.reg"
  rm -f "$file" "$work/$2.txt"
  wine reg export "$1" "Z:${file//\//\\}" /y >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$file" 2>/dev/null | tr -d '\r' >"$work/$2.txt"
}
# The data of a string value in an exported key ("" when there is none).
value() {
  sed -nE "s/^\"$2\"=\"(.*)\"$/\1/p" "$work/$1.txt" | sed -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}

# -- install ------------------------------------------------------------------------------------
wine "$setup" /S /RUNATLOGIN "/D=$winFolder" >"$work/install.txt" 2>&1
rc=$?
[[ $rc -eq 0 ]] || fail "the silent install exited with $rc"
await test -f "$folder/uninstall.exe" || fail "no uninstaller in $folder"
for file in "${programs[@]}" Alarm.wav help/unitpanel.html uninstall.exe; do
  [[ -s "$folder/$file" ]] || fail "not installed: $file"
done
cmp -s "$folder/Alarm.wav" "$(dirname "$0")/../../packaging/Alarm.wav" ||
  fail "the installed Alarm.wav differs from the packaged one"
for entry in "Glacien Control Centre" "Glacien Help" "Uninstall Glacien"; do
  [[ -f "$menu/$entry.lnk" ]] || fail "no Start-menu entry $entry"
done
# The shortcut points at the installed control centre (a .lnk keeps the target's path in
# UTF-16 too, so look for the file name only).
grep -qa 'unitpanel.exe' "$menu/Glacien Control Centre.lnk" 2>/dev/null ||
  fail "the control centre's entry does not name unitpanel.exe"

exportKey "$uninstallKey" uninstall-key
exportKey "$runKey" run-key
[[ $(value uninstall-key DisplayName) == "Glacien" ]] || fail "no DisplayName in $uninstallKey"
version=$(value uninstall-key DisplayVersion)
[[ "$setup" == *"glacien-setup-$version.exe" && -n "$version" ]] ||
  fail "DisplayVersion '$version' is not the setup's version"
[[ $(value uninstall-key InstallLocation) == "$winFolder" ]] ||
  fail "InstallLocation is '$(value uninstall-key InstallLocation)', not '$winFolder'"
[[ $(value uninstall-key UninstallString) == "\"$winFolder\\uninstall.exe\"" ]] ||
  fail "UninstallString is '$(value uninstall-key UninstallString)'"
[[ $(value run-key "$runValue") == "\"$winFolder\\unitpanel.exe\" --wait-for-unit" ]] ||
  fail "the login start is '$(value run-key "$runValue")'"

# The installed programs start from their folder (a missing DLL would stop them here).
wine "$folder/mkkfw.exe" --help >"$work/mkkfw.txt" 2>&1 || fail "mkkfw.exe --help failed"
grep -q "mkkfw" "$work/mkkfw.txt" || fail "mkkfw.exe --help printed no usage"
# (The window program answers --help in a message box; its console twin prints the same usage.)
wine "$folder/unitpanel-headless.exe" --help >"$work/unitpanel.txt" 2>&1 ||
  fail "unitpanel-headless.exe --help failed"
grep -q -- "--wait-for-unit" "$work/unitpanel.txt" ||
  fail "unitpanel-headless.exe --help printed no usage"

# A second install over the first, without the login start, takes that away.
wine "$setup" /S "/D=$winFolder" >"$work/reinstall.txt" 2>&1 || fail "the second install failed"
exportKey "$runKey" run-key
[[ -z $(value run-key "$runValue") ]] || fail "the login start stayed after an install without it"

# A file of the user's own keeps the folder.
echo mine >"$folder/notes.txt"

# -- uninstall ----------------------------------------------------------------------------------
wine "$folder/uninstall.exe" /S >"$work/uninstall.txt" 2>&1 || fail "the uninstaller failed"
# Done when the last of its steps shows: the folder's own files, the menu and the key all gone.
gone() {
  [[ ! -e "$folder/uninstall.exe" && ! -e "$folder/help" && ! -e "$menu" ]] &&
    ! query "$uninstallKey"
}
await gone || fail "the uninstaller did not finish within 120 s"
for file in "${programs[@]}" Alarm.wav help uninstall.exe; do
  [[ ! -e "$folder/$file" ]] || fail "left behind: $file"
done
[[ -f "$folder/notes.txt" ]] || fail "the uninstaller removed a file of the user's own"
[[ ! -e "$menu" ]] || fail "the Start-menu folder stayed: $(ls "$menu")"
query "$uninstallKey" && fail "the Uninstall entry stayed"
rm -rf "$WINEPREFIX/drive_c/glacien-test"

if ((failures > 0)); then
  echo "setup program under Wine: $failures failures"
  exit 1
fi
echo "setup program under Wine: all checks passed"
