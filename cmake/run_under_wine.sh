#!/bin/sh
# Runs a Windows program of the build under Wine, for ctest and test
# discovery. Now and then Wine cannot start a process at all (under load,
# the address it needs for the shared user data page is taken): it exits 1
# before the program has run, saying nothing with WINEDEBUG=-all. Every
# test program prints before anything else, so exit code 1 with no output
# means it never ran, and it is started again, three tries at most. Its
# output is passed on once it has ended.
#
#   run_under_wine.sh WINE PROGRAM [ARGS...]
set -u
wine=$1
shift
out=$(mktemp) || exit 1
err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
tries=0
while :; do
  tries=$((tries + 1))
  status=0
  "$wine" "$@" >"$out" 2>"$err" </dev/null || status=$?
  [ "$status" -eq 1 ] && [ ! -s "$out" ] && [ ! -s "$err" ] && [ "$tries" -lt 3 ] || break
done
cat "$out"
cat "$err" >&2
exit "$status"
