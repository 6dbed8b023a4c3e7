#!/usr/bin/env bash
# Builds avrdude 7.3 from third_party/avrdude-7.3.tar.xz, for Windows with
# libusb-1.0 1.0.26 (Debian's source package) linked in statically, and for Linux:
#   build/avrdude-win/i686        the one we ship
#   build/avrdude-win/x86_64      the same for 64-bit Wine (the "no USB device" test)
#   build/avrdude-win/x86_64-sim  the same sources linked against the simulated USBasp
#                                 (tools/usbasp-sim) in place of libusb-1.0
#   build/avrdude-win/linux       a native avrdude against libusb-0.1 (libusb-dev),
#                                 into which the tests and the demo preload the
#                                 simulator; it reads the avrdude.conf beside it
# Each holds avrdude(.exe) and avrdude.conf. build/avrdude-win/src holds the two
# tarballs, each checked against its SHA-256 before it is unpacked, and their licences.
# Results are cached by the hash of the sources and of this script and the tool-chain
# files (and of the simulator's sources for the test build), so a second run builds
# nothing.
#   avrdude-win.sh [TARGET...]    only these of i686 x86_64 x86_64-sim linux
# The download ships this script as source/build/scripts/, beside the tarballs
# in source/: run there, it takes those and, without tools/usbasp-sim, builds only
# the two Windows programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
top=$root/build/avrdude-win
src=$top/src
pins=$root/scripts/avrdude-sources.sha256
avrdude_pin=$root/third_party/avrdude-7.3.tar.xz.sha256
avrdude_tar=avrdude-7.3.tar.xz
libusb_tar=libusb-1.0_1.0.26.orig.tar.bz2
jobs=$(nproc)
sim=$root/tools/usbasp-sim
mkdir -p "$src"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(i686 x86_64)
  [ ! -d "$sim" ] || targets+=(x86_64-sim linux)
fi
for t in "${targets[@]}"; do
  case $t in
    i686 | x86_64) ;;
    x86_64-sim | linux) [ -d "$sim" ] || { echo "avrdude-win: $t needs tools/usbasp-sim" >&2; exit 2; } ;;
    *) echo "avrdude-win: unknown target $t (i686, x86_64, x86_64-sim, linux)" >&2; exit 2 ;;
  esac
done

# --- sources --------------------------------------------------------------
# avrdude: in the repository's third_party/, or in the download's source/.
check_avrdude() { (cd "$src" && sha256sum --quiet -c "$avrdude_pin" >/dev/null 2>&1); }
if ! check_avrdude; then
  for candidate in "$root/third_party/$avrdude_tar" "$root/../$avrdude_tar"; do
    [ -f "$candidate" ] && { cp "$candidate" "$src/"; break; }
  done
  if ! check_avrdude; then
    echo "avrdude-win: $src/$avrdude_tar is missing or does not match the SHA-256 in $avrdude_pin" >&2
    (cd "$src" && sha256sum -c "$avrdude_pin" >&2) || true
    echo "avrdude-win: refusing to build from it" >&2
    exit 1
  fi
fi

check_libusb() { (cd "$src" && sha256sum --quiet -c "$pins" >/dev/null 2>&1); }
# A tarball that came with the download; the pin decides whether it serves.
if ! check_libusb && [ -f "$root/../$libusb_tar" ]; then
  cp "$root/../$libusb_tar" "$src/"
fi
if ! check_libusb; then
  echo "== fetching the libusb-1.0 source package"
  # Private sources file, lists and cache: an update that sees only deb-src
  # entries would hide every binary package from the machine's own apt.
  apt_dir=$top/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/parts/src.sources"
  apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$src" && rm -f "$libusb_tar" &&
     apt-get "${apt_opts[@]}" source -qq --tar-only libusb-1.0=2:1.0.26-1 >/dev/null)
  if ! check_libusb; then
    echo "avrdude-win: the libusb tarball in $src does not match the SHA-256 pinned in" >&2
    (cd "$src" && sha256sum -c "$pins" >&2) || true
    echo "avrdude-win: refusing to build from it; $pins holds the expected value" >&2
    exit 1
  fi
fi

# --- cache keys -------------------------------------------------------------
sim_sources=(avr_chip.cpp avr_chip.h sim_config.cpp sim_config.h state_files.cpp state_files.h
             usbasp_device.cpp usbasp_device.h libusb1_front_win.cpp)
key=$(cat "$avrdude_pin" "$pins" "$root/scripts/avrdude-win.sh" "$root"/cmake/mingw-*.cmake | sha256sum | cut -c1-16)
[ ! -d "$sim" ] || sim_key=$( (echo "$key"; cd "$sim" && cat "${sim_sources[@]}") | sha256sum | cut -c1-16)
cache=$top/cache

# Extracts avrdude (and, for Windows, libusb) into $1 (fresh). The tarballs were
# checked above; checked again here, as this is where they are used.
unpack() {
  rm -rf "$1" && mkdir -p "$1"
  check_avrdude || { echo "avrdude-win: $src/$avrdude_tar changed since it was checked" >&2; exit 1; }
  tar -C "$1" -xf "$src/$avrdude_tar"
  if [ "${2:-}" = libusb ]; then
    check_libusb || { echo "avrdude-win: $src/$libusb_tar changed since it was checked" >&2; exit 1; }
    tar -C "$1" -xf "$src/$libusb_tar"
  fi
}

# The licences that go with the binaries, taken again whenever a tarball is newer:
# a folder that held another avrdude's sources keeps no licence of its.
[ "$src/COPYING.avrdude" -nt "$src/$avrdude_tar" ] ||
  tar -xOf "$src/$avrdude_tar" avrdude-7.3/COPYING >"$src/COPYING.avrdude"
[ "$src/COPYING.libusb" -nt "$src/$libusb_tar" ] ||
  tar -xOf "$src/$libusb_tar" libusb-1.0.26/COPYING >"$src/COPYING.libusb"

# avrdude's own CMake: $1 work dir, $2 result dir, $3 the libusb it must find
# (libusb_1_0 or libusb), then extra CMake arguments.
# Without Git, avrdude calls itself 7.3: with it, its CMake would ask our
# repository (build/ is inside it) and stamp our commit into avrdude's version.
run_cmake() {
  local work=$1 out=$2 usb=$3
  shift 3
  cmake -S "$work/avrdude-7.3" -B "$work/avrdude-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_Git=TRUE "$@" >"$work/avrdude-cmake.log"
  grep -q "DO HAVE *$usb\$" "$work/avrdude-cmake.log" || {
    cat "$work/avrdude-cmake.log" >&2
    echo "avrdude-win: avrdude's CMake did not find $usb" >&2
    exit 1
  }
  cmake --build "$work/avrdude-build" -j "$jobs" >"$work/avrdude-build.log" || {
    tail -40 "$work/avrdude-build.log" >&2
    exit 1
  }
  mkdir -p "$out"
  local exe=avrdude
  [ -f "$work/avrdude-build/src/avrdude.exe" ] && exe=avrdude.exe
  cp "$work/avrdude-build/src/$exe" "$work/avrdude-build/src/avrdude.conf" "$out/"
}

# avrdude for Windows: $1 host triplet, $2 libusb prefix, $3 work dir, $4 result dir,
# $5 extra libraries for the link.
build_avrdude() {
  local host=$1 prefix=$2 work=$3 out=$4 extra_libs=$5
  local arch=${host%%-*}
  [ "$arch" = x86_64 ] || arch=i686
  cat >"$work/toolchain.cmake" <<EOF
include($root/cmake/mingw-$arch.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH $prefix)
EOF
  local libs=()
  # CMake's own list for MinGW, after ours.
  [ -z "$extra_libs" ] || libs=(-DCMAKE_C_STANDARD_LIBRARIES="$extra_libs -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
  run_cmake "$work" "$out" libusb_1_0 -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_C_FLAGS="-O2 -I$prefix/include -ffile-prefix-map=$work=." \
    -DCMAKE_EXE_LINKER_FLAGS="-static -Wl,--no-insert-timestamp" "${libs[@]}"
}

# libusb-1.0 (static) and avrdude for one Windows target.
build_real() {
  local arch=$1 host=$1-w64-mingw32
  local work=$top/work/$arch out=$cache/$key/$arch
  echo "== avrdude 7.3 for $arch (libusb-1.0 static)"
  unpack "$work" libusb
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
  echo "== avrdude 7.3 for x86_64 with the simulated USBasp"
  unpack "$work" libusb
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

# avrdude for this Linux, against libusb-0.1, whose calls the simulator's
# preloaded library answers; libusb-1.0, if installed, is kept out of it.
# avrdude looks for avrdude.conf in <its folder>/../etc, then beside itself, then
# in CONFIG_DIR: the one beside it is 7.3's own, and CONFIG_DIR is pointed at a
# folder that holds none, so no other avrdude's configuration can stand in.
build_linux() {
  local work=$top/work/linux out=$cache/$key/linux
  echo "== avrdude 7.3 for Linux (libusb-0.1)"
  unpack "$work"
  run_cmake "$work" "$out" libusb -DHAVE_LIBUSB_1_0=OFF -DHAVE_LIBHIDAPI=OFF \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_SYSCONFDIR="$out" \
    -DCMAKE_C_FLAGS="-O2 -ffile-prefix-map=$work=."
  rm -rf "$work"
}

start=$(date +%s)
for t in "${targets[@]}"; do
  case $t in
    i686 | x86_64)
      [ -f "$cache/$key/$t/avrdude.exe" ] || build_real "$t"
      ln -sfn "$cache/$key/$t" "$top/$t"
      ;;
    x86_64-sim)
      [ -f "$cache/sim-$sim_key/x86_64-sim/avrdude.exe" ] || build_sim
      ln -sfn "$cache/sim-$sim_key/x86_64-sim" "$top/x86_64-sim"
      ;;
    linux)
      [ -f "$cache/$key/linux/avrdude" ] || build_linux
      ln -sfn "$cache/$key/linux" "$top/linux"
      ;;
  esac
done
echo "avrdude-win: ready in $(($(date +%s) - start)) s ($top)"
