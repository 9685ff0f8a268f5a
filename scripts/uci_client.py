# SPDX-License-Identifier: GPL-3.0-or-later
"""A UCI engine process for the scripts beside this file: start it in a
folder, send it lines, read until a line that starts with a given word."""
import subprocess
import time


class Engine:
    def __init__(self, command, folder):
        self.proc = subprocess.Popen(command, shell=True, cwd=folder, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok", 30)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, word, seconds):
        """The lines read up to and with the first that starts with word."""
        end = time.monotonic() + seconds
        lines = []
        while time.monotonic() < end:
            line = self.proc.stdout.readline()
            if not line:
                break
            lines.append(line)
            if line.split()[:1] == [word]:
                return lines
        raise RuntimeError("the engine did not answer with " + word)

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(5)
        except Exception:
            self.proc.kill()
