#!/usr/bin/env bash
# The real avrdude (7.3, built for Linux by scripts/avrdude-win.sh) driving the
# simulated USBasp through LD_PRELOAD, the way
# Burnlark runs it: write + verify, read back, fuses, lock bits and the faults.
# usage: avrdude_flow_test.sh /path/to/libusbasp-sim.so
set -uo pipefail

lib=${1:?usage: $0 /path/to/libusbasp-sim.so}
here=$(cd "$(dirname "$0")" && pwd)
avrdude=${AVRDUDE:-avrdude}
python=${PYTHON:-python3}
seed=${USBASP_SIM_TEST_SEED:-$RANDOM}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$lib" ] || { echo "no simulator library at $lib"; exit 1; }
command -v "$avrdude" >/dev/null || { echo "avrdude not found at $avrdude (bash scripts/avrdude-win.sh linux)"; exit 1; }
echo "random seed $seed (USBASP_SIM_TEST_SEED=$seed repeats this run)"

failures=0
check() {  # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then
        echo "ok - $what"
    else
        echo "not ok - $what (random seed $seed)"
        failures=$((failures + 1))
        sed 's/^/    | /' "$work/out" 2>/dev/null | tail -n 8
    fi
}

# avrdude against the simulator; its output goes to $work/out, its exit code to $rc.
# Further USBASP_SIM_* settings come from the caller's environment.
sim() {  # state_dir chip avrdude-args...
    local state=$1 chip=$2; shift 2
    LD_PRELOAD=$lib USBASP_SIM_STATE_DIR=$state USBASP_SIM_CHIP=$chip \
        "$avrdude" -p "$chip" -c usbasp "$@" >"$work/out" 2>&1
    rc=$?
}
says() { grep -q -- "$1" "$work/out"; }
exit_is() { [ "$rc" -eq "$1" ]; }
exit_not() { [ "$rc" -ne "$1" ]; }
written_and_verified() { says "bytes of $1 written" && says "bytes of $1 verified"; }
same() { cmp -s "$1" "$2"; }
bytes_hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }
has_bytes() { [ "$(bytes_hex "$1")" = "$2" ]; }
gen() { "$python" "$here/hexfile.py" gen "$@"; }
image() { "$python" "$here/hexfile.py" image "$@"; }
hex_file_is() {  # file holding one "0x.." value, expected number
    local text
    text=$(tr -d ' \r\n' <"$1") || return 1
    [[ $text =~ ^0x[0-9a-fA-F]{1,2}$ ]] && [ $((text)) -eq "$2" ]
}
reads_back() { hex_file_is "$1" "$2" && hex_file_is "$3" "$4"; }
unlocked_holding() { has_bytes "$1/fuses.bin" e1d9ffff && same "$2" "$1/flash.bin"; }

# ---- write, verify and read back; the second round proves the erase took the first image away
# chip   flash  eeprom
chips="m8    8192   512
t2313  2048   128
2313   2048   128"

n=0
while read -r chip fsize esize; do
    st=$work/state-$chip
    for round in 1 2; do
        n=$((n + 1))
        gen $((seed * 16 + n)) "$fsize" "$work/f.hex" "$work/f.bin"
        gen $((seed * 16 + n + 8)) "$esize" "$work/e.hex" "$work/e.bin"
        USBASP_SIM_LOG=$work/$chip.log sim "$st" "$chip" -U "flash:w:$work/f.hex:i" -U "eeprom:w:$work/e.hex:i"
        check "$chip write $round: avrdude succeeds" exit_is 0
        check "$chip write $round: flash written and verified" written_and_verified flash
        check "$chip write $round: eeprom written and verified" written_and_verified eeprom
        check "$chip write $round: flash.bin holds the image, 0xFF elsewhere" same "$work/f.bin" "$st/flash.bin"
        check "$chip write $round: eeprom.bin holds the image, 0xFF elsewhere" same "$work/e.bin" "$st/eeprom.bin"
    done
    check "$chip: USBASP_SIM_LOG traces the session" grep -q 'ENABLEPROG.*DISCONNECT' <(tr '\n' ' ' <"$work/$chip.log")

    sim "$st" "$chip" -U "flash:r:$work/r.hex:i" -U "eeprom:r:$work/re.hex:i"
    check "$chip read: avrdude succeeds" exit_is 0
    image "$work/r.hex" "$fsize" "$work/r.bin" && image "$work/re.hex" "$esize" "$work/re.bin"
    check "$chip read: flash read back equals what was written" same "$work/f.bin" "$work/r.bin"
    check "$chip read: eeprom read back equals what was written" same "$work/e.bin" "$work/re.bin"
done <<<"$chips"

# ---- fuses: random values, except those that would lock ISP out (SPIEN, RSTDISBL, DWEN)
# chip   must-be-0  must-be-1  efuse-bits
fuse_chips="m8     0x20       0x80       0x00
t2313  0x20       0x81       0x01"
while read -r chip spien killers ext_used; do
    st=$work/fuses-$chip
    low=$(( (seed * 7 + 13) & 0xFF ))
    high=$(( (((seed * 11 + 5) & 0xFF) & ~spien) | killers ))
    ext=$(( 0xFF & (~ext_used | (seed & ext_used)) ))
    args=(-U "lfuse:w:$(printf 0x%02x $low):m" -U "hfuse:w:$(printf 0x%02x $high):m")
    [ "$ext_used" != 0x00 ] && args+=(-U "efuse:w:$(printf 0x%02x $ext):m")
    sim "$st" "$chip" "${args[@]}"
    check "$chip fuses: writing lfuse/hfuse/efuse succeeds" exit_is 0
    check "$chip fuses: fuses.bin holds low, high, extended, lock" \
        has_bytes "$st/fuses.bin" "$(printf %02x%02x%02xff $low $high $ext)"
    sim "$st" "$chip" -U "lfuse:r:$work/l.txt:h" -U "hfuse:r:$work/h.txt:h"
    # avrdude writes a value below 0x10 with one digit (0xe), so compare numbers, not texts.
    check "$chip fuses: a new avrdude run reads them back" \
        reads_back "$work/l.txt" "$low" "$work/h.txt" "$high"
done <<<"$fuse_chips"

# ---- lock bits: a locked m8 refuses programming until the chip erase that -D leaves out
st=$work/lock
gen $((seed * 16 + 100)) 8192 "$work/a.hex" "$work/a.bin"
gen $((seed * 16 + 101)) 8192 "$work/b.hex" "$work/b.bin"
sim "$st" m8 -U "flash:w:$work/a.hex:i" -U lock:w:0xfc:m
check "lock: writing the lock byte succeeds" exit_is 0
check "lock: fuses.bin shows both lock bits programmed" has_bytes "$st/fuses.bin" e1d9fffc
sim "$st" m8 -D -U "flash:w:$work/b.hex:i"
check "lock: writing without erase fails verification" exit_not 0
check "lock: the locked flash kept its content" same "$work/a.bin" "$st/flash.bin"
sim "$st" m8 -U "flash:w:$work/b.hex:i"
check "lock: with avrdude's erase the write succeeds" exit_is 0
check "lock: the erase cleared the lock bits and the flash holds the new image" \
    unlocked_holding "$st" "$work/b.bin"

# ---- faults: avrdude fails with its own message and the chip's memories stay as they were
faults="no-programmer|cannot find USB device
no-target|target does not answer
wrong-signature|expected signature for ATmega8 is 1E 93 07
invalid-signature|Invalid device signature"
while IFS='|' read -r fault message; do
    st=$work/fault-$fault
    cp -r "$work/state-m8" "$st"
    cp -r "$st" "$work/before-$fault"
    USBASP_SIM_FAULT=$fault sim "$st" m8 -U "flash:w:$work/b.hex:i" -U "eeprom:w:$work/e.hex:i"
    check "fault $fault: avrdude fails" exit_not 0
    check "fault $fault: avrdude says '$message'" says "$message"
    check "fault $fault: memories untouched" diff -r "$work/before-$fault" "$st"
done <<<"$faults"

# ---- which USBasp: avrdude 7.3 lists each one it looks at with -v and picks one by
# -P usb:<end of serial number> or -P usb:<bus>:<device> (libusb-0.1 names them 001:002)
"$avrdude" -? >"$work/out" 2>&1
check "the avrdude under test is 7.3" says "avrdude version 7.3,"
sim "$work/which" m8 -v -P usb:nomatch
check "-P usb:nomatch: avrdude fails" exit_not 0
check "-P usb:nomatch: avrdude lists the USBasp with its default serial number" \
    says "found USBasp, bus:device: 001:002, serial_number: SIM0001"
for port in usb:0001 usb:SIM0001 usb:001:002 usb; do
    sim "$work/which" m8 -P "$port" -U "flash:r:$work/which.hex:i"
    check "-P $port: the simulated USBasp is picked" exit_is 0
done
USBASP_SIM_SERIAL=ABC123 sim "$work/which" m8 -v -P usb:0001
check "a USBasp with another serial number is not picked by the end of the default's" exit_not 0
check "avrdude lists it with the serial number USBASP_SIM_SERIAL gave" says "serial_number: ABC123"
USBASP_SIM_SERIAL= sim "$work/which" m8 -v -P usb:nomatch
check "without a serial number (the common firmware) avrdude shows none" says "bus:device: 001:002, serial_number: ?$"

# ---- the socket file: what is on the cable, changed between runs as a test swaps chips
socket=$work/socket.env
on_cable() { printf '%s\r\n' "$@" >"$socket"; }  # CR LF, as a Windows test writes it
with_socket() { USBASP_SIM_SOCKET=$socket "$@"; }
gen $((seed * 16 + 200)) 8192 "$work/s.hex" "$work/s.bin"
chip_a=$work/socket-a chip_b=$work/socket-b chip_t=$work/socket-t2313

on_cable USBASP_SIM_FAULT=no-target
with_socket sim "$chip_a" m8 -U "flash:w:$work/s.hex:i"
check "socket, no chip: avrdude fails" exit_not 0
check "socket, no chip: avrdude says the target does not answer" says "target does not answer"

on_cable USBASP_SIM_CHIP=t2313 "USBASP_SIM_STATE_DIR=$chip_t"
with_socket sim "$chip_a" m8 -U "flash:w:$work/s.hex:i"
check "socket, a t2313 with m8 picked: avrdude fails" exit_not 0
check "socket, a t2313 with m8 picked: avrdude names the t2313" says "0x1e910a (probably t2313)"
check "socket, a t2313 with m8 picked: the expected signature is m8's" says "expected signature for ATmega8 is 1E 93 07"
check "socket, a t2313 with m8 picked: nothing written to it" test ! -e "$chip_t/flash.bin"

on_cable USBASP_SIM_CHIP=m8 "USBASP_SIM_STATE_DIR=$chip_a"
with_socket sim "$work/unused" m8 -U "flash:w:$work/s.hex:i"
check "socket, chip A: written" exit_is 0
check "socket, chip A: its folder holds the image" same "$work/s.bin" "$chip_a/flash.bin"
on_cable USBASP_SIM_CHIP=m8 "USBASP_SIM_STATE_DIR=$chip_b"
with_socket sim "$work/unused" m8 -U "flash:r:$work/fresh.hex:i"
image "$work/fresh.hex" 8192 "$work/fresh.bin"
check "socket, a fresh chip B (a new folder): it reads erased" has_bytes "$work/fresh.bin" "$(printf 'ff%.0s' $(seq 8192))"
check "socket, chip A kept its image" same "$work/s.bin" "$chip_a/flash.bin"

# ---- a chip on a slow clock: -B 32 (16 kHz SCK) works, the default 375 kHz and -B 20 (32 kHz) do not
on_cable USBASP_SIM_MIN_SCK_US=32 "USBASP_SIM_STATE_DIR=$work/slow"
for b in "" "-B 20"; do
    # shellcheck disable=SC2086  # the option splits into its two words
    with_socket sim "$work/unused" m8 $b -U "flash:w:$work/s.hex:i"
    check "slow chip${b:+ with $b}: avrdude fails" exit_not 0
    check "slow chip${b:+ with $b}: avrdude says the target does not answer" says "target does not answer"
done
check "slow chip: nothing written before -B 32" test ! -e "$work/slow/flash.bin"
with_socket sim "$work/unused" m8 -B 32 -U "flash:w:$work/s.hex:i"
check "slow chip with -B 32: avrdude succeeds" exit_is 0
check "slow chip with -B 32: flash written and verified" written_and_verified flash
check "slow chip with -B 32: flash.bin holds the image" same "$work/s.bin" "$work/slow/flash.bin"

# ---- several USBasps: each socket file USBASP_SIM_SOCKET_k sets up one more, at device k + 1
gang_socket() {  # k, then its settings
    local k=$1; shift
    printf '%s\n' "$@" >"$work/gang-$k.env"
    mkdir -p "$work/gang-$k"
}
gang_socket 2 USBASP_SIM_SERIAL= "USBASP_SIM_STATE_DIR=$work/gang-2"
gang_socket 3 USBASP_SIM_SERIAL=GANG-C "USBASP_SIM_STATE_DIR=$work/gang-3"
gang_socket 4 USBASP_SIM_FAULT=no-programmer "USBASP_SIM_STATE_DIR=$work/gang-4"
mkdir -p "$work/gang-1"
gang_env=(USBASP_SIM_SERIAL=GANG-A "USBASP_SIM_SOCKET_2=$work/gang-2.env" "USBASP_SIM_SOCKET_3=$work/gang-3.env"
    "USBASP_SIM_SOCKET_4=$work/gang-4.env" "USBASP_SIM_LOCK_DIR=$work/locks")
gang() { ( export "${gang_env[@]}"; sim "$work/gang-1" m8 "$@"; exit "$rc" ); rc=$?; }
listed() { [ "$(grep -c 'found USBasp, bus:device' "$work/out")" -eq "$1" ]; }

gang -v -P usb:nomatch
check "three USBasps: -P usb:nomatch fails" exit_not 0
for line in "001:002, serial_number: GANG-A$" "001:003, serial_number: ?$" "001:004, serial_number: GANG-C$"; do
    check "three USBasps: avrdude lists $line" says "bus:device: $line"
done
check "three USBasps: the unplugged fourth is not on the bus" listed 3
gang -P usb:001:005 -U "flash:r:$work/gang.hex:i"
check "three USBasps: the unplugged fourth cannot be picked" says "cannot find USB device"

# Each pick writes its own chip and leaves the other two as they were.
n=0
for pick in GANG-A:1 001:002:1 001:003:2 GANG-C:3 001:004:3; do
    port=usb:${pick%:*} own=$work/gang-${pick##*:} n=$((n + 1))
    gen $((seed * 16 + 300 + n)) 8192 "$work/g.hex" "$work/g.bin"
    rm -rf "$work/gang-before" && mkdir "$work/gang-before" && cp -r "$work"/gang-[123] "$work/gang-before/"
    gang -P "$port" -U "flash:w:$work/g.hex:i"
    check "three USBasps, -P $port: written" exit_is 0
    check "three USBasps, -P $port: its chip holds the image" same "$work/g.bin" "$own/flash.bin"
    for k in 1 2 3; do
        [ "$work/gang-$k" = "$own" ] && continue
        check "three USBasps, -P $port: USBasp $k untouched" diff -r "$work/gang-before/gang-$k" "$work/gang-$k"
    done
done

# A USBasp another avrdude holds (here one waiting in its terminal mode) cannot be opened
# a second time, and a run that passes it on the way to another USBasp only warns.
mkfifo "$work/hold-in"
env "${gang_env[@]}" USBASP_SIM_LOG="$work/hold.log" USBASP_SIM_STATE_DIR="$work/gang-1" LD_PRELOAD="$lib" \
    "$avrdude" -p m8 -c usbasp -P usb:GANG-A -t <"$work/hold-in" >"$work/hold.out" 2>&1 &
holder=$!
exec 7>"$work/hold-in"
for _ in $(seq 200); do grep -q ENABLEPROG "$work/hold.log" 2>/dev/null && break; sleep 0.05; done
check "held USBasp: the holder's session started" grep -q ENABLEPROG "$work/hold.log"
gen $((seed * 16 + 320)) 8192 "$work/g.hex" "$work/g.bin"
cp -r "$work/gang-1" "$work/gang-1-before"
gang -P usb:GANG-A -U "flash:w:$work/g.hex:i"
check "held USBasp: a second open fails" exit_not 0
check "held USBasp: avrdude says it cannot open it" says "cannot open USB device: could not open device: Device or resource busy"
check "held USBasp: its chip is untouched" diff -r "$work/gang-1-before" "$work/gang-1"
gang -P usb:GANG-C -U "flash:w:$work/g.hex:i"
check "held USBasp: another USBasp is written meanwhile" exit_is 0
check "held USBasp: avrdude warns about the held one it passed" says "cannot open USB device"
check "held USBasp: the other chip holds the image" same "$work/g.bin" "$work/gang-3/flash.bin"
exec 7>&-
wait "$holder"
gang -P usb:GANG-A -U "flash:w:$work/g.hex:i"
check "held USBasp: free again once its holder exits" exit_is 0
check "held USBasp: then written" same "$work/g.bin" "$work/gang-1/flash.bin"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed (random seed $seed)"
    exit 1
fi
echo "all checks passed"
