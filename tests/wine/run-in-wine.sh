#!/usr/bin/env bash
# CTest's emulator for the Windows test programs. The caller has set up the
# prefix and the display (scripts/wine-env.sh).
#
# A test that hangs is named by the program itself (tests/wine/hang_watch.cpp),
# which then ends with status 3. The hung test and those not yet run then run
# once more, in a fresh Wine session: the hang stays in the output for whoever
# reads it, and a second hang fails the run, as does any test that failed before
# the hang.
wine="${WINE64:-/usr/lib/wine/wine64}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Into a file, which tail streams until the program ends: the programs a hung
# test started hold what they inherited, and a pipe would wait for them.
"$wine" "$@" > "$log" 2>&1 &
pid=$!
tail -n +1 -f --pid="$pid" "$log"
wait "$pid"
status=$?
if [ "$status" = 3 ] && grep -q '^\[  HUNG    \]' "$log"; then
  passed=$(sed -n 's/^\[       OK \] \([^ ]*\).*/\1/p' "$log" | paste -sd: -)
  failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\)[ ,].*/\1/p' "$log" | paste -sd: -)
  done=$passed${passed:+${failed:+:}}$failed
  # The caller's own filter, if any, narrowed by the tests that ended.
  args=() filter='*'
  for a in "$@"; do
    case $a in --gtest_filter=*) filter=${a#--gtest_filter=} ;; *) args+=("$a") ;; esac
  done
  if [ -n "$done" ]; then
    case $filter in *-*) filter="$filter:$done" ;; *) filter="$filter-$done" ;; esac
  fi
  echo "== a test hung: it and the tests not yet run run once more"
  "${WINESERVER:-/usr/lib/wine/wineserver64}" -k 2>/dev/null
  "$wine" "${args[@]}" "--gtest_filter=$filter"
  status=$?
  [ "$status" = 3 ] && echo "== a test hung again"
  if [ -n "$failed" ] && [ "$status" = 0 ]; then
    echo "== failed before the hang: $failed"
    status=1
  fi
fi
exit "$status"
