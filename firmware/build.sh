#!/usr/bin/env bash
# Builds the demo program for each part of Burnlark's default MCU list:
#   firmware/build.sh OUTDIR
# gives, per part P (m8, 2313): blink-P.hex (flash) and blink-P.eep.hex
# (EEPROM) to write, and blink-P.bin / blink-P.eep.bin, the bytes those HEX
# files hold from address 0, for comparing with what a chip holds.
# Needs Debian's gcc-avr, binutils-avr and avr-libc.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: firmware/build.sh OUTDIR}
command -v avr-gcc >/dev/null || { echo "avr-gcc not found: run scripts/install-deps.sh" >&2; exit 1; }
mkdir -p "$out"

# part (avrdude's -p name), avr-gcc's -mmcu, clock.
# The ATmega8 leaves the factory on its internal 1 MHz oscillator; the
# AT90S2313 has none and is commonly run from a 4 MHz crystal.
while read -r part mmcu f_cpu; do
  base=$out/blink-$part
  avr-gcc -mmcu="$mmcu" -DF_CPU="$f_cpu" -Os -std=gnu11 -Wall -Wextra \
    -o "$base.elf" "$here/blink.c"
  avr-objcopy -O ihex -R .eeprom "$base.elf" "$base.hex"
  avr-objcopy -O ihex -j .eeprom --change-section-lma .eeprom=0 "$base.elf" "$base.eep.hex"
  for hex in "$base.hex" "$base.eep.hex"; do
    # A binary image starts at the lowest address; the chip's memory at 0.
    head -n 1 "$hex" | grep -q '^:..000000' || { echo "$hex does not start at address 0" >&2; exit 1; }
    avr-objcopy -I ihex -O binary "$hex" "${hex%.hex}.bin"
  done
  echo "$part ($mmcu): $(stat -c %s "$base.bin") bytes of flash, $(stat -c %s "$base.eep.bin") bytes of EEPROM"
done <<'PARTS'
m8   atmega8   1000000UL
2313 at90s2313 4000000UL
PARTS
