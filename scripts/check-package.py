#!/usr/bin/env python3
"""check-package.py ZIP [--rebuild]: unpacks the Windows download and checks what a user gets.

Prints each file's size; exits non-zero with one line per fault. With --rebuild it
also builds avrdude.exe from the zip's own source/ as BUILD.txt says and checks
that this gives the avrdude.exe and avrdude.conf the zip holds, byte for byte.
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import importlib
pe_imports = importlib.import_module("pe-imports")
make_zip = importlib.import_module("make-zip")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAX_BURNLARK = 400 * 1024  # bytes: the budget of the shipped program
GUIDE = "使用说明.txt"

# What builds avrdude.exe goes with its source (GPL-2 section 3): source/build/
# holds these files of ours as they stand here, and BUILD.txt.
BUILD_FILES = ["scripts/avrdude-win.sh", "scripts/avrdude-sources.sha256", "third_party/avrdude-7.3.tar.xz.sha256",
               "cmake/mingw-i686.cmake", "cmake/mingw-x86_64.cmake"]

# Each licence file: its opening lines and a passage found only in that licence.
LICENCES = {
    "LICENSE": ("MIT License", "Permission is hereby granted, free of charge, to any person obtaining a copy"),
    "licenses/avrdude-COPYING.txt": ("GNU GENERAL PUBLIC LICENSE Version 2, June 1991",
                                     "TERMS AND CONDITIONS FOR COPYING, DISTRIBUTION AND MODIFICATION"),
    "licenses/libusb-COPYING.txt": ("GNU LESSER GENERAL PUBLIC LICENSE Version 2.1, February 1999",
                                    "6. As an exception to the Sections above, you may also combine or link"),
}


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(Burnlark VERSION ([0-9.]+)", f.read(), re.M).group(1)


def pinned_sources():
    """{tarball: SHA-256}: avrdude's (third_party/) first, then libusb's."""
    pins = {}
    for pin in ("third_party/avrdude-7.3.tar.xz.sha256", "scripts/avrdude-sources.sha256"):
        with open(os.path.join(ROOT, *pin.split("/"))) as f:
            pins.update({name: digest for digest, name in (line.split() for line in f if line.strip())})
    return pins


def debian_versions():
    """The Debian source version avrdude-win.sh takes libusb from: {"libusb-1.0": "2:1.0.26-1"}."""
    with open(os.path.join(ROOT, "scripts", "avrdude-win.sh"), encoding="utf-8") as f:
        m = re.search(r"source .*--tar-only (libusb-1\.0)=(\S+)", f.read())
    return {m.group(1): m.group(2)}


def string_table():
    """{IDS_...: text} from the resource script, \\r\\n as a line break."""
    with open(os.path.join(ROOT, "resources", "Burnlark.rc"), encoding="utf-8") as f:
        return {m.group(1): m.group(2).replace('""', '"').replace("\\r\\n", "\n")
                for m in re.finditer(r'^\s*(IDS_\w+)\s+"((?:[^"]|"")*)"', f.read(), re.M)}


def guide_texts(table):
    """What the guide must quote as the program shows it: the result lines, and
    the opening words of every help the output area can show."""
    texts = [table["IDS_RESULT_SUCCESS"], table["IDS_RESULT_FAILURE"].split("（")[0],
             table["IDS_RESULT_NOTHING_WRITTEN"]]
    for key in sorted(table):
        if key.startswith("IDS_HELP_") or key in ("IDS_TOOL_MISSING", "IDS_TOOL_START_ERROR"):
            texts.append(re.split(r"[：，。%\n]", table[key])[0].strip())
    return texts


def words(text):
    return " ".join(text.split())


def file_version(data):
    """FILEVERSION and PRODUCTVERSION of the version resource, as a.b.c.d."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None
    _, fms, fls, pms, pls = struct.unpack_from("<5I", data, at + 4)
    text = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    return text(fms, fls), text(pms, pls)


def string_value(data, key):
    """A StringFileInfo value: the UTF-16 text after the key and its padding."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    if at < 0:
        return None
    at += len(needle)
    while at % 4:
        at += 1
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def rebuild_faults(out, read):
    """Faults of a rebuild of avrdude.exe from the unpacked zip in `out`."""
    build = os.path.join(out, "source", "build")
    run = subprocess.run(["bash", "scripts/avrdude-win.sh", "i686"], cwd=build,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        return [f"rebuilding avrdude.exe from source/ as BUILD.txt says failed:\n{run.stdout[-2000:]}"]
    built = os.path.join(build, "build", "avrdude-win", "i686")
    stripped = os.path.join(out, "rebuilt-avrdude.exe")
    subprocess.run(["i686-w64-mingw32-strip", "-o", stripped, os.path.join(built, "avrdude.exe")], check=True,
                   env=dict(os.environ, SOURCE_DATE_EPOCH="1767225600"))
    faults = []
    for name, path in (("avrdude.exe", stripped), ("avrdude.conf", os.path.join(built, "avrdude.conf"))):
        with open(path, "rb") as f:
            if f.read() != read(name):
                faults.append(f"{name} rebuilt from the zip's source/ differs from the one shipped")
    shutil.rmtree(os.path.join(build, "build"), ignore_errors=True)
    return faults


def main(argv):
    zip_path = argv[1]
    rebuild = "--rebuild" in argv[2:]
    version = project_version()
    sources = pinned_sources()
    faults = []
    expected = ["Burnlark.exe", "avrdude.exe", "avrdude.conf", "使用说明.txt", "LICENSE",
                "licenses/avrdude-COPYING.txt", "licenses/libusb-COPYING.txt"] + \
               ["source/" + name for name in sources] + \
               ["source/build/BUILD.txt"] + ["source/build/" + name for name in BUILD_FILES]

    if os.path.basename(zip_path) != f"Burnlark-{version}-win32.zip":
        faults.append(f"zip name {os.path.basename(zip_path)} does not carry version {version}")
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        if f"Burnlark-{version}-win32.zip" not in f.read():
            faults.append(f"README.md does not name Burnlark-{version}-win32.zip")

    with zipfile.ZipFile(zip_path) as z, tempfile.TemporaryDirectory() as out:
        names = []
        for info in z.infolist():
            # Stored in code page 936 without the UTF-8 flag; zipfile reads such names as cp437.
            name = info.filename if info.flag_bits & 0x800 else info.filename.encode("cp437").decode("cp936")
            if not name.isascii():
                extra = info.extra
                if extra[:2] != b"\x75\x70" or extra[9:9 + len(name.encode())] != name.encode():
                    faults.append(f"{name}: no Unicode Path field with its UTF-8 name")
            names.append(name)
            # Stamps, attributes and method fixed by the packager: a zip made twice gives the same bytes.
            if info.date_time != make_zip.FIXED_TIME:
                faults.append(f"{name}: time {info.date_time}, not the packager's fixed {make_zip.FIXED_TIME}: "
                              "two packagings would differ")
            if info.external_attr != 0x20 or info.create_system != 0:
                faults.append(f"{name}: attributes {info.external_attr:#x} from system {info.create_system}, "
                              "not the fixed 0x20 (archive) from MS-DOS")
            if info.compress_type != zipfile.ZIP_DEFLATED:
                faults.append(f"{name}: compression method {info.compress_type}, not deflate")
            target = os.path.join(out, *name.split("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(z.read(info))
        if names != expected:
            faults.append(f"file list {names}, expected {expected}")
        print(f"{zip_path}: {os.path.getsize(zip_path)} bytes")
        for name in names:
            print(f"  {os.path.getsize(os.path.join(out, *name.split('/'))):>9}  {name}")

        def read(name):
            with open(os.path.join(out, *name.split("/")), "rb") as f:
                return f.read()

        for exe in ("Burnlark.exe", "avrdude.exe"):
            path = os.path.join(out, exe)
            if os.path.exists(path) and pe_imports.main(["", "--check", path]) != 0:
                faults.append(f"{exe}: not a PE32 i686 program importing only Windows DLLs")
        if "Burnlark.exe" in names:
            # A start maps only what the first window uses: SetupAPI and WINMM
            # come on first need (no USBasp found, a production sound).
            exe = os.path.join(out, "Burnlark.exe")
            loaded = {d.lower() for d in pe_imports.imports(pe_imports.objdump(exe))}
            for late in ("setupapi.dll", "winmm.dll", "cfgmgr32.dll"):
                if late in loaded:
                    faults.append(f"Burnlark.exe imports {late}, which a start does not need")
            data = read("Burnlark.exe")
            if len(data) > MAX_BURNLARK:
                faults.append(f"Burnlark.exe is {len(data)} bytes, more than {MAX_BURNLARK}")
            print(f"Burnlark.exe: {len(data)} bytes, {MAX_BURNLARK - len(data)} bytes of room under {MAX_BURNLARK}")
            fixed = file_version(data)
            strings = (string_value(data, "FileVersion"), string_value(data, "ProductVersion"))
            if fixed != (version, version) or strings != (version, version):
                faults.append(f"Burnlark.exe's version resource says {fixed} {strings}, not {version}")
        if GUIDE in names:
            raw = read(GUIDE)
            try:
                text = raw.decode("cp936")
                if raw.count(b"\n") != raw.count(b"\r\n") or b"\r\n" not in raw:
                    faults.append(f"{GUIDE}: not CR LF line ends throughout")
                if version not in text:
                    faults.append(f"{GUIDE} does not name version {version}")
                if "@" in text or "Windows" not in text:
                    faults.append(f"{GUIDE}: a placeholder was not filled in")
                # avrdude ends with the same thanks after a failure: no sign of success.
                if "thank you" in text.lower():
                    faults.append(f"{GUIDE} still points to avrdude's \"Thank you\" line")
                if not re.search(r"16C0\s+05DC", text):
                    faults.append(f"{GUIDE} does not give the USBasp's USB ID 16C0 05DC")
                for quoted in guide_texts(string_table()):
                    if quoted not in text:
                        faults.append(f"{GUIDE} does not quote the program's text \"{quoted}\" as the string "
                                      "table has it")
            except UnicodeDecodeError as e:
                faults.append(f"{GUIDE} does not decode in code page 936: {e}")
        for name in BUILD_FILES:
            with open(os.path.join(ROOT, *name.split("/")), "rb") as f:
                if "source/build/" + name in names and read("source/build/" + name) != f.read():
                    faults.append(f"source/build/{name} is not the {name} that built avrdude.exe")
        if "source/build/BUILD.txt" in names:
            build = read("source/build/BUILD.txt").decode("utf-8", "replace")
            for needed in [f"{package} {v}" for package, v in debian_versions().items()] + \
                          ["avrdude 7.3", "bash scripts/avrdude-win.sh", "LGPL-2.1, section 6", "Debian GNU/Linux"]:
                if needed not in words(build):
                    faults.append(f"source/build/BUILD.txt does not name \"{needed}\"")
            if "@" in build:
                faults.append("source/build/BUILD.txt: a placeholder was not filled in")
        for name, (opening, passage) in LICENCES.items():
            if name in names:
                text = words(read(name).decode("utf-8", "replace"))
                if not text.startswith(opening) or words(passage) not in text:
                    faults.append(f"{name} does not hold the licence it should ({opening})")
        for name, digest in sources.items():
            if "source/" + name in names and hashlib.sha256(read("source/" + name)).hexdigest() != digest:
                faults.append(f"source/{name} differs from the pinned SHA-256")
        if "avrdude.conf" in names and b"id                     = \"usbasp\"" not in read("avrdude.conf"):
            faults.append("avrdude.conf has no usbasp programmer")
        if "avrdude.conf" in names and b'avrdude_conf_version = "7.3";' not in read("avrdude.conf"):
            faults.append("avrdude.conf is not avrdude 7.3's")
        if rebuild and not faults:
            faults += rebuild_faults(out, read)

    for fault in faults:
        print("package check: " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
