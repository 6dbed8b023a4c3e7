#!/usr/bin/env bash
# Runs Burnlark: installs what is missing, builds, and opens the dialog under
# 64-bit Wine. The working folder (default ~/.local/share/burnlark, or
# BURNLARK_HOME) keeps config.ini between runs and holds avrdude.exe, the
# bridge to Debian's avrdude.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh x64

source scripts/wine-env.sh
burnlark_start_display          # Xvfb only where no display is set
burnlark_prepare_prefix

home=${BURNLARK_HOME:-$HOME/.local/share/burnlark}
mkdir -p "$home"
cp build/x64/app/Burnlark.exe "$home/Burnlark.exe"
cp build/x64/tools/avrdude-bridge/avrdude-bridge.exe "$home/avrdude.exe"
cd "$home"
echo "Burnlark: $home (display $DISPLAY)"
"$WINE64" Burnlark.exe
