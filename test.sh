#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the optimised and the sanitizer builds,
# runs the whole test suite in both, and runs the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh all
jobs=$(bash scripts/cores.sh)

# The C++ sources are laid out as .clang-format says.
find src tools tests fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# The bench signatures from the command line are the ones the tests pin:
# the built-in values and the shipped file, from the run folder, which
# holds a search.par of its own and the shipped search-tuned.par.
while read -r bench_mode bench_depth bench_nodes; do
  bench_words=("$bench_depth")
  [ "$bench_mode" = shipped ] && bench_words+=(shipped)
  bench_got=$(cd build/run && ../quorvel-uci bench "${bench_words[@]}" | sed -n 's/^Nodes searched: //p')
  if [ "$bench_got" != "$bench_nodes" ]; then
    echo "quorvel-uci bench ${bench_words[*]}: $bench_got nodes, pinned $bench_nodes" >&2
    exit 1
  fi
done < data/test/bench.txt

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_TESTS=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# The search threads under the thread sanitizer: a short session with four.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_TSAN=ON -DQUORVEL_TESTS=OFF -DQUORVEL_GAME=OFF
cmake --build build-tsan -j "$jobs" --target quorvel-uci
bash scripts/threads-session.sh build-tsan/quorvel-uci

# The fuzz targets (clang and libFuzzer), each for a short while.
bash scripts/fuzz.sh 15
