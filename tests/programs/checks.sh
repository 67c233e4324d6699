# Sourced by the program tests: `expect WHAT COMMAND...` runs one check and counts it; `finish`
# prints the count and gives the test's exit status.
passed=0
failures=0
expect() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
finish() {
  echo "$passed passed, $failures failed"
  [[ $failures -eq 0 ]]
}
