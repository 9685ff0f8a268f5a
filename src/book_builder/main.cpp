// SPDX-License-Identifier: GPL-3.0-or-later
// The book builder's console program: builds "open_bk.dat" in the current
// folder from a text file of opening lines, named on the command line or
// asked for.
#include <cstdio>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "game/command_line.h"
#include "search/search.h"

namespace {

constexpr const char* USAGE = "usage: quorvel-book [text file of opening lines]\n"
                              "Builds the opening book open_bk.dat in the current folder from a text of\n"
                              "opening lines (each begins with a word starting with '[', then its moves);\n"
                              "without an argument it asks for the file name.\n\n"
                              "  --help      this text\n"
                              "  --version   the version\n";

}  // namespace

// Builds the book from the file named as the one argument, or asked for;
// exits with 0 when the book was written, 1 when not, 2 on a wrong call.
int main(int argc, char** argv)
{
    if (const int status = answer_help_or_version(argc, argv, "quorvel-book", USAGE); status >= 0)
        return status;
    if (argc > 2) {
        std::fputs("usage: quorvel-book [text file of opening lines]\n", stderr);
        return 2;
    }
    // A file name never starts with a dash here: that is an option misspelt.
    if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')
        return unknown_argument("quorvel-book", argv[1]);
    engine_startup();
    position start{};
    setup_board(start, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 'w', 1);
    return build_book(start, stdin, stdout, argc == 2 ? argv[1] : nullptr, "open_bk.dat");
}
