#!/usr/bin/env python3
"""Writes, for the unit tests only, where avr-libc's device headers put each
fuse bit and which lock bits lock.h says a device has: a second opinion on the
fuse table, which is made from avrdude's device data.

The headers are read through avr-gcc's preprocessor with each device's own
-mmcu, so that headers shared by several devices give each its own bits.

usage: avr-libc-fuse-bits.py AVR_GCC AVR_INCLUDE_DIR OUT_CPP
"""
import concurrent.futures
import re
import subprocess
import sys

DEFAULT_MACROS = {"FUSE_DEFAULT": 0, "LFUSE_DEFAULT": 0, "HFUSE_DEFAULT": 1, "EFUSE_DEFAULT": 2}
LOCK_BITS = {"__LOCK_BITS_EXIST": 0x03, "__BOOT_LOCK_BITS_0_EXIST": 0x0C, "__BOOT_LOCK_BITS_1_EXIST": 0x30}


def devices(io_h):
    found = []
    for macro in re.findall(r"defined\s*\(?\s*__AVR_(\w+?)__\s*\)?", open(io_h, encoding="latin-1").read()):
        if macro not in found:
            found.append(macro)
    return found


def preprocess(avr_gcc, include_dir, device):
    run = subprocess.run([avr_gcc, "-mmcu=" + device.lower(), "-I", include_dir, "-E", "-dD", "-x", "c", "-"],
                         input="#include <avr/io.h>\n", capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else None


def describe(text):
    """[(byte, bit, name)], the lock bits, and the default of each fuse byte; or None."""
    defines = re.findall(r"^#define[ \t]+(\w+)(?:[ \t]+(.*))?$", text, re.M)
    names = dict((name, (value or "").strip()) for name, value in defines)
    if "FUSE_MEMORY_SIZE" not in names:
        return None
    bits, pending, byte = [], [], 0
    for name, value in defines:
        value = (value or "").strip()
        bit = re.fullmatch(r"\(unsigned char\)\s*~\s*_BV\((\d)\)", value)
        if name.startswith("FUSE_") and bit and name != "FUSE_RESERVED":
            pending.append((int(bit.group(1)), name[len("FUSE_"):]))
        elif name in DEFAULT_MACROS:
            bits += [(DEFAULT_MACROS[name], b, n) for b, n in pending]
            pending = []
    lock = sum(mask for macro, mask in LOCK_BITS.items() if macro in names)
    return bits, lock


def main(avr_gcc, include_dir, out):
    wanted = devices(include_dir + "/avr/io.h")
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        texts = list(pool.map(lambda d: preprocess(avr_gcc, include_dir, d), wanted))
    bit_rows, lock_rows = [], []
    for device, text in zip(wanted, texts):
        info = text and describe(text)
        if not info:
            continue
        bits, lock = info
        bit_rows += ['    {"%s", %d, %d, "%s"},' % (device, byte, bit, name) for byte, bit, name in bits]
        lock_rows.append('    {"%s", 0x%02X},' % (device, lock))
    if len(lock_rows) < 50:
        sys.exit("avr-libc-fuse-bits: only %d devices; are avr-gcc and avr-libc installed?" % len(lock_rows))
    lines = ['#include "avr_libc_fuse_bits.h"', "", "const AvrLibcFuseBit kAvrLibcFuseBits[] = {"] + bit_rows
    lines += ["};", "const std::size_t kAvrLibcFuseBitCount = sizeof kAvrLibcFuseBits / sizeof kAvrLibcFuseBits[0];"]
    lines += ["const AvrLibcLock kAvrLibcLocks[] = {"] + lock_rows
    lines += ["};", "const std::size_t kAvrLibcLockCount = sizeof kAvrLibcLocks / sizeof kAvrLibcLocks[0];", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
