#!/usr/bin/env bash
# Builds the given configurations (default: all three) into build/<name>:
#   native  portable code, its unit tests (ASan, UBSan) and the USBasp simulator
#   x64     Burnlark.exe and the Windows test programs, 64-bit (run here under Wine)
#   i686    the programs we ship, 32-bit and built for size: the Burnlark.exe that
#           goes into the download, and the test tools; compiled and linked, not run
#           here. Its GoogleTest programs are left out: they need the posix thread
#           model, and the x64 build runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(native x64 i686)
for config in "${configs[@]}"; do
  case $config in
    native) toolchain=() ;;
    x64) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake) ;;
    # For size: -Os, unused sections dropped, and the win32 thread model, which
    # needs no winpthreads. Function-local statics keep their locks: a run is
    # read on a thread of its own. Our code catches no exception and asks no
    # type at run time, so it carries no unwind tables or type information
    # (and app/ leaves the runtime's out too): an exception from the runtime
    # ends the program as an uncaught one always did. No link-time
    # optimisation: GCC 12 fails in it (an internal compiler error in
    # binds_to_current_def_p), and the program keeps well within its size
    # without it.
    i686) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DBURNLARK_THREAD_MODEL=win32
            -DCMAKE_BUILD_TYPE=MinSizeRel -DBURNLARK_NO_UNWIND_TABLES=ON
            -DCMAKE_EXE_LINKER_FLAGS="-Wl,--no-insert-timestamp -Wl,--gc-sections"
            -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=. -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables") ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  cmake -S . -B "build/$config" -G Ninja "${toolchain[@]}" >/dev/null
  cmake --build "build/$config"
done
