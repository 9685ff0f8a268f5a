#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Looks through the games of a quorvel-match log for wins that engine 1
gave away: a game drawn by repetition after engine 1 stood at +150 or
better, and a mate engine 1 saw for itself in a game it did not win.

    scripts/given-away.py --engine build/quorvel-uci --dir build/run --movetime 100 --jobs 2 match.log

Engine 1's positions are searched again, --movetime ms each, by the
engine given here (the one engine 1 was, started in its folder): the
scores are what that engine sees in that time, which may differ from what
it saw in the game. For a repetition draw, engine 1's last 12 moves are
looked at; for a mate, every move of a game engine 1 did not win. The
random plies a game began with (the moves before the first one its line
of times accounts for) are never engine 1's. Prints
each game found and the totals. Exit status 0, 2 for a bad command line
or a log without games.
"""
import argparse
import queue
import re
import sys
import threading

from uci_client import Engine

GAME_LINE = re.compile(r"^game (\d+): engine ([12]) - engine ([12]) (\S+) \(([^)]*)\), (\d+) plies")


def read_games(path):
    """(number, engine 1 plays White, result, ending, moves, opening) of each
    game, where opening counts the random plies it began with: the moves
    before the first one the line of times below it accounts for."""
    games = []
    with open(path) as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        m = GAME_LINE.match(line)
        if not m or i + 1 >= len(lines):
            continue
        moves = lines[i + 1].split()
        opening = 0
        if i + 2 < len(lines) and lines[i + 2].lstrip().startswith("ms used") and ":" in lines[i + 2]:
            timed = len(lines[i + 2].split(":", 1)[1].split())
            opening = max(0, len(moves) - timed)
        games.append((int(m.group(1)), m.group(2) == "1", m.group(4), m.group(5), moves, opening))
    return games


def last_score(engine, moves, movetime):
    """The last score the engine reports for the game after moves: ("cp" or "mate", value)."""
    engine.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
    engine.send("go movetime %d" % movetime)
    found = None
    for line in engine.until("bestmove", movetime / 1000 + 30):
        words = line.split()
        if "score" in words:
            k = words.index("score")
            if k + 2 < len(words) and words[k + 1] in ("cp", "mate"):
                found = (words[k + 1], int(words[k + 2]))
    return found


def main():
    ap = argparse.ArgumentParser(description="Counts the wins engine 1 of a match log gave away.")
    ap.add_argument("log")
    ap.add_argument("--engine", default="quorvel-uci")
    ap.add_argument("--dir", default=".")
    ap.add_argument("--movetime", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--margin", type=int, default=150, help="centipawns that count as won (default 150)")
    args = ap.parse_args()
    games = read_games(args.log)
    if not games:
        print("no game in " + args.log, file=sys.stderr)
        return 2

    work = queue.Queue()
    for g in games:
        number, white, result, ending, moves, opening = g
        won = result == ("1-0" if white else "0-1")
        if won:
            continue
        repetition = ending == "repetition"
        # Engine 1's plies: even indices when it plays White, after the
        # random opening plies, which neither engine chose.
        plies = [i for i in range(opening, len(moves)) if (i % 2 == 0) == white]
        look = plies[-12:] if repetition else plies
        work.put((number, repetition, moves, look))

    found = []
    lock = threading.Lock()

    def run():
        engine = Engine(args.engine, args.dir)
        while True:
            try:
                number, repetition, moves, look = work.get_nowait()
            except queue.Empty:
                break
            best_cp, mate = None, None
            for i in look:
                s = last_score(engine, moves[:i], args.movetime)
                if s is None:
                    continue
                if s[0] == "mate" and s[1] > 0 and mate is None:
                    mate = (i // 2 + 1, s[1])
                if s[0] == "cp" and (best_cp is None or s[1] > best_cp[1]):
                    best_cp = (i // 2 + 1, s[1])
            with lock:
                if mate:
                    found.append((number, "mate in %d seen at move %d, not delivered" % (mate[1], mate[0])))
                elif repetition and best_cp and best_cp[1] >= args.margin:
                    found.append((number, "drawn by repetition after +%d at move %d" % (best_cp[1], best_cp[0])))
        engine.close()

    threads = [threading.Thread(target=run) for _ in range(max(1, args.jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for number, what in sorted(found):
        print("game %d: %s" % (number, what))
    repetitions = sum(1 for g in games if g[3] == "repetition")
    print("%d games, %d drawn by repetition; given away: %d" % (len(games), repetitions, len(found)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
