#!/bin/bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(build-essential cmake googletest libgtest-dev pkg-config liballegro4-dev xvfb xdotool polyglot clang libclang-rt-14-dev)
# Installing and packaging: zlib for the icon, man-db for the manual-page
# check, file for CPack's dependency reading.
packages+=(zlib1g-dev man-db file)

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
