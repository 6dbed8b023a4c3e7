#!/usr/bin/env bash
# Records the avrdude7.3-*.txt transcripts: avrdude 7.3 for Linux (scripts/avrdude-win.sh
# linux) with the simulated USBasp preloaded, its output going to a pipe as under
# Burnlark. The Windows ones are under wine64 ($WINE64 and the prefix of
# scripts/wine-env.sh, if set): win-no-programmer the x86_64 build, real libusb-1.0 and
# no USBasp; list-three-win and device-busy-win the x86_64-sim build.
#   record-avrdude7.3.sh LIBUSBASP_SIM_SO [OUT_DIR]
# Run from the repository's top folder after scripts/avrdude-win.sh.
set -euo pipefail
lib=$(readlink -f "${1:?usage: $0 /path/to/libusbasp-sim.so [out-dir]}")
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=$(readlink -f "${2:-$root/tests/unit/transcripts}")
avrdude=$(readlink -f "$root/build/avrdude-win/linux/avrdude")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/tests/usbasp-sim/hexfile.py" gen 11 900 app.hex app.bin
python3 "$root/tests/usbasp-sim/hexfile.py" gen 12 200 data.hex data.bin
python3 "$root/tests/usbasp-sim/hexfile.py" gen 13 600 other.hex other.bin

# name, then VAR=value settings for the simulator, then avrdude's arguments after "--".
record() {
  local name=$1 env=()
  shift
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  env LD_PRELOAD="$lib" USBASP_SIM_STATE_DIR="$work/chip-$name" "${env[@]}" \
    "$avrdude" "$@" 2>&1 | cat >"$out/avrdude7.3-$name.txt" || true
}
both=(-U flash:w:app.hex:a -U eeprom:w:data.hex:a)
record success -- -p m8 -c usbasp "${both[@]}"
record eeprom-only -- -p m8 -c usbasp -U eeprom:w:data.hex:a
record no-programmer USBASP_SIM_FAULT=no-programmer -- -p m8 -c usbasp "${both[@]}"
record no-target USBASP_SIM_FAULT=no-target -- -p m8 -c usbasp "${both[@]}"
record wrong-signature USBASP_SIM_FAULT=wrong-signature -- -p m8 -c usbasp "${both[@]}"
record invalid-signature USBASP_SIM_FAULT=invalid-signature -- -p m8 -c usbasp "${both[@]}"
record old-firmware USBASP_SIM_FAULT=old-ids -- -p m8 -c usbasp "${both[@]}"
record wrong-chip-2313 USBASP_SIM_CHIP=t2313 -- -p 2313 -c usbasp "${both[@]}"
record missing-file -- -p m8 -c usbasp -U flash:w:missing.hex:a
record unknown-part -- -p m8x -c usbasp "${both[@]}"
record no-config -- -C missing.conf -p m8 -c usbasp "${both[@]}"
# -v names the functions in errors: avrdude usbasp_open() error: ...
record no-programmer-verbose USBASP_SIM_FAULT=no-programmer -- -v -p m8 -c usbasp "${both[@]}"
# -v and a port no serial ends in: 7.3 lists each USBasp it opens, then finds none.
record list-serial -- -v -p m8 -c usbasp -P usb:nomatch
record list-no-serial USBASP_SIM_SERIAL= -- -v -p m8 -c usbasp -P usb:nomatch
# A locked m8 (lock:w:0xfc:m), then written without the erase that would unlock it.
env LD_PRELOAD="$lib" USBASP_SIM_STATE_DIR="$work/chip-verify-locked" \
  "$avrdude" -p m8 -c usbasp -U lock:w:0xfc:m >/dev/null 2>&1
record verify-locked -- -p m8 -c usbasp -D -U flash:w:other.hex:a
# The good run on a terminal: avrdude redraws its bars after a CR, the terminal ends lines with CR LF.
LD_PRELOAD="$lib" USBASP_SIM_STATE_DIR="$work/chip-console" \
  script -qec "$avrdude -p m8 -c usbasp ${both[*]}" /dev/null >"$out/avrdude7.3-console-bars.txt" </dev/null || true

# Three USBasps (the second and third from socket files): SIM0001, one without a serial
# number, and SIM0003 (the defaults), listed by a -P that matches none.
printf 'USBASP_SIM_SERIAL=\nUSBASP_SIM_STATE_DIR=%s\n' "$work/gang-2" >gang-2.env
printf 'USBASP_SIM_STATE_DIR=%s\n' "$work/gang-3" >gang-3.env
gang=(USBASP_SIM_SOCKET_2="$work/gang-2.env" USBASP_SIM_SOCKET_3="$work/gang-3.env" USBASP_SIM_LOCK_DIR="$work")
record list-three "${gang[@]}" -- -v -p m8 -c usbasp -P usb:nomatch
# A write to the first while another avrdude holds it, waiting in its terminal mode.
hold() {  # fifo log, then the holder's command; returns once it holds the USBasp
  local fifo=$1 log=$2
  shift 2
  rm -f "$fifo" "$log" && mkfifo "$fifo"
  "$@" <"$fifo" >/dev/null 2>&1 &
  exec 7>"$fifo"
  for _ in $(seq 200); do grep -qa 'req=5 ' "$log" 2>/dev/null && return 0; sleep 0.05; done
  echo "record-avrdude7.3: the holder never opened its USBasp" >&2
}
hold "$work/hold-in" "$work/hold.log" env LD_PRELOAD="$lib" USBASP_SIM_STATE_DIR="$work/chip-device-busy" "${gang[@]}" \
  USBASP_SIM_LOG="$work/hold.log" "$avrdude" -p m8 -c usbasp -P usb:SIM0001 -t
record device-busy "${gang[@]}" -- -p m8 -c usbasp -P usb:SIM0001 "${both[@]}"
exec 7>&-
wait

win=$root/build/avrdude-win/x86_64
wine=${WINE64:-/usr/lib/wine/wine64}
if [ -x "$win/avrdude.exe" ] && [ -x "$wine" ]; then
  cp "$win/avrdude.exe" "$win/avrdude.conf" "$work/"
  WINEDEBUG=-all "$wine" "$work/avrdude.exe" -p m8 -c usbasp "${both[@]}" 2>&1 | cat >"$out/avrdude7.3-win-no-programmer.txt" || true
fi
# The same listings from the Windows build linked against the simulated USBasp's
# libusb-1.0 front (its settings in usbasp-sim.env beside the exe).
sim=$root/build/avrdude-win/x86_64-sim
if [ -x "$sim/avrdude.exe" ] && [ -x "$wine" ]; then
  mkdir -p "$work/sim"
  cp "$sim/avrdude.exe" "$sim/avrdude.conf" "$work/sim/"
  for serial in 0001 ""; do
    printf 'USBASP_SIM_SERIAL=%s\n' "$serial" >"$work/sim/usbasp-sim.env"
    name=win-list-serial
    [ -n "$serial" ] || name=win-list-no-serial
    WINEDEBUG=-all "$wine" "$work/sim/avrdude.exe" -v -p m8 -c usbasp -P usb:nomatch 2>&1 | cat >"$out/avrdude7.3-$name.txt" || true
  done
fi
# The same three USBasps through the simulator build, set up by usbasp-sim.env beside it.
sim_win=$root/build/avrdude-win/x86_64-sim
if [ -x "$sim_win/avrdude.exe" ] && [ -x "$wine" ]; then
  mkdir -p "$work/win"
  cp "$sim_win/avrdude.exe" "$sim_win/avrdude.conf" app.hex data.hex "$work/win/"
  winpath() { echo "Z:${1//\//\\}"; }
  printf 'USBASP_SIM_SERIAL=\r\nUSBASP_SIM_STATE_DIR=%s\r\n' "$(winpath "$work/win/gang-2")" >"$work/win/gang-2.env"
  printf 'USBASP_SIM_STATE_DIR=%s\r\n' "$(winpath "$work/win/gang-3")" >"$work/win/gang-3.env"
  printf '%s\r\n' "USBASP_SIM_STATE_DIR=$(winpath "$work/win/gang-1")" \
    "USBASP_SIM_SOCKET_2=$(winpath "$work/win/gang-2.env")" "USBASP_SIM_SOCKET_3=$(winpath "$work/win/gang-3.env")" \
    "USBASP_SIM_LOCK_DIR=$(winpath "$work/win")" "USBASP_SIM_LOG=$(winpath "$work/win/sim.log")" \
    >"$work/win/usbasp-sim.env"
  (
    cd "$work/win"
    export WINEDEBUG=-all
    "$wine" avrdude.exe -v -p m8 -c usbasp -P usb:nomatch 2>&1 | cat >"$out/avrdude7.3-list-three-win.txt" || true
    hold "$work/win/hold-in" "$work/win/sim.log" "$wine" avrdude.exe -p m8 -c usbasp -P usb:SIM0001 -t
    "$wine" avrdude.exe -p m8 -c usbasp -P usb:SIM0001 "${both[@]}" 2>&1 | cat >"$out/avrdude7.3-device-busy-win.txt" || true
    exec 7>&-
    wait
  )
fi
ls -l "$out"/avrdude7.3-*.txt
