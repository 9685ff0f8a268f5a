#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak test of the engine and the game logic (not part of the test suite):
#  (a) fast games between two copies of the UCI engine through quorvel-match,
#      under real clocks: no time losses, illegal moves, crashes or hangs;
#  (b) games of the game window's logic in both mode through
#      quorvel-soak-game, headless, in three settings run side by side:
#      every move legal, every game ended by a rule or by the full history,
#      no memory leak. Memory (VmRSS after each game, from the end of the
#      first fifth of the games on) may grow while tables and allocator
#      pools are touched for the first time, but such growth slows down
#      and levels off; a leak keeps its pace. So the growth over the later
#      half of those games is compared with the earlier half: a later half
#      that grew by more than half of --max-growth (1024 kB) and at least
#      half as much as the earlier half is a leak and fails; less is a
#      plateau. With fewer than 40 games after the first fifth a steady
#      climb is reported as undecided, not as a leak: play 50 or more games
#      a setting (GAMES=150 or more) to judge it;
#  (c) random UCI command orders against one engine (scripts/uci-orders.py):
#      searches of every kind, new ones while one runs, stop, ponderhit and
#      isready in bursts; every isready answered within 100 ms, every go
#      ended by exactly one bestmove.
#
# usage: scripts/soak.sh [build folder]       (default: build)
# Settings, from the environment:
#   UCI_GAMES  games of (a), 0 for none       (default 200)
#   TC         time control of (a)             (default 1+0.05: 1 s, 0.05 s a move)
#   GAMES      games of (b), over its three settings, 0 for none (default 210)
#   JOBS       games played at once, at most  (default 3)
#   SEED       seed of the random openings and orders (default 1)
#   ORDERS     seconds of (c), 0 for none      (default 180)
# The results go to <build>/soak/; the exit status is 0 when every check held.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
uci_games=${UCI_GAMES:-200}
tc=${TC:-1+0.05}
games=${GAMES:-210}
jobs=${JOBS:-3}
seed=${SEED:-1}
orders=${ORDERS:-180}

if [ ! -x "$build/quorvel-match" ] || [ ! -x "$build/quorvel-soak-game" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release || exit 2
  cmake --build "$build" -j "$jobs" --target quorvel-uci quorvel-match quorvel-soak-game pieces_datafile || exit 2
fi
if [ ! -x "$build/quorvel-soak-game" ]; then
  echo "quorvel-soak-game was not built: the game logic needs Allegro 4 (scripts/install-deps.sh)" >&2
  exit 2
fi

mkdir -p "$build/soak"
results="$(cd "$build/soak" && pwd)"
run="$(cd "$build/run" && pwd)"
status=0

if [ "$uci_games" -gt 0 ]; then
  echo "== (a) $uci_games UCI games at $tc, $jobs at once"
  (cd "$run" && ../quorvel-match --games "$uci_games" --tc "$tc" --concurrency "$jobs" --seed "$seed" \
     --log "$results/match.log" --quiet) | tee "$results/match.txt"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fi

# Three settings: the instant level; a fixed time a move with deeper
# searches; a game in 5 minutes, whose clocks run down and reach the next
# control at the 300th half-move. Every second game plays past draws to the
# end of the history, every third starts from a blocked position, every
# fourth has takebacks.
settings=("--level 0 --tick-reads 1" "--level 2 --tick-reads 12" "--level 5 --tick-reads 8")
per=$(( (games + ${#settings[@]} - 1) / ${#settings[@]} ))
[ "$games" -gt 0 ] || settings=()
[ ${#settings[@]} -eq 0 ] || echo "== (b) $games games of the game logic in both mode"
pids=()
for i in "${!settings[@]}"; do
  # shellcheck disable=SC2086
  (cd "$run" && ../quorvel-soak-game --games "$per" --seed $((seed + i)) ${settings[$i]} \
     --long-every 2 --blocked-every 3 --takeback-every 4 > "$results/game$i.txt" 2>&1) &
  pids+=($!)
  # Never more runs at once than JOBS.
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]+"${pids[@]}"}"; do
  wait "$pid" || status=1
done
for i in "${!settings[@]}"; do
  echo "-- ${settings[$i]}"
  # The summary, and any failed check with its position.
  grep -v '^game [0-9]*: ' "$results/game$i.txt"
done

if [ "$orders" -gt 0 ]; then
  echo "== (c) ${orders} s of random UCI command orders"
  python3 scripts/uci-orders.py --engine "$build/quorvel-uci" --dir "$run" --seconds "$orders" --seed "$seed" \
    > "$results/orders.txt" 2>&1 || status=1
  tail -n 3 "$results/orders.txt"
fi

if [ $status -eq 0 ]; then
  echo "== soak passed"
else
  echo "== soak FAILED: see $results"
fi
exit $status
