#!/usr/bin/env python3
"""Writes the fuse table, a C++ source, from avr-libc's device headers.

For every device that avr/io.h names and avrdude.conf describes (matched by
the device's name and checked by its signature), the table holds the fuse
bytes with avrdude's memory names, each byte's named bits and factory default,
and the lock bits that exist. The headers are read through avr-gcc's
preprocessor with the device's own -mmcu, so that headers shared by several
devices give each device its own bits.

usage: gen-fuse-table.py AVR_GCC AVR_INCLUDE_DIR AVRDUDE_CONF OUT_CPP
"""
import concurrent.futures
import re
import subprocess
import sys

# avrdude's memory names for a part with one, two or three fuse bytes.
MEMORIES = {1: ["fuse"], 2: ["lfuse", "hfuse"], 3: ["lfuse", "hfuse", "efuse"]}
DEFAULT_MACROS = {"FUSE_DEFAULT": 0, "LFUSE_DEFAULT": 0, "HFUSE_DEFAULT": 1, "EFUSE_DEFAULT": 2}
# The lock bits lock.h describes for classic parts, by the macro that says they exist.
LOCK_BITS = {
    "__LOCK_BITS_EXIST": [(0, "LB1"), (1, "LB2")],
    "__BOOT_LOCK_BITS_0_EXIST": [(2, "BLB01"), (3, "BLB02")],
    "__BOOT_LOCK_BITS_1_EXIST": [(4, "BLB11"), (5, "BLB12")],
}


def devices(io_h):
    """(macro name, mcu name) of every device avr/io.h dispatches on."""
    found = []
    for macro in re.findall(r"defined\s*\(?\s*__AVR_(\w+?)__\s*\)?", open(io_h, encoding="latin-1").read()):
        if macro not in [m for m, _ in found]:
            found.append((macro, macro.lower()))
    return found


def avrdude_parts(conf):
    """desc (lower case) -> (id, signature, memory names), parents resolved."""
    text = open(conf, encoding="latin-1").read()
    by_id, order = {}, []
    for m in re.finditer(r"^part(?:\s+parent\s+\"([^\"]+)\")?\s*$(.*?)^;", text, re.M | re.S):
        parent, body = m.group(1), m.group(2)
        top = re.sub(r"^\s*memory\s+\"[^\"]+\".*?^\s*;", "", body, flags=re.M | re.S)
        get = lambda key: re.search(r"^\s*" + key + r"\s*=\s*(.*?);", top, re.M)
        pid = get("id")
        if not pid:
            continue
        pid = pid.group(1).strip().strip('"')
        desc = get("desc")
        sig = get("signature")
        part = dict(by_id.get(parent, {"desc": "", "sig": None, "mems": set()}))
        part["mems"] = set(part["mems"]) | set(re.findall(r"^\s*memory\s+\"([^\"]+)\"", body, re.M))
        if desc:
            part["desc"] = desc.group(1).strip().strip('"')
        if sig:
            part["sig"] = tuple(int(x, 16) for x in sig.group(1).split())
        by_id[pid] = part
        order.append(pid)
    parts = {}
    for pid in order:
        part = by_id[pid]
        parts.setdefault(part["desc"].lower(), (pid, part["sig"], part["mems"]))
    return parts


def preprocess(avr_gcc, include_dir, mcu):
    run = subprocess.run([avr_gcc, "-mmcu=" + mcu, "-I", include_dir, "-E", "-dD", "-x", "c", "-"],
                         input="#include <avr/io.h>\n", capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else None


def describe(text):
    """The fuse bytes and lock bits one device's preprocessed header defines, or None."""
    defines = re.findall(r"^#define[ \t]+(\w+)(?:[ \t]+(.*))?$", text, re.M)
    values = dict((name, (value or "").strip()) for name, value in defines)
    if "FUSE_MEMORY_SIZE" not in values:
        return None
    size = int(values["FUSE_MEMORY_SIZE"], 0)
    if size not in MEMORIES:
        return None
    bit_of = {}
    pending, groups = {}, {}
    for name, value in defines:
        value = (value or "").strip()
        bit = re.fullmatch(r"\(unsigned char\)\s*~\s*_BV\((\d)\)", value)
        if name.startswith("FUSE_") and bit:
            bit_of[name] = int(bit.group(1))
            # A bit named only "reserved" is one the user must never set; it stays unnamed.
            if name != "FUSE_RESERVED":
                pending[int(bit.group(1))] = name[len("FUSE_"):]
        elif name in DEFAULT_MACROS:
            groups[DEFAULT_MACROS[name]] = (pending, value)
            pending = {}
    if sorted(groups) != list(range(size)):
        return None
    fuse_bytes = []
    for index in range(size):
        bits, expression = groups[index]
        default = 0xFF
        for term in re.findall(r"\w+", expression):
            if term in bit_of:
                default &= ~(1 << bit_of[term]) & 0xFF
            elif re.fullmatch(r"0x[0-9A-Fa-f]+|\d+", term):
                default &= int(term, 0)
            else:
                return None
        # Every chip leaves the factory programmable over ISP; a default that says
        # otherwise (avr-libc's AT90S headers give 0xFF) is not trusted, nor the part.
        spien = [b for b, n in bits.items() if n == "SPIEN"]
        if spien and default & (1 << spien[0]):
            return None
        fuse_bytes.append((MEMORIES[size][index], default, bits))
    if not any(bits for _, _, bits in fuse_bytes):
        return None
    lock = [b for macro, pairs in LOCK_BITS.items() if macro in values for b in pairs]
    sig = tuple(int(values.get("SIGNATURE_%d" % i, "-1"), 0) for i in range(3))
    return fuse_bytes, sorted(lock), sig


def c_string(s):
    return '"' + s + '"' if s is not None else "nullptr"


def main(avr_gcc, include_dir, conf, out):
    parts = avrdude_parts(conf)
    wanted = [(macro, mcu, parts[macro.lower()]) for macro, mcu in devices(include_dir + "/avr/io.h")
              if macro.lower() in parts]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        texts = list(pool.map(lambda w: preprocess(avr_gcc, include_dir, w[1]), wanted))
    rows = []
    for (macro, mcu, (pid, sig, mems)), text in zip(wanted, texts):
        info = text and describe(text)
        if not info:
            continue
        fuse_bytes, lock, header_sig = info
        if sig != header_sig or not all(memory in mems for memory, _, _ in fuse_bytes):
            continue
        rows.append((pid, macro, fuse_bytes, lock))
    rows.sort()
    if len(rows) < 50:
        sys.exit("gen-fuse-table: only %d parts found; are avr-libc and avr-gcc installed?" % len(rows))
    # Bit names are indices into one list, so that the table stays a few kilobytes.
    names = [None]
    for _, _, fuse_bytes, lock in rows:
        for _, _, bits in fuse_bytes:
            names += [n for n in bits.values() if n not in names]
        names += [n for _, n in lock if n not in names]
    index = lambda name: names.index(name) if name else 0
    lines = [
        "// Generated by scripts/gen-fuse-table.py from avr-libc's device headers",
        "// (Modified BSD License, licenses/avr-libc-LICENSE.txt) and avrdude.conf.",
        '#include "fuses/fuse_table.h"',
        "",
        "namespace fuses {",
        "",
        "const char* const kFuseBitNames[] = {" + ", ".join(c_string(n) for n in names) + "};",
        "const std::size_t kFuseBitNameCount = %d;" % len(names),
        "",
        "const FusePart kFuseParts[] = {",
    ]
    for pid, macro, fuse_bytes, lock in rows:
        byte_rows = []
        for _, default, bits in fuse_bytes:
            byte_rows.append("{0x%02X, {%s}}" % (default, ", ".join(str(index(bits.get(b))) for b in range(8))))
        lock_names = dict(lock)
        lock_row = ", ".join(str(index(lock_names.get(b))) for b in range(8))
        lines.append("    {%s, %s, %d, {%s}, {%s}}," % (c_string(pid), c_string(macro), len(fuse_bytes),
                                                      ", ".join(byte_rows), lock_row))
    lines += ["};", "", "const std::size_t kFusePartCount = sizeof kFuseParts / sizeof kFuseParts[0];", "",
              "}  // namespace fuses", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
