#!/usr/bin/env bash
# The demo: Burnlark with no USBasp. The real avrdude 7.3, built for Linux by
# scripts/avrdude-win.sh, writes into a simulated USBasp and ATmega8
# (tools/usbasp-sim), whose memories are files.
# Burnlark itself runs as usual and knows nothing of it.
#   demo.sh prepare DIR  lays out DIR: Burnlark.exe, the bridge as avrdude.exe
#                        with the simulator preloaded, config.ini pointing at
#                        the sample program (firmware/), and an erased chip
#   demo.sh report DIR   what the simulated chip holds, against the samples
# Needs build/x64 (scripts/build.sh x64) and the simulator library of
# build/native (target usbasp_sim); builds avrdude for Linux if it is not built yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: demo.sh prepare|report DIR"
command=${1:?$usage} dir=${2:?$usage}

case $command in
  prepare)
    exe=$root/build/x64/app/Burnlark.exe
    bridge=$root/build/x64/tools/avrdude-bridge/avrdude-bridge.exe
    lib=$root/build/native/tools/usbasp-sim/libusbasp-sim.so
    for f in "$exe" "$bridge" "$lib"; do
      [ -f "$f" ] || { echo "missing $f: build it first (scripts/build.sh native x64)" >&2; exit 1; }
    done
    # Cached: a second call builds nothing.
    bash "$root/scripts/avrdude-win.sh" linux >/dev/null
    avrdude=$(readlink -f "$root/build/avrdude-win/linux/avrdude")
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # Only what prepare makes is removed: DIR may hold other things.
    rm -rf "$dir/chip" "$dir/firmware"
    bash "$root/firmware/build.sh" "$dir/firmware" >/dev/null
    # Beside Burnlark, so the command shows bare names and the Linux avrdude,
    # started in this folder, finds them as they are.
    cp "$dir/firmware/blink-m8.hex" "$dir/firmware/blink-m8.eep.hex" "$dir/"
    cp "$exe" "$dir/Burnlark.exe"
    cp "$bridge" "$dir/avrdude.exe"
    cat > "$dir/avrdude-bridge.env" <<ENV
# The demo: a simulated USBasp with an ATmega8 behind it in place of hardware.
# The chip's memories are files in USBASP_SIM_STATE_DIR.
AVRDUDE=$avrdude
LD_PRELOAD=$lib
USBASP_SIM_CHIP=m8
USBASP_SIM_STATE_DIR=$dir/chip
ENV
    # Burnlark reads config.ini as code page 936 text.
    printf '%s\r\n' '[LastPath]' 'SrcFilename=blink-m8.hex' 'SrcEEPROMFilename=blink-m8.eep.hex' \
      '[MCUType]' 'MCUTypeString=2313,m8' 'LastMCUType=m8' | iconv -f UTF-8 -t CP936 > "$dir/config.ini"
    echo "demo prepared in $dir: an erased simulated ATmega8 in $dir/chip"
    ;;
  report)
    python3 "$root/scripts/demo-report.py" "$dir"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
