#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour
# sanitizers) in build-fuzz and runs each for the given seconds (default 20)
# on a copy of its seed corpus in fuzz/corpus/ (with the words of
# fuzz/<name>.dict when there is one). Fails when a target finds a
# crash, a hang or a broken check; the input that did it is kept in
# build-fuzz/findings/. FUZZ_JOBS sets the build's parallel jobs (default:
# the number of cores, at most 4); FUZZ_TARGETS limits the run to some
# targets ("uci fen").
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi
cores=$(bash scripts/cores.sh)
jobs=${FUZZ_JOBS:-$(( cores < 4 ? cores : 4 ))}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUORVEL_FUZZ=ON -DQUORVEL_GAME=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_targets

targets=${FUZZ_TARGETS:-$(cd build-fuzz/fuzz && ls -- *_fuzz | sed 's/_fuzz$//')}
findings=build-fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for name in $targets; do
  program=build-fuzz/fuzz/${name}_fuzz
  mkdir -p "$work/$name"
  cp fuzz/corpus/"$name"/* "$work/$name/"
  dict=()
  [ -f fuzz/"$name".dict ] && dict=(-dict=fuzz/"$name".dict)
  echo "== $name: ${seconds} s"
  # A single input may take at most 10 s (a hang), and the whole target
  # the given time; the corpus copy grows, the committed one does not.
  if "$program" -max_total_time="$seconds" -timeout=10 -max_len=4096 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$name-" "${dict[@]}" "$work/$name" \
      >"$work/$name.log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/$name.log" | sed 's/^/   /'
  else
    failed+=("$name")
    tail -n 60 "$work/$name.log"
    cp "$work/$name.log" "$findings/$name.log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs and logs in $findings)" >&2
  exit 1
fi
echo "fuzzing found nothing"
