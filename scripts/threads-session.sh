#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A short UCI session with four search threads: searches to a depth, a
# small table, a stop, several lines, pondering, and a quit during a
# search. Run on a thread-sanitizer build by test.sh; fails on any report,
# on a missing answer or on an unclean exit.
# Usage: scripts/threads-session.sh path/to/quorvel-uci
set -euo pipefail
engine=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

kiwipete="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

coproc ENGINE { TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$engine" 2> "$err"; }
engine_pid=$ENGINE_PID
to_engine=${ENGINE[1]}
from_engine=${ENGINE[0]}

send() { printf '%s\n' "$@" >&"$to_engine"; }
# Reads the engine's lines until one starts with $1; the time limit only
# guards against a hang.
expect() {
  local line
  while IFS= read -r -t 300 line <&"$from_engine"; do
    case $line in "$1"*) return 0 ;; esac
  done
  echo "threads session: no line starting with '$1'" >&2
  cat "$err" >&2
  exit 1
}

send uci "setoption name Threads value 4" "setoption name OwnBook value false" isready
expect readyok
send "position startpos moves e2e4 e7e5" "go depth 5"
expect bestmove
send "position fen $kiwipete" "go depth 4"
expect bestmove
send "setoption name Hash value 1" "position startpos moves d2d4" "go infinite"
expect "info depth 3"
send stop
expect bestmove
send "setoption name MultiPV value 2" "go depth 4 searchmoves a2a3 g1f3 e2e4"
expect bestmove
send "setoption name MultiPV value 1" "position startpos moves e2e4 e7e5" "go ponder wtime 1000 btime 1000"
expect "info depth 2"
send ponderhit
expect bestmove
send "position fen $kiwipete" "go infinite"
expect "info depth 3"
send quit
status=0
wait "$engine_pid" || status=$?
if [ "$status" -ne 0 ] || grep -q 'ThreadSanitizer' "$err"; then
  echo "threads session: exit status $status" >&2
  cat "$err" >&2
  exit 1
fi
echo "threads session: every answer came, clean exit"
