#!/usr/bin/env bash
# CTest's emulator for the Windows test programs. The caller has set up the
# prefix and the display (scripts/wine-env.sh).
exec "${WINE64:-/usr/lib/wine/wine64}" "$@"
