#!/usr/bin/env python3
"""Random Intel HEX images for the simulator tests, and HEX-to-binary for checking reads.

  hexfile.py gen SEED SIZE OUT.hex OUT.bin   random segments inside SIZE bytes; OUT.bin is
                                             the memory a chip should hold after erase+write
  hexfile.py image IN.hex SIZE OUT.bin       memory image of a HEX file, 0xFF where unset
"""
import random
import sys


def record(rtype, addr, payload):
    body = bytes([len(payload), (addr >> 8) & 0xFF, addr & 0xFF, rtype]) + bytes(payload)
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF)


def generate(seed, size):
    rng = random.Random(seed)
    image = bytearray(b"\xff" * size)
    lines = []
    # Segments with gaps and odd boundaries, so padding of partial pages matters.
    cursor = rng.randrange(0, 64)
    while cursor < size:
        length = min(rng.randrange(1, size // 4 + 2), size - cursor)
        data = bytes(rng.randrange(256) for _ in range(length))
        image[cursor:cursor + length] = data
        off = 0
        while off < length:
            n = min(rng.choice((8, 16, 32, 3)), length - off)
            lines.append(record(0x00, cursor + off, data[off:off + n]))
            off += n
        cursor += length + rng.randrange(1, size // 3 + 2)
    lines.append(record(0x01, 0, b""))
    return "\n".join(lines) + "\n", bytes(image)


def parse(text, size):
    image = bytearray(b"\xff" * size)
    base = 0
    for lineno, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line:
            continue
        raw = bytes.fromhex(line[1:]) if line.startswith(":") else b""
        if len(raw) < 5 or len(raw) != raw[0] + 5 or sum(raw) & 0xFF:
            sys.exit("line %d: bad record %r" % (lineno, line))
        count, addr, rtype, data = raw[0], (raw[1] << 8) | raw[2], raw[3], raw[4:-1]
        if rtype == 0x00:
            start = base + addr
            if start + count > size:
                sys.exit("line %d: data beyond 0x%x" % (lineno, size))
            image[start:start + count] = data
        elif rtype == 0x01:
            break
        elif rtype == 0x02:
            base = int.from_bytes(data, "big") << 4
        elif rtype == 0x04:
            base = int.from_bytes(data, "big") << 16
    return bytes(image)


def main(argv):
    if len(argv) == 5 and argv[0] == "gen":
        text, image = generate(int(argv[1]), int(argv[2]))
        open(argv[3], "w").write(text)
        open(argv[4], "wb").write(image)
    elif len(argv) == 4 and argv[0] == "image":
        open(argv[3], "wb").write(parse(open(argv[1]).read(), int(argv[2])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
