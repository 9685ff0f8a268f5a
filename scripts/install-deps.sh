#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing: "play" those that building
# and playing the game need (debian/control's Build-Depends, with the
# compiler), "all" (the default) also those of the tests, the fuzz targets
# and the tools, "package" those of play and of building and checking the
# Debian package (scripts/check-package.sh).
set -euo pipefail

play=(build-essential cmake pkg-config liballegro4-dev)
tests=(googletest libgtest-dev xvfb xdotool polyglot clang clang-format libclang-rt-14-dev pgn-extract python3)
# Installing and packaging: zlib for the game's icon (the game's build
# draws it), man-db for the manual-page check, file for CPack's reading of
# the programs' library dependencies.
play+=(zlib1g-dev)
# Xlib for the window's class, icon and the desktop's work area (Allegro's
# own headers bring it too).
play+=(libx11-dev)
tests+=(man-db file)
package=(debhelper lintian devscripts appstream desktop-file-utils file)

case "${1:-all}" in
  play) packages=("${play[@]}") ;;
  all) packages=("${play[@]}" "${tests[@]}") ;;
  package) packages=("${play[@]}" "${package[@]}") ;;
  *) echo "usage: $0 [play|all|package]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
