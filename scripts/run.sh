#!/usr/bin/env bash
# Runs Burnlark: installs what is missing, builds, and opens the dialog under
# 64-bit Wine. With --demo, "写芯片" writes a sample program into a simulated
# USBasp and chip, and what the chip holds is printed after the window closes. The working folder (default ~/.local/share/burnlark, or
# BURNLARK_HOME) keeps config.ini between runs and holds avrdude.exe, the
# bridge to avrdude 7.3 built for Linux (scripts/avrdude-win.sh linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh x64
bash scripts/avrdude-win.sh linux

# --demo: no USBasp needed; the real avrdude writes into a simulated USBasp
# and ATmega8 (scripts/demo.sh), whose library the native configuration builds.
demo=
if [ "${1:-}" = --demo ]; then
  cmake -S . -B build/native -G Ninja >/dev/null
  cmake --build build/native --target usbasp_sim
  demo=$root/build/demo
  bash scripts/demo.sh prepare "$demo"
fi

source scripts/wine-env.sh
burnlark_start_display          # Xvfb only where no display is set
burnlark_prepare_prefix

if [ -n "$demo" ]; then
  home=$demo
else
  home=${BURNLARK_HOME:-$HOME/.local/share/burnlark}
  mkdir -p "$home"
  cp build/x64/app/Burnlark.exe "$home/Burnlark.exe"
  cp build/x64/tools/avrdude-bridge/avrdude-bridge.exe "$home/avrdude.exe"
  echo "AVRDUDE=$(readlink -f build/avrdude-win/linux/avrdude)" >"$home/avrdude-bridge.env"
fi
cd "$home"
echo "Burnlark: $home (display $DISPLAY)"
"$WINE64" Burnlark.exe
if [ -n "$demo" ]; then
  bash "$root/scripts/demo.sh" report "$demo" || true
fi
