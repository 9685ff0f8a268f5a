#!/bin/bash
# Installs what is missing, builds the optimised and the sanitizer builds,
# runs the whole test suite in both, and runs the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh all
jobs=$(bash scripts/cores.sh)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_TESTS=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# The fuzz targets (clang and libFuzzer), each for a short while.
bash scripts/fuzz.sh 15
