#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed programs as a user meets them: installs the build into a
# temporary prefix and runs the programs from an empty folder with a fresh
# home folder. The engine answers from the installed book; the game plays a
# move in a virtual X server (Xvfb, driven by xdotool) and saves it in the
# per-user folder; every manual page renders without a warning.
#
# Usage: install_test.sh <build folder>
# The waits are bounded polls for what the programs do; nothing is timed.
set -uo pipefail

build=$1
work=$(mktemp -d /tmp/quorvel_install_XXXXXX)
server=0
game=0
cleanup() {
  [ "$game" -gt 0 ] && kill "$game" 2>/dev/null
  [ "$server" -gt 0 ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Polls (every 0.1 s, for at most 60 s) until the command succeeds.
wait_until() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
data=$prefix/share/games/quorvel
for f in games/quorvel-uci games/quorvel-book share/games/quorvel/search.par share/games/quorvel/open_bk.dat \
         share/games/quorvel/search-default.par share/games/quorvel/search-tuned.par \
         share/man/man6/quorvel-uci.6.gz share/man/man6/quorvel-book.6.gz share/doc/quorvel/copyright \
         share/doc/quorvel/README.md share/games/plugins/uci/quorvel-uci.eng; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

mkdir "$work/empty" "$work/home"
cd "$work/empty" || exit 1
export HOME=$work/home
unset XDG_DATA_HOME

# ---- The engine: the installed parameters and book, and a legal move. ----
"$prefix/games/quorvel-uci" perft 1 | sed -n 's/^\([a-h][1-8][a-h][1-8][qrbn]\?\): 1$/\1/p' >"$work/legal"
[ "$(wc -l <"$work/legal")" -eq 20 ] || fail "perft 1 does not list the 20 moves of the start"
# A search to depth 4, and a timed search that the book answers at once,
# without searching.
(printf 'uci\nisready\nposition startpos\ngo depth 4\n'; sleep 0.5; for _ in $(seq 200); do
   [ "$(grep -c '^bestmove' "$work/uci.out")" -ge 1 ] && break; sleep 0.1; done
 printf 'position startpos\ngo wtime 600000 btime 600000\n'; sleep 0.5; for _ in $(seq 200); do
   [ "$(grep -c '^bestmove' "$work/uci.out")" -ge 2 ] && break; sleep 0.1; done; echo quit) |
  "$prefix/games/quorvel-uci" >"$work/uci.out"
for f in search.par open_bk.dat; do
  grep -qx "info string $f read from $data/$f" "$work/uci.out" || fail "the engine does not name the installed $f"
done
for best in $(sed -n 's/^bestmove \([^ ]*\).*/\1/p' "$work/uci.out"); do
  grep -qx "$best" "$work/legal" || fail "bestmove '$best' is not a legal first move"
done
[ "$(grep -c '^bestmove' "$work/uci.out")" -eq 2 ] || fail "not two bestmoves: $(cat "$work/uci.out")"
sed -n '/^bestmove/,$p' "$work/uci.out" | sed 1d | grep -q '^info depth' &&
  fail "the timed search did not play from the installed book"
[ -e "$HOME/.local" ] && fail "the engine made a per-user folder"

# ---- The manual pages. ----
for page in "$prefix"/share/man/man6/*.6.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME' || fail "$(basename "$page") does not render"
done

# ---- The game in a window. ----
if [ ! -x "$prefix/games/quorvel" ]; then
  echo "the game is not built: its part is skipped"
elif ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "Xvfb and xdotool are needed to play in a window: the game's part is skipped"
else
  # The server takes a free display number itself and writes it once it
  # takes clients; -noreset keeps it up when its last client leaves, where
  # it would start afresh and turn away a game started just then.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  server=$!
  wait_until grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$work/display")
  xdo() { timeout 30 xdotool "$@" 2>/dev/null; }
  type_line() { xdo type --delay 40 "$1"; xdo key Return; }

  QUORVEL_SNAPSHOT=$work/snapshot.bmp "$prefix/games/quorvel" >"$work/console.txt" 2>&1 &
  game=$!
  wait_until xdo search --onlyvisible --name '^Quorvel$' >/dev/null || fail "no window: $(cat "$work/console.txt")"
  window=$(xdo search --onlyvisible --name '^Quorvel$' | head -1)
  xdo windowfocus --sync "$window"
  # Keys typed before the game reads its input can be lost: ask for a
  # screen picture until one comes.
  reading() {
    # A game that has ended is not waited for: the checks below say so.
    kill -0 "$game" 2>/dev/null || return 0
    rm -f "$work/snapshot.bmp"
    xdo key Escape BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    type_line display
    for _ in $(seq 20); do [ -e "$work/snapshot.bmp" ] && return 0; sleep 0.1; done
    return 1
  }
  wait_until reading || fail "the game does not read its input"
  # The pixels of the line under the board where a start-up problem is
  # written (rows 362-369 of the 640x480 picture, where the thinking line
  # goes later): the snapshot is an 8-bit BMP, a 1078-byte header and then
  # rows of 640 bytes from the bottom up; the background is colour 0.
  problem_ink() {
    tail -c +$((1078 + (479 - 369) * 640 + 1)) "$work/snapshot.bmp" | head -c $((8 * 640)) | tr -d '\0' | wc -c
  }
  [ "$(problem_ink)" -eq 0 ] || fail "the window shows a problem at a sound start: $(cat "$work/console.txt")"
  user=$HOME/.local/share/quorvel
  type_line "level 0"
  type_line e2e4
  type_line save
  wait_until test -e "$user/lastgame.gam" || fail "no lastgame.gam in $user"
  grep -q '^1\. e2-e4 [^ ]' "$user/lastgame.gam" || fail "the saved game lacks 1. e2-e4 and a reply: $(cat "$user/lastgame.gam")"
  type_line quit
  wait_until sh -c "! kill -0 $game 2>/dev/null" || fail "the game did not end"
  wait "$game"
  status=$?
  game=0
  [ "$status" -eq 0 ] || fail "the game ended with status $status: $(cat "$work/console.txt")"
  for f in search.par open_bk.dat; do
    cmp -s "$data/$f" "$user/$f" || fail "$f is not copied into $user"
  done
  [ -z "$(ls -A "$work/empty")" ] || fail "the game wrote into the folder it was started in: $(ls -A "$work/empty")"

  # The engine, started from the same folder, reads the game's per-user
  # copies; after an upgrade that changes an installed file it reads that
  # in place of the untouched copy, which it leaves as it is.
  said=$(printf 'uci\nquit\n' | "$prefix/games/quorvel-uci")
  for f in search.par open_bk.dat; do
    grep -qx "info string $f read from $user/$f" <<<"$said" || fail "the engine does not read the per-user $f: $said"
  done
  cp "$user/search.par" "$work/copy.par"
  cp "$data/search-default.par" "$data/search.par"
  said=$(printf 'uci\nquit\n' | "$prefix/games/quorvel-uci")
  grep -qx "info string search.par read from $data/search.par" <<<"$said" ||
    fail "the engine reads an outdated untouched copy of search.par: $said"
  grep -qx "info string open_bk.dat read from $user/open_bk.dat" <<<"$said" ||
    fail "the engine does not read the per-user open_bk.dat after the upgrade: $said"
  cmp -s "$work/copy.par" "$user/search.par" || fail "the engine changed the per-user search.par"

  # A per-user folder that cannot be made (a file in its way): said on the
  # console and in the window; the game works where it was started, and
  # save goes there.
  mkdir "$work/home2" "$work/empty2"
  : >"$work/home2/.local"
  (cd "$work/empty2" && HOME=$work/home2 QUORVEL_SNAPSHOT=$work/snapshot.bmp exec "$prefix/games/quorvel" \
     >"$work/console2.txt" 2>&1) &
  game=$!
  wait_until xdo search --onlyvisible --name '^Quorvel$' >/dev/null || fail "no window: $(cat "$work/console2.txt")"
  window=$(xdo search --onlyvisible --name '^Quorvel$' | head -1)
  xdo windowfocus --sync "$window"
  wait_until reading || fail "the game does not read its input"
  grep -qx "quorvel: cannot make the folder $work/home2/.local/share/quorvel" "$work/console2.txt" ||
    fail "the console does not say the folder cannot be made: $(cat "$work/console2.txt")"
  [ "$(problem_ink)" -gt 0 ] || fail "the window does not say the folder cannot be made"
  type_line save
  wait_until test -e "$work/empty2/lastgame.gam" || fail "save did not write into the start folder"
  type_line quit
  wait_until sh -c "! kill -0 $game 2>/dev/null" || fail "the game did not end"
  wait "$game" || fail "the game ended with a failure: $(cat "$work/console2.txt")"
  game=0
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "installed programs: all checks passed"
