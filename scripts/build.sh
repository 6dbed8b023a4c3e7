#!/usr/bin/env bash
# Builds the given configurations (default: all three) into build/<name>:
#   native  portable code, its unit tests (ASan, UBSan) and the USBasp simulator
#   x64     Burnlark.exe and the Windows test programs, 64-bit (run here under Wine)
#   i686    the same, 32-bit: the build we ship; compiled and linked, not run here
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(native x64 i686)
for config in "${configs[@]}"; do
  case $config in
    native) toolchain=() ;;
    x64) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake) ;;
    i686) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake) ;;
    *) echo "unknown configuration: $config" >&2; exit 2 ;;
  esac
  cmake -S . -B "build/$config" -G Ninja "${toolchain[@]}" >/dev/null
  cmake --build "build/$config"
done
