#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the three configurations
# and avrdude for Windows, makes and checks the Windows download, runs the
# native tests, then the Windows-side tests under 64-bit Wine in a Chinese
# (code page 936) prefix, and takes a screenshot of the dialog
# (build/artifacts/dialog.png).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Where the time goes: each step's seconds, listed again at the end.
timings=""
step_name=""
step_start=$(date +%s)
step() {
  local now
  now=$(date +%s)
  [ -n "$step_name" ] && timings+=$(printf '%6d s  %s' $((now - step_start)) "$step_name")$'\n'
  step_name=$1
  step_start=$now
  [ -n "$step_name" ] && echo "== $step_name"
}

step "installing what is missing"
bash scripts/install-deps.sh || exit 1
step "building native, x64 and i686"
bash scripts/build.sh native x64 i686 || exit 1

status=0
step "formatting: the sources as .clang-format has them"
if git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror; then
  echo "formatted"
else
  echo "clang-format differs from .clang-format above: run clang-format -i on those files" >&2
  status=1
fi

step "avrdude 7.3 for Windows and Linux, built from source (cached)"
bash scripts/avrdude-win.sh || exit 1

step "the Windows download"
version=$(sed -n 's/^project(Burnlark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build/dist/Burnlark-$version-win32.zip
if bash scripts/package.sh && python3 scripts/check-package.py "$zip" --rebuild; then
  # A second packaging must give the same bytes.
  cp "$zip" "$zip.first"
  if bash scripts/package.sh >/dev/null && cmp "$zip.first" "$zip"; then
    echo "two packagings are byte-identical"
  else
    echo "two packagings differ" >&2
    status=1
  fi
  rm -f "$zip.first"
else
  status=1
fi

step "native tests"
ctest --test-dir build/native --output-on-failure || status=1

step "fuzzing (5 s per target)"
bash tests/fuzz/run-fuzzers.sh || status=1

step "Windows-side tests under Wine"
source scripts/wine-env.sh
# Tests must not depend on a desktop session that happens to be there.
BURNLARK_FORCE_XVFB=1 burnlark_start_display || exit 1
trap 'burnlark_stop_display; "$WINESERVER" -k 2>/dev/null' EXIT
burnlark_prepare_prefix
bash scripts/demo.sh prepare build/x64/demo || status=1
ctest --test-dir build/x64 --output-on-failure || status=1

step "Windows-side tests under Wine in code page 1252, an English Windows (a subset)"
# A prefix of its own: Wine takes the code page from the locale when the
# prefix is made. C.UTF-8 needs no locale generated and reads file names as UTF-8.
(
  export BURNLARK_WINE_HOME=$root/build/wine-1252 BURNLARK_WINE_LANG=C.UTF-8
  source scripts/wine-env.sh
  burnlark_prepare_prefix
  export BURNLARK_EXE=$root/build/x64/app/Burnlark.exe
  export FAKE_AVRDUDE_EXE=$root/build/x64/tools/fake-avrdude/fake-avrdude.exe
  export AVRDUDE_BRIDGE_EXE=$root/build/x64/tools/avrdude-bridge/avrdude-bridge.exe
  export USBASP_SIM_LIB=$root/build/native/tools/usbasp-sim/libusbasp-sim.so
  export BURNLARK_DEMO_DIR=$root/build/x64/demo AVRDUDE_WIN_DIR=$root/build/avrdude-win
  trap '"$WINESERVER" -k 2>/dev/null' EXIT
  "$WINE64" build/x64/tests/wine/wine_tests.exe \
    --gtest_filter='AnyLanguageTest.*:*AnyNameTest.*:ToolFileCopiesTest.*:DialogTest.*:*RememberTest.*:*MarkedConfigTest.*:SettingsTest.*:*McuListTest.*'
) || status=1

step "screenshot"
bash scripts/screenshot.sh build/x64 build/artifacts/dialog.png || status=1

step ""
echo "== where the time went"
printf '%s' "$timings"
exit $status
