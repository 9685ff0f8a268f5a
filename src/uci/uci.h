// SPDX-License-Identifier: GPL-3.0-or-later
// The console engine: the UCI protocol on standard input and output, with
// perft, bench and a board display for developers.
#pragma once

#include <cstdint>

#include "const.h"

// Runs the command loop on the input descriptor until "quit" or the end of
// the input, answering on standard output.
void uci_loop(int input_fd);

// Entry point of the console program: "bench [depth] [shipped]" and
// "perft <depth> [FEN]" on the command line run once (a word they do not
// take ends it with status 2); otherwise the loop reads standard input.
int uci_main(int argc, char** argv);

// The most time in milliseconds a search under a clock may take, with
// moves_to_go in half-moves (0: no time control ahead). An average move
// gets the clock above a floor of 50 ms and five increments, shared over
// 1.5 times the moves to the time control plus one (over 30 moves without
// one), and three quarters of the increment; the budget adds as much
// again, up to a tenth of the clock above the floor, and always leaves
// 50 ms and a twentieth of the clock unspent. The search starts no
// iteration after a third of the budget, so that it mostly ends near the
// average.
std::int64_t uci_budget(std::int64_t clock_ms, std::int64_t increment_ms, int moves_to_go);

// The UCI score text of a search score: "cp 31", or "mate 3" / "mate -2"
// in moves for mate scores.
const char* uci_score(int score, char* buf, int size);

// Called with the position searched and the move of every "bestmove" line
// just before the line is printed; none by default. The fuzz target checks
// the moves through it.
extern void (*uci_bestmove_hook)(const position& p, move best);
