// SPDX-License-Identifier: GPL-3.0-or-later
// The console engine.
#include <cstring>
#include <string>

#include "game/command_line.h"
#include "game/data_path.h"
#include "uci/session.h"
#include "uci/uci.h"

namespace {

// The --help text, with the data files a start from here would read.
std::string usage()
{
    // Both lookups run when the text is built, so the paths follow the folder the program was
    // started from. BOOK_UNREAD also ends the BookFile answer, which keeps the two wordings alike.
    return "usage: quorvel-uci [bench [depth] [shipped] | perft depth [FEN]]\n"
           "The Quorvel chess engine for chess programs that speak UCI on standard\n"
           "input and output; the arguments run the benchmark or a move count once.\n"
           "The benchmark searches with the built-in parameter values, or with\n"
           "shipped with those of search-tuned.par, found as search.par is.\n\n"
           "  --help      this text\n"
           "  --version   the version\n\n"
           "It reads search.par and open_bk.dat from the current folder, or else\n"
           "from the per-user folder ($XDG_DATA_HOME/quorvel), beside the program or\n"
           "from the installed data folder. From here:\n"
           "  " +
           data_file_note("search.par", data_file("search.par"), uci::PARAMETERS_UNREAD) +
           "\n"
           "  " +
           data_file_note("open_bk.dat", data_file("open_bk.dat"), uci::BOOK_UNREAD) + "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // A negative status means the start goes on; zero or above is the exit code. The usage text is
    // built on every start, even for bench, and its c_str() is valid only during this call.
    if (const int status = answer_help_or_version(argc, argv, "quorvel-uci", usage().c_str()); status >= 0)
        return status;
    // Only the first word is checked: "perft x" passes here, "prft 5" does not, and a bare start
    // has argc 1 and skips the test.
    if (argc >= 2 && std::strcmp(argv[1], "bench") != 0 && std::strcmp(argv[1], "perft") != 0)
        return unknown_argument("quorvel-uci", argv[1]);
    return uci_main(argc, argv);
}
