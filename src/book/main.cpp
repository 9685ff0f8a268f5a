// The book builder's console program: builds "open_bk.dat" in the current
// folder from a text file of opening lines, named on the command line or
// asked for.
#include <cstdio>

#include "board/board.h"
#include "book/book.h"
#include "search/search.h"

// Builds the book from the file named as the one argument, or asked for;
// exits with 0 when the book was written, 1 when not, 2 on a wrong call.
int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fputs("usage: quorvel-book [text file of opening lines]\n", stderr);
        return 2;
    }
    engine_startup();
    position start{};
    setup_board(start, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 'w', 1);
    return build_book(start, stdin, stdout, argc == 2 ? argv[1] : nullptr, "open_bk.dat");
}
