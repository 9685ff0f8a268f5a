#!/bin/bash
# Speed of the search against the speed of the move generator, measured
# together so that the speed of the machine cancels out: for each round and
# each engine given, `perft 6` and then `bench`; the best figure of each over
# the rounds, and bench nodes/s divided by perft moves/s. On a shared
# machine single runs vary a lot; compare only figures of one run.
#
# usage: scripts/speed.sh [rounds] [quorvel-uci ...]   (default: 5 build/quorvel-uci)
set -euo pipefail
rounds=${1:-5}
shift || true
engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(build/quorvel-uci)
declare -A best_perft best_bench
for ((round = 1; round <= rounds; ++round)); do
    for engine in "${engines[@]}"; do
        perft=$("$engine" perft 6 | awk '/Nodes\/second/ {print $2}')
        bench=$("$engine" bench 2>/dev/null | awk '/Nodes\/second/ {print $2}')
        ((perft > ${best_perft[$engine]:-0})) && best_perft[$engine]=$perft
        ((bench > ${best_bench[$engine]:-0})) && best_bench[$engine]=$bench
    done
done
for engine in "${engines[@]}"; do
    p=${best_perft[$engine]} b=${best_bench[$engine]}
    printf '%s: perft %d moves/s, bench %d nodes/s, ratio %d.%03d\n' "$engine" "$p" "$b" \
        $((b / p)) $((b * 1000 / p % 1000))
done
