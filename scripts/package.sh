#!/usr/bin/env bash
# Makes the Windows download, build/dist/Burnlark-<version>-win32.zip:
#   Burnlark.exe (i686, release, stripped), avrdude.exe (i686, stripped, libusb-1.0
#   linked in) and avrdude.conf; 使用说明.txt (code page 936, CR LF); LICENSE;
#   licenses/ (avrdude's GPL-2, libusb's LGPL-2.1); source/ (the two tarballs
#   avrdude.exe is built from: avrdude 7.3's and Debian's libusb-1.0) and source/build/
#   (the scripts and SHA-256 pins that build it, and BUILD.txt, which names the
#   versions and the compilers).
# The zip is reproducible: fixed times, order and attributes, PE files without a
# link time stamp. The version is the CMake project version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

version=$(sed -n 's/^project(Burnlark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no project version in CMakeLists.txt" >&2; exit 1; }

# strip stamps PE files with this time instead of now.
export SOURCE_DATE_EPOCH=1767225600

# The shipped build, made for size (scripts/build.sh says how); up to date
# already when the tests built it.
echo "== Burnlark.exe, i686"
bash scripts/build.sh i686

bash scripts/avrdude-win.sh i686
avr=build/avrdude-win/i686
src=build/avrdude-win/src

stage=build/dist/stage
rm -rf "$stage" && mkdir -p "$stage/licenses" "$stage/source/build/scripts" "$stage/source/build/cmake" \
  "$stage/source/build/third_party"
i686-w64-mingw32-strip -o "$stage/Burnlark.exe" build/i686/app/Burnlark.exe
i686-w64-mingw32-strip -o "$stage/avrdude.exe" "$avr/avrdude.exe"
cp "$avr/avrdude.conf" "$stage/"
cp LICENSE "$stage/"
cp "$src/COPYING.avrdude" "$stage/licenses/avrdude-COPYING.txt"
cp "$src/COPYING.libusb" "$stage/licenses/libusb-COPYING.txt"
cp "$src"/avrdude-7.3.tar.xz "$src"/libusb-1.0_*.orig.tar.* "$stage/source/"
build_files=(scripts/avrdude-win.sh scripts/avrdude-sources.sha256 third_party/avrdude-7.3.tar.xz.sha256
             cmake/mingw-i686.cmake cmake/mingw-x86_64.cmake)
for f in "${build_files[@]}"; do cp "$f" "$stage/source/build/$f"; done

# The tools that built avrdude.exe, as this machine has them.
installed() { dpkg-query -W -f='${Version}' "$1"; }
debian=$(. /etc/os-release && echo "$PRETTY_NAME")
sed -e "s|@DEBIAN@|$debian|" -e "s|@GCC@|$(installed gcc-mingw-w64-i686-posix)|" \
  -e "s|@BINUTILS@|$(installed binutils-mingw-w64-i686)|" -e "s|@RUNTIME@|$(installed mingw-w64-i686-dev)|" \
  docs/BUILD-avrdude.txt | sed 's/$/\r/' >"$stage/source/build/BUILD.txt"

# What the bundled binaries need from Windows decides the version we promise.
windows=$(python3 scripts/pe-imports.py --min-windows "$stage/Burnlark.exe" "$stage/avrdude.exe")
sed -e "s/@VERSION@/$version/" -e "s/@WINDOWS@/$windows/" docs/使用说明.txt |
  sed 's/$/\r/' | iconv -f UTF-8 -t CP936 >"$stage/使用说明.txt"

zip=build/dist/Burnlark-$version-win32.zip
python3 scripts/make-zip.py "$zip" "$stage" \
  Burnlark.exe avrdude.exe avrdude.conf 使用说明.txt LICENSE \
  licenses/avrdude-COPYING.txt licenses/libusb-COPYING.txt \
  source/avrdude-7.3.tar.xz "source/$(basename "$src"/libusb-1.0_*.orig.tar.*)" \
  source/build/BUILD.txt "${build_files[@]/#/source/build/}"
echo "package: $zip ($(stat -c %s "$zip") bytes, sha256 $(sha256sum "$zip" | cut -c1-16))"
