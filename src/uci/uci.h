// The console engine: the UCI protocol on standard input and output, with
// perft, bench and a board display for developers.
#pragma once

#include <cstdint>

#include "const.h"

// Runs the command loop on the input descriptor until "quit" or the end of
// the input, answering on standard output.
void uci_loop(int input_fd);

// Entry point of the console program: "bench [depth]" and
// "perft <depth> [FEN]" on the command line run once; otherwise the loop
// reads standard input.
int uci_main(int argc, char** argv);

// Time in milliseconds to give a search: the game's share of the clock
// (clock_share, with moves_to_go in half-moves) plus the increment, and
// never more than the clock can pay with a safety margin left.
std::int64_t uci_budget(std::int64_t clock_ms, std::int64_t increment_ms, int moves_to_go);

// The UCI score text of a search score: "cp 31", or "mate 3" / "mate -2"
// in moves for mate scores.
const char* uci_score(int score, char* buf, int size);

// Called with the position searched and the move of every "bestmove" line
// just before the line is printed; none by default. The fuzz target checks
// the moves through it.
extern void (*uci_bestmove_hook)(const position& p, move best);
