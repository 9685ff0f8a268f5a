#!/bin/bash
# Installs what is missing, builds, and starts the program in its run folder.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(bash scripts/cores.sh)"
cd build/run
exec ../quorvel "$@"
