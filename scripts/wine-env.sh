# Sourced by the run and test scripts: a 64-bit Wine prefix that behaves like
# a Simplified Chinese Windows (code page 936, CJK fonts), and a display.
#   BURNLARK_WINE_HOME  where the prefix lives (default: build/wine)
#   BURNLARK_WINE_LANG  the locale Wine takes its code page from (default:
#                       zh_CN.UTF-8, code page 936; en_US.UTF-8 gives 1252)
# Exports WINEPREFIX, WINELOADER, WINE64, DISPLAY and friends.

_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BURNLARK_WINE_HOME=${BURNLARK_WINE_HOME:-$_root/build/wine}
export WINEPREFIX=$BURNLARK_WINE_HOME/prefix
# The /usr/bin/wine wrapper picks the 32-bit loader, which cannot start here.
export WINELOADER=/usr/lib/wine/wine64
export WINE64=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all
# No sound card here: without its ALSA driver Wine's PlaySound gives up at
# once instead of probing for a device on every result sound.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv="
# The locale decides Wine's ANSI code page.
export LANG=${BURNLARK_WINE_LANG:-zh_CN.UTF-8}
unset LC_ALL

burnlark_start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${BURNLARK_FORCE_XVFB:-}" ]; then return 0; fi
  local n
  for n in $(seq 91 140); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    BURNLARK_XVFB_PID=$!
    export DISPLAY=:$n
    for _ in $(seq 1 50); do
      [ -e /tmp/.X11-unix/X$n ] && return 0
      sleep 0.1
    done
  done
  echo "could not start Xvfb" >&2
  return 1
}

burnlark_stop_display() {
  [ -n "${BURNLARK_XVFB_PID:-}" ] && kill "$BURNLARK_XVFB_PID" 2>/dev/null
  BURNLARK_XVFB_PID=
}

burnlark_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/.burnlark-ready-3" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$WINE64" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
    # The caption and dialog fonts have no CJK glyphs until they are mapped.
    # The Sharp face: the plain one's small bitmaps have no hyphen, which
    # would hide every "-p" and "-U" of the command.
    local reg=$BURNLARK_WINE_HOME/fonts.reg
    # UTF-16, which regedit reads whatever the prefix's code page.
    iconv -f UTF-8 -t UTF-16 > "$reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Tahoma"="WenQuanYi Zen Hei Sharp"
"SimSun"="WenQuanYi Zen Hei Sharp"
"宋体"="WenQuanYi Zen Hei Sharp"
"MS Shell Dlg"="WenQuanYi Zen Hei Sharp"
"MS Shell Dlg 2"="WenQuanYi Zen Hei Sharp"
REG
    "$WINE64" regedit "$reg" >/dev/null 2>&1
    "$WINESERVER" -w
    touch "$WINEPREFIX/.burnlark-ready-3"
  fi
}
