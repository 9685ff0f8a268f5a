#!/usr/bin/env python3
"""Soak of quorvel-uci under random command orders (not part of the tests).

Sends random UCI commands with random pauses, as a careless or racing GUI
might: searches of every kind, new searches while one runs (no stop between
them), stop, ponderhit, isready, setoption, ucinewgame and positions, in
bursts and one by one. It checks that
  - every isready is answered within the limit (default 100 ms), in order;
  - every go (but go perft) ends in exactly one bestmove: never more
    bestmoves than searches, and at every check point, after a stop, as
    many as searches;
  - the engine neither dies nor stops answering.
At the end it prints the counts and the isready answer times.

usage: scripts/uci-orders.py [--engine PATH] [--dir FOLDER] [--seconds S]
                             [--seed N] [--limit-ms MS] [--threads N]
The exit status is 0 when every check held, 1 otherwise.
"""

import argparse
import os
import queue
import random
import subprocess
import sys
import threading
import time

POSITIONS = [
    "position startpos",
    "position startpos moves e2e4",
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5",
    "position startpos moves d2d4 d7d5 c2c4 e7e6 b1c3 g8f6",
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
]

# Searches; the start position's moves in searchmoves are legal only there,
# elsewhere they are named as not legal and the search goes on.
GOS = [
    "go infinite",
    "go ponder wtime 2000 btime 2000 winc 20 binc 20",
    "go ponder",
    "go movetime {ms}",
    "go depth {depth}",
    "go nodes {nodes}",
    "go wtime {clock} btime {clock} winc 10 binc 10",
    "go wtime {clock} btime {clock} movestogo 5",
    "go mate 2",
    "go depth 1000",
    "go infinite searchmoves e2e4 d2d4",
    "go depth 4 searchmoves e2e4 zz9 g1f3",
    "go",
]

OTHERS = [
    "stop",
    "stop",
    "ponderhit",
    "isready",
    "isready",
    "isready",
    "ucinewgame",
    "setoption name MultiPV value {lines}",
    "setoption name OwnBook value {flag}",
    "setoption name Threads value {threads}",
    "setoption name Ponder value {flag}",
    "go perft {perft}",
]


# The most search threads the Threads option is set to (--threads).
THREADS_MAX = 2


def fill(template, rng):
    return template.format(ms=rng.randint(5, 300), depth=rng.randint(1, 7), nodes=rng.randint(1000, 200000),
                           clock=rng.randint(50, 5000), lines=rng.randint(1, 3), flag=rng.choice(["true", "false"]),
                           threads=rng.randint(1, THREADS_MAX), perft=rng.randint(1, 4))


class Engine:
    """The engine process, its lines read by a thread with their arrival times."""

    def __init__(self, path, folder):
        self.proc = subprocess.Popen([path], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return time.monotonic()


class Soak:
    def __init__(self, engine, limit_ms):
        self.engine = engine
        self.limit = limit_ms / 1000.0
        self.gos = 0
        self.bestmoves = 0  # those of the searches counted as answered
        self.received = 0   # every bestmove line
        self.go_during_search = 0
        self.isready_sent = []  # send times of the isready lines not yet answered
        self.recent = []        # the last commands sent, for a slow answer's report
        self.answer_ms = []
        self.faults = []
        self.commands = 0
        self.ended = False

    def fault(self, text):
        self.faults.append(text)
        print("FAULT:", text, flush=True)

    def take_lines(self, timeout=0.0):
        """Reads what the engine said, waiting at most timeout for the first line."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                at, line = self.engine.lines.get(timeout=left) if left > 0 else self.engine.lines.get_nowait()
            except queue.Empty:
                return
            if line is None:
                if not self.ended:
                    self.ended = True
                    self.fault("the engine ended (status %s)" % self.engine.proc.poll())
                return
            if line == "readyok":
                if not self.isready_sent:
                    self.fault("readyok without an isready")
                else:
                    ms = (at - self.isready_sent.pop(0)) * 1000
                    self.answer_ms.append(ms)
                    if ms > self.limit * 1000:
                        self.fault("isready answered after %.1f ms; the commands before: %s" % (ms, self.recent))
                    elif ms > self.limit * 1000 / 4 and os.environ.get("ORDERS_VERBOSE"):
                        print("slow isready %.1f ms after %s" % (ms, self.recent), flush=True)
            elif line.startswith("bestmove"):
                self.received += 1
                self.bestmoves += 1
                if self.bestmoves > self.gos:
                    self.fault("%d bestmoves for %d searches: %s" % (self.bestmoves, self.gos, line))
            timeout = 0

    def send(self, line):
        if self.ended:
            return
        self.commands += 1
        words = line.split()
        if words[0] == "go" and (len(words) < 2 or words[1] != "perft"):
            if self.bestmoves < self.gos:
                self.go_during_search += 1
            self.gos += 1
        self.recent = (self.recent + [line])[-8:]
        at = self.engine.send(line)
        if line == "isready":
            self.isready_sent.append(at)

    def check_point(self):
        """Ends what runs and waits until every search has answered."""
        self.send("stop")
        self.send("isready")
        deadline = time.monotonic() + 10
        while (self.bestmoves < self.gos or self.isready_sent) and time.monotonic() < deadline and not self.ended:
            self.take_lines(0.05)
        if self.bestmoves != self.gos:
            self.fault("%d bestmoves for %d searches after stop" % (self.bestmoves, self.gos))
            self.bestmoves = self.gos
        if self.isready_sent:
            self.fault("%d isready unanswered after stop" % len(self.isready_sent))
            self.isready_sent.clear()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="random UCI command orders against quorvel-uci")
    parser.add_argument("--engine", default=os.path.join(here, "..", "build", "quorvel-uci"))
    parser.add_argument("--dir", default=os.path.join(here, "..", "build", "run"))
    parser.add_argument("--seconds", type=float, default=180)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--limit-ms", type=float, default=100)
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    global THREADS_MAX
    THREADS_MAX = max(1, args.threads)

    rng = random.Random(args.seed)
    engine = Engine(os.path.abspath(args.engine), args.dir)
    soak = Soak(engine, args.limit_ms)
    engine.send("uci")
    engine.send("setoption name Hash value 16")
    end = time.monotonic() + args.seconds
    check_points = 0
    while time.monotonic() < end and not soak.ended:
        # A burst of commands sent at once, or one by one with pauses.
        burst = rng.random() < 0.3
        for _ in range(rng.randint(1, 8)):
            roll = rng.random()
            if roll < 0.15:
                soak.send(rng.choice(POSITIONS))
            elif roll < 0.55:
                soak.send(fill(rng.choice(GOS), rng))
            else:
                soak.send(fill(rng.choice(OTHERS), rng))
            if not burst:
                soak.take_lines(rng.choice([0, 0.001, 0.005, 0.02, 0.1]))
        soak.take_lines(rng.choice([0, 0.002, 0.03]))
        if rng.random() < 0.05:
            soak.check_point()
            check_points += 1
    soak.check_point()
    check_points += 1
    engine.send("quit")
    try:
        status = engine.proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        engine.proc.kill()
        soak.fault("no exit after quit")
        status = None
    if status not in (0, None) and not soak.ended:
        soak.fault("exit status %s" % status)

    times = sorted(soak.answer_ms)
    def pct(p):
        return times[min(len(times) - 1, int(p * len(times)))] if times else 0.0
    print("commands %d, searches %d (%d started while one ran), bestmoves %d, check points %d"
          % (soak.commands, soak.gos, soak.go_during_search, soak.received, check_points))
    print("isready %d answered: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms, over %.0f ms: %d"
          % (len(times), pct(0.5), pct(0.99), times[-1] if times else 0.0, args.limit_ms,
             sum(1 for t in times if t > args.limit_ms)))
    print("faults: %d" % len(soak.faults))
    return 1 if soak.faults else 0


if __name__ == "__main__":
    sys.exit(main())
