#!/usr/bin/env bash
# Runs a QtTest program under Wine for ctest. Under Wine, what Qt's test
# library writes to the standard output never reaches it, so the log goes to
# a file that is printed once the program has ended:
#   wine-test.sh PROGRAM [ARGUMENT...]
set -uo pipefail
program=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
wine "$program" -o "$log,txt" "$@"
status=$?
cat "$log"
exit "$status"
