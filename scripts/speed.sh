#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Speed of the search against the speed of the move generator, measured
# together so that the speed of the machine cancels out: for each round and
# each engine given, `perft 6` and then `bench`; the best figure of each over
# the rounds, and bench nodes/s divided by perft moves/s. On a shared
# machine single runs vary a lot; compare only figures of one run.
#
# When Stockfish is installed (/usr/games/stockfish, or the program named by
# STOCKFISH; STOCKFISH=none skips it), each engine's perft 6 is followed at
# once by Stockfish's `go perft 6`, both timed as whole processes, and the
# median of the time ratios of those pairs is printed as well.
#
# usage: scripts/speed.sh [rounds] [quorvel-uci ...]   (default: 5 build/quorvel-uci)
set -euo pipefail
rounds=${1:-5}
shift || true
engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(build/quorvel-uci)
stockfish=${STOCKFISH:-/usr/games/stockfish}
[ "$stockfish" != none ] && [ -x "$stockfish" ] || stockfish=

# Runs a command, its output to the file named first; prints its wall time
# in milliseconds.
wall_ms() {
    local out=$1 start end
    shift
    start=$(date +%s%N)
    "$@" >"$out" 2>/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

# The median of the numbers given.
median() {
    printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
declare -A best_perft best_bench ratios
for ((round = 1; round <= rounds; ++round)); do
    for engine in "${engines[@]}"; do
        ours=$(wall_ms "$out" "$engine" perft 6)
        perft=$(awk '/Nodes\/second/ {print $2}' "$out")
        if [ -n "$stockfish" ]; then
            theirs=$(wall_ms "$out" sh -c 'printf "go perft 6\nquit\n" | "$1"' sh "$stockfish")
            grep -q '^Nodes searched: 119060324$' "$out" || { echo "$stockfish: unexpected perft 6 output" >&2; exit 1; }
            # The ratio in thousandths.
            ratios[$engine]+=" $((ours * 1000 / (theirs > 0 ? theirs : 1)))"
        fi
        bench=$("$engine" bench 2>/dev/null | awk '/Nodes\/second/ {print $2}')
        ((perft > ${best_perft[$engine]:-0})) && best_perft[$engine]=$perft
        ((bench > ${best_bench[$engine]:-0})) && best_bench[$engine]=$bench
    done
done
for engine in "${engines[@]}"; do
    p=${best_perft[$engine]} b=${best_bench[$engine]}
    printf '%s: perft %d moves/s, bench %d nodes/s, ratio %d.%03d\n' "$engine" "$p" "$b" \
        $((b / p)) $((b * 1000 / p % 1000))
    if [ -n "$stockfish" ]; then
        # shellcheck disable=SC2086
        r=$(median ${ratios[$engine]})
        printf '%s: perft 6 takes %d.%03d times as long as %s go perft 6 (median of %d pairs, whole processes)\n' \
            "$engine" $((r / 1000)) $((r % 1000)) "$stockfish" "$rounds"
    fi
done
