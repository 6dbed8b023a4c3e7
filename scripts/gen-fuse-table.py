#!/usr/bin/env python3
"""Writes the fuse table, a C++ source, from avrdude 7.3's device data.

avrdude's src/avrintel.c carries the chip maker's device data for every part:
its fuse and lock configuration items (name, memory, mask, factory value and
the named values with an English comment each). src/avrdude.conf.in tells
which parts exist by avrdude's id, how they are programmed and which memories
they have. A part is in the table when a USBasp can program it (ISP or TPI)
and both sources describe it under one name and one signature.

The table is small on purpose: every string is kept once in one pool, the
comments are split on "; " into phrases kept once each, value lists and item
runs shared between parts are kept once.

usage: gen-fuse-table.py AVRDUDE_TARBALL_OR_SRC_DIR OUT_CPP
"""
import hashlib
import os
import re
import sys
import tarfile

# What the USBasp programs, as avrdude.conf's programmer "usbasp" says: PM_TPI | PM_ISP.
USBASP_MODES = {"PM_ISP", "PM_TPI"}
FUSE_MEMORIES = {1: ["fuse"], 2: ["lfuse", "hfuse"], 3: ["lfuse", "hfuse", "efuse"]}
LOCK = 3  # the memory index the table gives the lock byte


def read_sources(path):
    """(avrintel.h, avrintel.c, avrdude.conf.in) texts, from the tarball or an unpacked tree."""
    names = ["src/avrintel.h", "src/avrintel.c", "src/avrdude.conf.in"]
    if os.path.isdir(path):
        return [open(os.path.join(path, n), encoding="utf-8").read() for n in names]
    # The tarball is read only when it is the one its .sha256 names.
    with open(path + ".sha256") as f:
        expected = f.read().split()[0]
    with open(path, "rb") as f:
        actual = hashlib.sha256(f.read()).hexdigest()
    if actual != expected:
        sys.exit("gen-fuse-table: %s has SHA-256 %s, not %s" % (path, actual, expected))
    texts = {}
    with tarfile.open(path) as tar:
        for member in tar.getmembers():
            rest = member.name.split("/", 1)[-1]
            if rest in names:
                texts[rest] = tar.extractfile(member).read().decode("utf-8")
    return [texts[n] for n in names]


def number(text):
    return int(text, 0)


def parse_avrintel(header, source):
    values = {}
    for m in re.finditer(r"static const Valueitem_t (\w+)\[\d+\] = \{(.*?)\n\};", source, re.S):
        values[m.group(1)] = [(number(v), comment) for v, _, comment in
                              re.findall(r'\{(-?\w+), "([^"]*)", "([^"]*)"\}', m.group(2))]
    tables = {}
    item = re.compile(r'\{"(\w+)", (\d+), (\w+), "(\w+)", (\d+), (\w+), (\d+), (-?\w+), "([^"]*)"\}')
    for m in re.finditer(r"const Configitem_t (\w+)\[\d+\] = \{(.*?)\n\};", source, re.S):
        rows = []
        for name, count, vlist, mem, offset, mask, lsh, init, comment in item.findall(m.group(2)):
            vals = values[vlist] if vlist != "NULL" else []
            assert len(vals) == int(count), vlist
            rows.append(dict(name=name, values=vals, mem=mem, offset=int(offset), mask=number(mask),
                             lsh=int(lsh), init=number(init), comment=comment))
        tables[m.group(1)] = rows
    for alias, target in re.findall(r"^#define\s+(cfgtab_\w+)\s+(cfgtab_\w+)", header, re.M):
        tables[alias] = tables[target]
    parts = []
    row = re.compile(r'\{"(\w+)",\s+\d+,\s+(F_\w+),\s+\{(0x\w\w), (0x\w\w), (0x\w\w)\}, // ID\n'
                     r'.*?// Mem\n\s*/\*\w+\*/\s+(-?\d+),\s+(-?\d+),\s+-?\d+,\s+\w+,\s+(\d+),\s+(\w+),')
    for m in row.finditer(source):
        name, arch, s0, s1, s2, nfuses, nlocks, nconfigs, cfg = m.groups()
        items = tables.get(cfg, []) if cfg != "NULL" else []
        assert len(items) == int(nconfigs), name
        parts.append(dict(name=name, arch=arch, sig=(number(s0), number(s1), number(s2)), nfuses=int(nfuses),
                          nlocks=int(nlocks), items=items))
    return parts


def parse_conf(text):
    """desc (lower case) -> (id, signature, prog_modes, {memory: initval or None}), parents resolved."""
    by_id, order = {}, []
    for m in re.finditer(r"^part(?:\s+parent\s+\"([^\"]+)\")?[^\n]*$(.*?)^;", text, re.M | re.S):
        parent, body = m.group(1), m.group(2)
        memories = re.findall(r"^\s*memory\s+\"([^\"]+)\"(.*?)^\s*;", body, re.M | re.S)
        top = re.sub(r"^\s*memory\s+\"[^\"]+\".*?^\s*;", "", body, flags=re.M | re.S)
        get = lambda key: re.search(r"^\s*" + key + r"\s*=\s*(.*?);", top, re.M)
        pid = get("id")
        if not pid:
            continue
        pid = pid.group(1).strip().strip('"')
        base = by_id.get(parent, {"desc": "", "sig": None, "modes": set(), "mems": {}})
        part = {"desc": base["desc"], "sig": base["sig"], "modes": set(base["modes"]), "mems": dict(base["mems"])}
        for name, mbody in memories:
            if re.search(r"^\s*=\s*NULL", mbody, re.M):
                part["mems"].pop(name, None)
                continue
            init = re.search(r"^\s*initval\s*=\s*(\w+)\s*;", mbody, re.M)
            part["mems"][name] = number(init.group(1)) if init else part["mems"].get(name)
        for key, field in (("desc", "desc"),):
            found = get(key)
            if found:
                part[field] = found.group(1).strip().strip('"')
        sig = get("signature")
        if sig:
            part["sig"] = tuple(int(x, 16) for x in sig.group(1).split())
        modes = get("prog_modes")
        if modes:
            part["modes"] = set(x.strip() for x in modes.group(1).split("|"))
        by_id[pid] = part
        order.append(pid)
    parts = {}
    for pid in order:
        part = by_id[pid]
        parts.setdefault(part["desc"].lower(), (pid, part["sig"], part["modes"], part["mems"]))
    return parts


def memory_index(item, nfuses):
    if item["mem"] == "lock":
        return LOCK
    names = FUSE_MEMORIES.get(nfuses, [])
    if item["mem"] in names and names.index(item["mem"]) == item["offset"]:
        return item["offset"]
    return None


def lowest_bit(mask):
    return (mask & -mask).bit_length() - 1


def table_parts(intel, conf):
    rows = []
    for up in intel:
        found = conf.get(up["name"].lower())
        if not found or up["arch"] not in ("F_AVR8", "F_AVR8L") or not up["items"]:
            continue
        pid, sig, modes, mems = found
        if sig != up["sig"] or not (modes & USBASP_MODES) or up["nfuses"] not in FUSE_MEMORIES:
            continue
        names = FUSE_MEMORIES[up["nfuses"]]
        # TPI parts call the lock byte "lockbits".
        lock_memory = "lock" if "lock" in mems else "lockbits"
        if not all(n in mems for n in names) or lock_memory not in mems:
            continue
        items = []
        for it in up["items"]:
            where = memory_index(it, up["nfuses"])
            assert where is not None, (up["name"], it["mem"])
            assert it["lsh"] == lowest_bit(it["mask"]), (up["name"], it["name"])
            items.append(dict(it, where=where))
        # Factory values: each item's own; a bit no item covers reads as 1,
        # unless avrdude.conf gives the memory a factory value of its own. A part
        # whose factory values neither source gives (AT90S2333, AT90S4433) stays out:
        # the window could not tell what a new chip holds.
        if any(it["init"] < 0 and mems.get(lock_memory if it["mem"] == "lock" else it["mem"]) is None
               for it in items):
            continue
        factory = []
        for index, memory in enumerate(names + [lock_memory]):
            where = LOCK if memory == lock_memory else index
            covered, value = 0, 0xFF
            conf_init = mems.get(memory)
            for it in items:
                if it["where"] != where:
                    continue
                covered |= it["mask"]
                init = it["init"]
                if init < 0:
                    conf_item = mems.get(lock_memory if it["mem"] == "lock" else it["mem"])
                    init = (conf_item & it["mask"]) >> it["lsh"]
                    it["init"] = init
                value = (value & ~it["mask"]) | ((init << it["lsh"]) & it["mask"])
            if conf_init is not None:
                value = (value & covered) | (conf_init & ~covered & 0xFF)
            factory.append(value & 0xFF)
        # The window keeps these promises by item name: SPIEN stays as read, and
        # RSTDISBL and DWEN end ISP. A warning the data gives elsewhere would be a
        # danger no rule knows of, so it stops the build instead.
        for it in items:
            warned = any("warning" in c or "reset disabled" in c for _, c in it["values"])
            if warned and it["name"] not in ("spien", "rstdisbl"):
                sys.exit("gen-fuse-table: %s's %s warns: %r" % (pid, it["name"], it["values"]))
            if it["name"] in ("spien", "rstdisbl", "dwen") and bin(it["mask"]).count("1") != 1:
                sys.exit("gen-fuse-table: %s's %s is not a single bit" % (pid, it["name"]))
        rows.append(dict(id=pid, device=up["name"], nfuses=up["nfuses"], factory=factory, items=items,
                         lockbits=lock_memory == "lockbits"))
    rows.sort(key=lambda r: r["id"])
    return rows


class Pool:
    """Strings kept once, NUL-separated, found by their offset."""

    def __init__(self):
        self.text, self.at = [], {}
        self.size = 0

    def add(self, s):
        if s not in self.at:
            self.at[s] = self.size
            self.text.append(s)
            self.size += len(s.encode()) + 1
        return self.at[s]


def c_bytes(s):
    out = []
    for ch in s.encode():
        out.append(chr(ch) if 32 <= ch < 127 and ch not in (34, 92, 63) else "\\%03o" % ch)
    return "".join(out)


def wrap(items, per_line=16):
    return ["    " + ", ".join(items[i:i + per_line]) + "," for i in range(0, len(items), per_line)]


def main(source, out):
    header, intel_c, conf_text = read_sources(source)
    rows = table_parts(parse_avrintel(header, intel_c), parse_conf(conf_text))
    if len(rows) < 100:
        sys.exit("gen-fuse-table: only %d parts found in %s" % (len(rows), source))
    pool = Pool()
    pool.add("")
    # A phrase is a head (what comes before its first digit: "boot size ") and a
    # tail ("1024 bytes"), each pooled: the heads repeat across hundreds of phrases.
    heads, head_at = [0], {"": 0}
    phrases, phrase_at = [], {}

    def phrase(p):
        if p not in phrase_at:
            digit = re.search(r"\d", p)
            head, tail = (p[:digit.start()], p[digit.start():]) if digit else ("", p)
            if head not in head_at:
                head_at[head] = len(heads)
                heads.append(pool.add(head))
            phrase_at[p] = len(phrases)
            phrases.append((head_at[head], pool.add(tail)))
        return phrase_at[p]

    # A comment of one phrase is that phrase's number with the top bit set; a
    # longer one is where its run of phrase numbers starts in kComments, the
    # last of the run with its top bit set.
    comments, comment_at = [], {}

    def comment(text):
        if text not in comment_at:
            ids = [phrase(p) for p in text.split("; ")]
            if len(ids) == 1:
                comment_at[text] = ids[0] | 0x8000
            else:
                comment_at[text] = len(comments)
                comments.extend(ids[:-1] + [ids[-1] | 0x8000])
        return comment_at[text]

    value_rows, value_at = [], {}

    def value_list(values):
        key = tuple(values)
        if key not in value_at:
            value_at[key] = len(value_rows)
            value_rows.extend((v, comment(c)) for v, c in values)
        return value_at[key]

    items, item_at = [], {}
    runs, run_at = [], {}
    parts = []
    for row in rows:
        ids = []
        for it in row["items"]:
            assert 0 <= it["init"] <= 0xFF and all(0 <= v <= 0xFF for v, _ in it["values"]), it
            key = (it["name"].upper(), it["where"], it["mask"], it["init"], it["comment"], tuple(it["values"]))
            if key not in item_at:
                item_at[key] = len(items)
                items.append((pool.add(key[0]), comment(it["comment"]), value_list(it["values"]), len(it["values"]),
                              it["where"], it["mask"], it["init"]))
            ids.append(item_at[key])
        key = tuple(ids)
        if key not in run_at:
            run_at[key] = len(runs)
            runs.extend(ids)
        shape = row["nfuses"] | (0x80 if row["lockbits"] else 0)
        factory = row["factory"][:-1] + [0xFF] * (3 - row["nfuses"]) + row["factory"][-1:]
        parts.append((pool.add(row["id"]), pool.add(row["device"]), run_at[key], len(ids), shape, factory))
    assert pool.size < 0x10000 and len(phrases) < 0x8000 and len(heads) < 0x100
    assert len(comments) < 0x8000 and len(value_rows) < 0x10000 and len(items) < 0x100 and len(runs) < 0x10000
    lines = [
        "// Generated by scripts/gen-fuse-table.py from avrdude 7.3's src/avrintel.c (the chip",
        "// maker's device data) and src/avrdude.conf.in (GPL-2.0-or-later). Do not edit.",
        '#include "fuses/fuse_table_data.h"',
        "",
        "namespace fuses {",
        "namespace table {",
        "",
        "const char kText[] =",
    ]
    lines += ['    "%s\\0"' % c_bytes(t) for t in pool.text] + ["    ;"]
    lines += ["const std::uint16_t kHeads[] = {"] + wrap([str(h) for h in heads]) + ["};"]
    lines += ["const std::uint8_t kPhraseHead[] = {"] + wrap([str(h) for h, _ in phrases], 24) + ["};"]
    lines += ["const std::uint16_t kPhraseTail[] = {"] + wrap([str(t) for _, t in phrases]) + ["};"]
    lines += ["const std::uint16_t kComments[] = {"] + wrap([str(c) for c in comments]) + ["};"]
    lines += ["const std::uint8_t kValue[] = {"] + wrap([str(v) for v, _ in value_rows], 24) + ["};"]
    lines += ["const std::uint16_t kValueText[] = {"] + wrap([str(c) for _, c in value_rows]) + ["};"]
    lines += ["const ItemRow kItems[] = {"]
    lines += ["    {%d, %d, %d, %d, %d, 0x%02X, 0x%02X}," % it for it in items] + ["};"]
    lines += ["const std::uint8_t kRuns[] = {"] + wrap([str(r) for r in runs], 24) + ["};"]
    lines += ["const PartRow kParts[] = {"]
    for pid, dev, run, count, shape, factory in parts:
        lines.append("    {%d, %d, %d, %d, 0x%02X, {%s}}," % (pid, dev, run, count, shape,
                                                             ", ".join("0x%02X" % f for f in factory)))
    lines += ["};", "const std::size_t kPartCount = sizeof kParts / sizeof kParts[0];", "", "}  // namespace table",
              "}  // namespace fuses", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))
    size = (pool.size + 2 * len(heads) + 3 * len(phrases) + 2 * len(comments) + 3 * len(value_rows) +
            10 * len(items) + len(runs) + 12 * len(parts))
    sys.stderr.write("gen-fuse-table: %d parts, %d items, %d values, %d phrases, about %d bytes\n" %
                     (len(parts), len(items), len(value_rows), len(phrases), size))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
