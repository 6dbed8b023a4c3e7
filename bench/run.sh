#!/usr/bin/env bash
# Builds, then runs bench_write under 64-bit Wine in the same Chinese prefix
# and on the same kind of display as scripts/test.sh, and prints its figures.
# Arguments go to bench_write (--fake-runs N, --real-runs N, --flood-runs N,
# --poll-ms N, --only fake|real|windows|flood|next|production|startup).
#   BURNLARK_WINE_HOME  the prefix's home, as in scripts/wine-env.sh; one of
#                       your own keeps the benchmark apart from a test run
# Wall times on a shared machine are noisy: compare medians, not single runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/build.sh native x64
# avrdude for Windows with the simulated USBasp, for --only windows; cached after the first build.
bash scripts/avrdude-win.sh >/dev/null

source scripts/wine-env.sh
BURNLARK_FORCE_XVFB=1 burnlark_start_display
# No "wineserver -k" here: in a shared prefix it would end another run's
# programs too. bench_write closes its own Burnlark; wait for the prefix to go
# idle, then stop our display.
trap 'timeout 30 "$WINESERVER" -w 2>/dev/null; burnlark_stop_display' EXIT
burnlark_prepare_prefix

# Stripped, as the shipped program is: the test build carries megabytes of
# debug information, which Wine's loader reads in full at every start.
stripped=$root/build/x64/bench/stripped
mkdir -p "$stripped"
x86_64-w64-mingw32-strip -o "$stripped/Burnlark.exe" "$root/build/x64/app/Burnlark.exe"
x86_64-w64-mingw32-strip -o "$stripped/bare_dialog.exe" "$root/build/x64/bench/bare_dialog.exe"
export BURNLARK_EXE=$stripped/Burnlark.exe
export FAKE_AVRDUDE_EXE=$root/build/x64/tools/fake-avrdude/fake-avrdude.exe
export AVRDUDE_BRIDGE_EXE=$root/build/x64/tools/avrdude-bridge/avrdude-bridge.exe
export USBASP_SIM_LIB=$root/build/native/tools/usbasp-sim/libusbasp-sim.so
export BARE_DIALOG_EXE=$stripped/bare_dialog.exe
export AVRDUDE_WIN_DIR=$root/build/avrdude-win

# The figures belong to the code they measured.
echo "== bench_write at $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$WINE64" "$root/build/x64/bench/bench_write.exe" "$@" </dev/null
