#!/usr/bin/env bash
# Installs everything the build, the run and the tests need on a Debian 12 machine.
# Safe to run again: it installs only what is missing.
set -euo pipefail

# avrdude itself is built from third_party/ (scripts/avrdude-win.sh); Debian's
# package stays for its /etc/avrdude.conf (7.1), which the avrdude.conf reader's
# test reads as the file of another avrdude a user may put beside Burnlark.
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format googletest
      g++-mingw-w64-i686 g++-mingw-w64-x86-64
      wine wine64 xvfb xauth fonts-wqy-zenhei locales imagemagick
      avrdude libusb-dev gcc-avr avr-libc binutils-avr
      flex bison make bzip2 xz-utils python3)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine's ANSI code page follows the locale; without zh_CN.UTF-8 it falls back to 1252.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
