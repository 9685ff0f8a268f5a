#!/bin/bash
# Installs the Debian packages that are missing: "play" those that building
# and playing the game need, "all" (the default) also those of the tests,
# the fuzz targets and the tools.
set -euo pipefail

play=(build-essential cmake pkg-config liballegro4-dev)
tests=(googletest libgtest-dev xvfb xdotool polyglot clang libclang-rt-14-dev pgn-extract)

case "${1:-all}" in
  play) packages=("${play[@]}") ;;
  all) packages=("${play[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [play|all]" >&2; exit 2 ;;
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
