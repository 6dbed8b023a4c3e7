#!/usr/bin/env python3
"""What the demo's simulated chip holds, against the sample files.

  demo-report.py DIR

Reads the chip from DIR/avrdude-bridge.env (USBASP_SIM_CHIP, USBASP_SIM_STATE_DIR)
and the samples from DIR/firmware. Exit status 0 when the chip holds both samples.
"""
import os
import sys

NAMES = {"m8": "ATmega8", "2313": "AT90S2313", "t2313": "ATtiny2313"}


def settings(path):
    values = {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#") and "=" in line:
            name, value = line.split("=", 1)
            values[name] = value
    return values


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def holds(memory, sample):
    """Whether `memory` is `sample` written after an erase."""
    return memory is not None and memory == sample + b"\xff" * (len(memory) - len(sample))


def compare(memory, sample, sample_name):
    """One line on how `memory` relates to `sample`."""
    if memory is None:
        return "erased: nothing written yet"
    usage = "%d of %d bytes used" % (len(memory.rstrip(b"\xff")), len(memory))
    if holds(memory, sample):
        return "%s: the same as %s, byte for byte; the rest erased (0xFF)" % (usage, sample_name)
    if len(sample) > len(memory):
        return "%s: %s is larger than this memory" % (usage, sample_name)
    expected = sample + b"\xff" * (len(memory) - len(sample))
    at = next(i for i in range(len(memory)) if memory[i] != expected[i])
    return "%s: differs from %s at 0x%04X (chip %02X, file %02X)" % (usage, sample_name, at, memory[at], expected[at])


def dump(data, rows=2, indent="          "):
    lines = []
    for row in range(0, min(len(data), rows * 16), 16):
        chunk = data[row:row + 16]
        text = "".join(chr(b) if 32 <= b < 127 else "." for b in chunk)
        lines.append("%s%04x  %-47s  %s" % (indent, row, " ".join("%02x" % b for b in chunk), text))
    return "\n".join(lines)


def main(argv):
    if len(argv) != 1:
        sys.exit(__doc__)
    folder = argv[0]
    env = settings(os.path.join(folder, "avrdude-bridge.env"))
    chip, state = env.get("USBASP_SIM_CHIP", "m8"), env["USBASP_SIM_STATE_DIR"]
    base = "blink-%s" % chip
    samples = [read(os.path.join(folder, "firmware", base + ext)) for ext in (".bin", ".eep.bin")]
    if None in samples:
        sys.exit("no sample images for %s in %s/firmware (run demo.sh prepare)" % (chip, folder))
    flash, eeprom = read(os.path.join(state, "flash.bin")), read(os.path.join(state, "eeprom.bin"))

    print("The simulated %s (%s) in %s holds:" % (NAMES.get(chip, chip), chip, state))
    print("  flash   " + compare(flash, samples[0], base + ".hex"))
    print("  EEPROM  " + compare(eeprom, samples[1], base + ".eep.hex"))
    if eeprom is not None:
        print(dump(eeprom))
    return 0 if holds(flash, samples[0]) and holds(eeprom, samples[1]) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
