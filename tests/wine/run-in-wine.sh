#!/usr/bin/env bash
# CTest's emulator for the Windows test programs. The caller has set up the
# prefix and the display (scripts/wine-env.sh).
#
# A test that hangs is named by the program itself (tests/wine/hang_watch.cpp),
# which then ends with status 3. The tests that had not passed then run once
# more, the hung one first among them, in a fresh Wine session: the hang stays
# in the output for whoever reads it, and a second hang fails the run.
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
  # The caller's own filter, if any, narrowed by the tests that passed.
  args=() filter='*'
  for a in "$@"; do
    case $a in --gtest_filter=*) filter=${a#--gtest_filter=} ;; *) args+=("$a") ;; esac
  done
  if [ -n "$passed" ]; then
    case $filter in *-*) filter="$filter:$passed" ;; *) filter="$filter-$passed" ;; esac
  fi
  echo "== a test hung: the tests that had not passed run once more"
  "${WINESERVER:-/usr/lib/wine/wineserver64}" -k 2>/dev/null
  "$wine" "${args[@]}" "--gtest_filter=$filter"
  status=$?
  [ "$status" = 3 ] && echo "== a test hung again"
fi
exit "$status"
