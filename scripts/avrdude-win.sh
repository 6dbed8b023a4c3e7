#!/usr/bin/env bash
# Builds avrdude 7.1 for Windows from Debian's source packages, with libusb-1.0
# 1.0.26 linked in statically:
#   build/avrdude-win/i686        the one we ship
#   build/avrdude-win/x86_64      the same for 64-bit Wine (the "no USB device" test)
#   build/avrdude-win/x86_64-sim  the same sources linked against the simulated USBasp
#                                 (tools/usbasp-sim) in place of libusb-1.0
# Each holds avrdude.exe and avrdude.conf. build/avrdude-win/src holds the two
# tarballs, checked against scripts/avrdude-sources.sha256, and their licences.
# Results are cached by the hash of the sources and of this script (and of the
# simulator's sources for the test build), so a second run builds nothing.
# The download ships this script as source/build/scripts/, beside the tarballs
# in source/: run there, it takes those and, without tools/usbasp-sim, skips the
# test build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
top=$root/build/avrdude-win
src=$top/src
pins=$root/scripts/avrdude-sources.sha256
avrdude_tar=avrdude_7.1+dfsg.orig.tar.xz
libusb_tar=libusb-1.0_1.0.26.orig.tar.bz2
jobs=$(nproc)
mkdir -p "$src"

# --- sources --------------------------------------------------------------
check_sources() { (cd "$src" && sha256sum --quiet -c "$pins" >/dev/null 2>&1); }

# Tarballs that came with the download; the pins decide whether they serve.
if ! check_sources && [ -f "$root/../$avrdude_tar" ] && [ -f "$root/../$libusb_tar" ]; then
  cp "$root/../$avrdude_tar" "$root/../$libusb_tar" "$src/"
fi

if ! check_sources; then
  echo "== fetching avrdude and libusb-1.0 source packages"
  # Private sources file, lists and cache: an update that sees only deb-src
  # entries would hide every binary package from the machine's own apt.
  apt_dir=$top/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/parts/src.sources"
  apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$src" && rm -f "$avrdude_tar" "$libusb_tar" &&
     apt-get "${apt_opts[@]}" source -qq --tar-only avrdude=7.1+dfsg-3 libusb-1.0=2:1.0.26-1 >/dev/null)
  if ! check_sources; then
    echo "avrdude-win: the source tarballs in $src do not match the SHA-256 values pinned in" >&2
    (cd "$src" && sha256sum -c "$pins" >&2) || true
    echo "avrdude-win: refusing to build from them; $pins holds the expected values" >&2
    exit 1
  fi
fi

# --- cache keys -------------------------------------------------------------
sim_sources=(avr_chip.cpp avr_chip.h sim_config.cpp sim_config.h state_files.cpp state_files.h
             usbasp_device.cpp usbasp_device.h libusb1_front_win.cpp)
key=$(cat "$pins" "$0" "$root"/cmake/mingw-*.cmake | sha256sum | cut -c1-16)
sim=$root/tools/usbasp-sim
[ ! -d "$sim" ] || sim_key=$( (echo "$key"; cd "$sim" && cat "${sim_sources[@]}") | sha256sum | cut -c1-16)
cache=$top/cache

# Extracts both tarballs into $1 (fresh).
unpack() {
  rm -rf "$1" && mkdir -p "$1/avrdude-7.1"
  # Debian's tarball is a GitHub snapshot whose top folder is named after a commit.
  tar -C "$1/avrdude-7.1" --strip-components=1 -xf "$src/$avrdude_tar"
  tar -C "$1" -xf "$src/$libusb_tar"
}

# The licences that go with the binaries.
if [ ! -f "$src/COPYING.avrdude" ] || [ ! -f "$src/COPYING.libusb" ]; then
  tar -C "$src" -xOf "$src/$avrdude_tar" --wildcards '*/COPYING' >"$src/COPYING.avrdude"
  tar -C "$src" -xOf "$src/$libusb_tar" --wildcards 'libusb-1.0.26/COPYING' >"$src/COPYING.libusb"
fi

# avrdude with its own CMake: $1 host triplet, $2 libusb prefix, $3 work dir, $4 result dir,
# $5 extra libraries for the link.
build_avrdude() {
  local host=$1 prefix=$2 work=$3 out=$4 extra_libs=$5
  local arch=${host%%-*}
  [ "$arch" = x86_64 ] || arch=i686
  cat >"$work/toolchain.cmake" <<EOF
include($root/cmake/mingw-$arch.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH $prefix)
EOF
  local flags="-O2 -I$prefix/include -ffile-prefix-map=$work=."
  local libs=()
  # CMake's own list for MinGW, after ours.
  [ -z "$extra_libs" ] || libs=(-DCMAKE_C_STANDARD_LIBRARIES="$extra_libs -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
  # Without Git, avrdude calls itself 7.1: with it, its CMake would ask our
  # repository (build/ is inside it) and stamp our commit into avrdude's version.
  cmake -S "$work/avrdude-7.1" -B "$work/avrdude-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_Git=TRUE \
    -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-static -Wl,--no-insert-timestamp" "${libs[@]}" >"$work/avrdude-cmake.log"
  grep -q "DO HAVE *libusb_1_0" "$work/avrdude-cmake.log" || {
    cat "$work/avrdude-cmake.log" >&2
    echo "avrdude-win: avrdude's CMake did not find libusb-1.0 in $prefix" >&2
    exit 1
  }
  cmake --build "$work/avrdude-build" -j "$jobs" >"$work/avrdude-build.log" || {
    tail -40 "$work/avrdude-build.log" >&2
    exit 1
  }
  mkdir -p "$out"
  cp "$work/avrdude-build/src/avrdude.exe" "$work/avrdude-build/src/avrdude.conf" "$out/"
}

# libusb-1.0 (static) and avrdude for one target.
build_real() {
  local arch=$1 host=$1-w64-mingw32
  local work=$top/work/$arch out=$cache/$key/$arch
  echo "== avrdude for $arch (libusb-1.0 static)"
  unpack "$work"
  local prefix=$work/libusb-prefix
  (cd "$work/libusb-1.0.26" &&
     ./configure -q --host="$host" --enable-static --disable-shared --prefix="$prefix" \
       CFLAGS="-O2 -ffile-prefix-map=$work=." >"$work/libusb-configure.log" &&
     make -s -j "$jobs" >"$work/libusb-build.log" 2>&1 && make -s install >/dev/null) || {
    tail -40 "$work"/libusb-*.log >&2
    exit 1
  }
  build_avrdude "$host" "$prefix" "$work" "$out" ""
  rm -rf "$work"
}

# The same avrdude, with the simulator standing in for libusb-1.0.
build_sim() {
  local host=x86_64-w64-mingw32 work=$top/work/x86_64-sim out=$cache/sim-$sim_key/x86_64-sim
  echo "== avrdude for x86_64 with the simulated USBasp"
  unpack "$work"
  local prefix=$work/sim-prefix
  mkdir -p "$prefix/include/libusb-1.0" "$prefix/lib" "$work/sim-obj"
  cp "$work/libusb-1.0.26/libusb/libusb.h" "$prefix/include/libusb-1.0/"
  local f objs=()
  for f in avr_chip sim_config state_files usbasp_device libusb1_front_win; do
    "$host-g++-posix" -std=c++17 -O2 -Wall -Wextra -I"$sim" -I"$prefix/include/libusb-1.0" \
      -ffile-prefix-map="$root=." -c "$sim/$f.cpp" -o "$work/sim-obj/$f.o"
    objs+=("$work/sim-obj/$f.o")
  done
  "$host-ar" rcsD "$prefix/lib/libusb-1.0.a" "${objs[@]}"
  # The simulator is C++; avrdude links with the C driver.
  build_avrdude "$host" "$prefix" "$work" "$out" "-lstdc++"
  rm -rf "$work"
}

start=$(date +%s)
for arch in i686 x86_64; do
  [ -f "$cache/$key/$arch/avrdude.exe" ] || build_real "$arch"
  ln -sfn "$cache/$key/$arch" "$top/$arch"
done
if [ -d "$sim" ]; then
  [ -f "$cache/sim-$sim_key/x86_64-sim/avrdude.exe" ] || build_sim
  ln -sfn "$cache/sim-$sim_key/x86_64-sim" "$top/x86_64-sim"
fi
echo "avrdude-win: ready in $(($(date +%s) - start)) s ($top)"
