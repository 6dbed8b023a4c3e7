#!/usr/bin/env bash
# Takes a screenshot of the dialog under Wine: screenshot.sh BUILD_DIR OUT.png
# Expects the environment of scripts/wine-env.sh (prefix ready, DISPLAY set).
set -euo pipefail
build=$1 out=$2
mkdir -p "$(dirname "$out")"
folder=$(mktemp -d)
cp "$build/app/Burnlark.exe" "$folder/"
# Without a window manager only Wine's own desktop window draws captions.
(cd "$folder" && exec "$WINE64" explorer /desktop=Burnlark,760x760 Burnlark.exe) >/dev/null 2>&1 &
pid=$!
sleep 8
import -window root -crop 760x760+0+0 +repage "$out"
kill "$pid" 2>/dev/null || true
"$WINESERVER" -k 2>/dev/null || true
rm -rf "$folder"
echo "screenshot: $out"
