#!/usr/bin/env bash
# What a user is told when a start cannot go on: a scenario or trace file that cannot be used, a
# flash image that cannot be written. Each case names the program and the file and ends with 2.
# Usage: start_errors.sh UNITPANEL REFLASH FIRMWARE
set -uo pipefail
unitpanel=$1
reflash=$2
firmware=$3
source "$(dirname "$0")/private_session.sh"
trap 'rm -rf "$work"' EXIT
missing=$work/missing
failures=0

# check MESSAGE COMMAND...: the command ends with 2 and says MESSAGE on standard error.
check() {
  local message=$1
  shift
  local said status
  said=$(timeout 60 "$@" 2>&1 >/dev/null)
  status=$?
  if [[ $status -ne 2 || $said != *"$message"* ]]; then
    echo "FAILED: $*"
    echo "  exit $status, said: $said"
    echo "  expected exit 2 and: $message"
    failures=$((failures + 1))
  fi
}

check "unitpanel: cannot open scenario file '$missing/a.scenario'" \
  "$unitpanel" --headless --simulate="$missing/a.scenario"
check "unitpanel: cannot open scenario file '$missing/a.scenario'" \
  "$unitpanel" --simulate="$missing/a.scenario"
check "unitpanel: cannot write the trace file '$missing/t.trace'" \
  "$unitpanel" --headless --simulate --trace "$missing/t.trace"
# What stands at the trace's name is never followed, waited on or written into.
mkfifo "$work/fifo"
echo "keep me" >"$work/victim"
ln -s "$work/victim" "$work/link"
check "unitpanel: cannot write the trace file '$work/fifo': it is not a regular file" \
  "$unitpanel" --headless --simulate --trace "$work/fifo"
check "unitpanel: cannot write the trace file '$work/link': it is a symbolic link" \
  "$unitpanel" --headless --simulate --trace "$work/link"
check "reflash: cannot write the trace file '/dev/null': it is not a regular file" \
  "$reflash" --simulate --trace /dev/null --file "$firmware" --yes
if [[ $(cat "$work/victim") != "keep me" ]]; then
  echo "FAILED: the file behind a symlink was written"
  failures=$((failures + 1))
fi
check "reflash: cannot open scenario file '$missing/a.scenario'" \
  "$reflash" --simulate="$missing/a.scenario" --file "$firmware" --yes
check "reflash: cannot write the trace file '$missing/t.trace'" \
  "$reflash" --simulate --trace "$missing/t.trace" --file "$firmware" --yes
# The update itself succeeds; only the image cannot be kept.
check "reflash: cannot write '$missing/flash.bin'" \
  "$reflash" --simulate --file "$firmware" --yes --save-flash "$missing/flash.bin"

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "all start errors reported"
