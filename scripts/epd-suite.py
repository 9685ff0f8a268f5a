#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a UCI engine over a test suite in EPD form and counts the positions
it solves: those where its move is one of the best moves ("bm") and none
of the moves to avoid ("am").

    scripts/epd-suite.py --engine build/quorvel-uci --movetime 1000 --jobs 4 suite.epd

Each job keeps one engine process and takes the next position in turn; a
position is searched from a fresh "ucinewgame". The engine's working folder
is --dir (default the current one), where it finds its search.par. Prints
the failures, then "solved N of M". Exit status 0, or 2 for a bad command
line or an engine that stops answering.
"""
import argparse
import queue
import re
import sys
import threading

from uci_client import Engine

PIECES = "NBRQK"


def parse_epd(line):
    """The FEN (with move counters added) and the operations of an EPD line."""
    fields = line.split()
    if len(fields) < 4:
        return None
    fen = " ".join(fields[:4]) + " 0 1"
    ops = {}
    for op in " ".join(fields[4:]).split(";"):
        op = op.strip()
        if not op:
            continue
        words = op.split(None, 1)
        ops[words[0]] = words[1].strip().strip('"') if len(words) > 1 else ""
    return fen, ops


def board_of(fen):
    """The men of a FEN by square name ("e4" -> "P")."""
    board = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                board["abcdefgh"[f] + str(8 - r)] = c
                f += 1
    return board


def matches_san(fen, uci, san):
    """Whether the coordinate move uci is the standard-notation move san."""
    board = board_of(fen)
    side_white = fen.split()[1] == "w"
    frm, to, promote = uci[:2], uci[2:4], uci[4:5]
    man = board.get(frm, "")
    san = re.sub(r"[+#!?]+$", "", san.strip())
    if san in ("O-O", "0-0", "O-O-O", "0-0-0"):
        rank = "1" if side_white else "8"
        target = "g" if san.count("-") == 1 else "c"
        return man.upper() == "K" and frm == "e" + rank and to == target + rank
    m = re.fullmatch(r"([NBRQK])?([a-h])?([1-8])?x?([a-h][1-8])(?:=?([NBRQnbrq]))?", san)
    if not m:
        return False
    piece, from_file, from_rank, dest, promo = m.groups()
    if to != dest or man == "":
        return False
    if (piece or "P") != man.upper():
        return False
    if from_file and frm[0] != from_file:
        return False
    if from_rank and frm[1] != from_rank:
        return False
    return (promo or "").lower() == promote.lower()


def best_move(engine, fen, movetime_ms):
    """The engine's move for fen after a search of movetime_ms, from a fresh game."""
    engine.send("ucinewgame")
    engine.send("isready")
    engine.until("readyok", 30)
    engine.send("position fen " + fen)
    engine.send("go movetime %d" % movetime_ms)
    return engine.until("bestmove", movetime_ms / 1000 + 30)[-1].split()[1]


def main():
    ap = argparse.ArgumentParser(description="Counts the positions of an EPD suite a UCI engine solves.")
    ap.add_argument("suite")
    ap.add_argument("--engine", default="quorvel-uci")
    ap.add_argument("--dir", default=".")
    ap.add_argument("--movetime", type=int, default=1000, help="ms a position (default 1000)")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--option", action="append", default=[], help="NAME=VALUE, a setoption for the engine")
    args = ap.parse_args()
    if args.jobs < 1 or args.movetime < 1:
        ap.error("--jobs and --movetime must be at least 1")

    positions = []
    with open(args.suite) as f:
        for line in f:
            parsed = parse_epd(line)
            if parsed and ("bm" in parsed[1] or "am" in parsed[1]):
                positions.append(parsed)
    work = queue.Queue()
    for i, p in enumerate(positions):
        work.put((i, p))
    results = [None] * len(positions)
    failure = []

    def run():
        try:
            engine = Engine(args.engine, args.dir)
            for option in args.option:
                name, _, value = option.partition("=")
                engine.send("setoption name %s value %s" % (name, value))
            while True:
                try:
                    i, (fen, ops) = work.get_nowait()
                except queue.Empty:
                    break
                uci = best_move(engine, fen, args.movetime)
                best = ops.get("bm", "").split()
                avoid = ops.get("am", "").split()
                ok = (not best or any(matches_san(fen, uci, s) for s in best)) and not any(
                    matches_san(fen, uci, s) for s in avoid)
                results[i] = (ok, uci, ops.get("id", str(i + 1)), ops.get("bm", "") or "not " + ops.get("am", ""))
            engine.close()
        except Exception as e:  # an engine that dies or hangs ends the run
            failure.append(str(e))

    threads = [threading.Thread(target=run) for _ in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failure:
        print("engine failure: " + failure[0], file=sys.stderr)
        return 2
    solved = 0
    for r in results:
        if r[0]:
            solved += 1
        else:
            print("%s: played %s, wanted %s" % (r[2], r[1], r[3]))
    print("solved %d of %d" % (solved, len(results)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
