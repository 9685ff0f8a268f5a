#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what playing needs when it is missing, builds only the game and
# the files it reads (no tests, fuzz targets or tools), and starts it in its
# run folder.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
cmake --build build -j "$(bash scripts/cores.sh)" --target quorvel opening_book
cd build/run
exec ../quorvel "$@"
