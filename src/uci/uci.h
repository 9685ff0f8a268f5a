// The console engine: reads commands from a stream and answers on another.
#pragma once

#include <iosfwd>

// Runs the command loop until "quit" or the end of the input.
void uci_loop(std::istream& in, std::ostream& out);

// Entry point of the console program: a command on the command line
// ("perft <depth> [fen]") runs once, otherwise the loop reads standard input.
int uci_main(int argc, char** argv);
