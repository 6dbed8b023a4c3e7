#!/usr/bin/env bash
# Takes a screenshot of the dialog under Wine: screenshot.sh BUILD_DIR OUT.png [FOLDER [ACTION...]]
# Runs Burnlark.exe from FOLDER (default: a fresh folder with a copy), then
# does each ACTION in turn and waits a while after each: a control id clicks
# that control (1002 is "写芯片"), "sys:32" sends system command 32 (量产设置),
# "in:914" clicks control 914 of the dialog open over Burnlark's (the fuse
# dialog's 读取), "open:922" opens that dialog's drop-down 922.
# Expects the environment of scripts/wine-env.sh (prefix ready, DISPLAY set).
set -euo pipefail
build=$1 out=$2 folder=${3:-}
actions=("${@:4}")
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
fresh=
if [ -z "$folder" ]; then
  folder=$(mktemp -d)
  fresh=$folder
  cp "$build/app/Burnlark.exe" "$folder/"
fi
# Without a window manager only Wine's own desktop window draws captions.
(cd "$folder" && exec "$WINE64" explorer /desktop=Burnlark,760x760 Burnlark.exe) >/dev/null 2>&1 &
pid=$!
sleep 6
for action in "${actions[@]}"; do
  # Only a program on the same Wine desktop sees the dialog.
  # shellcheck disable=SC2086
  "$WINE64" explorer /desktop=Burnlark,760x760 "$(cd "$build" && pwd)/tests/wine/press_button.exe" ${action/:/ } >/dev/null 2>&1
  sleep 8
done
import -window root -crop 760x760+0+0 +repage "$out"
kill "$pid" 2>/dev/null || true
"$WINESERVER" -k 2>/dev/null || true
[ -z "$fresh" ] || rm -rf "$fresh"
echo "screenshot: $out"
