// The console engine's command loop: positions from FEN and moves, perft
// with divide, the board display.
#include "uci/uci.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "notation/notation.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The position the engine works on, with the game that led to it.
struct engine_state {
    position pos;
    int move_number;   // of the position given by FEN
    bool black_began;  // that position had Black to move
    std::vector<move> moves;
    std::vector<std::uint64_t> keys;  // key after each move played
};

engine_state state;

void set_start(engine_state& s)
{
    std::string error;
    setup_fen(s.pos, START_FEN, &error, &s.move_number);
    s.moves.clear();
    s.keys.clear();
}

// "position startpos|fen <FEN> [moves m1 m2 ...]": builds the new state
// aside and installs it only when the whole line was understood.
void cmd_position(std::istringstream& args, std::ostream& out)
{
    std::string word;
    engine_state next{};
    if (!(args >> word)) {
        out << "info string position needs startpos or fen" << std::endl;
        return;
    }
    std::string error;
    if (word == "startpos") {
        set_start(next);
        if (args >> word && word != "moves") {
            out << "info string position startpos: expected moves, not " << word << std::endl;
            return;
        }
    } else if (word == "fen") {
        std::string fen;
        while (args >> word && word != "moves")
            fen += (fen.empty() ? "" : " ") + word;
        if (!setup_fen(next.pos, fen, &error, &next.move_number)) {
            out << "info string position fen: " << error << std::endl;
            return;
        }
        next.black_began = next.pos.side_to_move == BLACK;
    } else {
        out << "info string position needs startpos or fen, not " << word << std::endl;
        return;
    }
    while (args >> word) {
        const move m = parse_coordinate_move(next.pos, word.c_str());
        if (m == NULL_MOVE) {
            out << "info string position: " << word << " is not a legal move here; position unchanged"
                << std::endl;
            return;
        }
        make_move(next.pos, m);
        next.moves.push_back(m);
        next.keys.push_back(next.pos.key);
    }
    state = next;
}

// Counts the leaves below each root move and in all.
std::uint64_t perft_divide(const position& p, int depth, std::ostream& out)
{
    move_list list;
    gen_moves(p, list);
    std::uint64_t total = 0;
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (!make_move(next, list.entries[i].move))
            continue;
        const std::uint64_t n = perft(next, depth - 1);
        out << coordinate_text(list.entries[i].move) << ": " << n << '\n';
        total += n;
    }
    out << '\n' << "Nodes searched: " << total << std::endl;
    return total;
}

// Reads a depth of 1 to 20.
bool read_depth(std::istream& args, int& depth, std::ostream& out)
{
    std::string word;
    if (!(args >> word)) {
        out << "info string perft needs a depth" << std::endl;
        return false;
    }
    char* end = nullptr;
    const long d = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || d < 1 || d > 20) {
        out << "info string perft depth must be a number from 1 to 20, not " << word << std::endl;
        return false;
    }
    depth = static_cast<int>(d);
    return true;
}

void cmd_go(std::istringstream& args, std::ostream& out)
{
    std::string word;
    if (!(args >> word) || word != "perft") {
        out << "info string go: only go perft <depth> is understood" << std::endl;
        return;
    }
    int depth;
    if (read_depth(args, depth, out))
        perft_divide(state.pos, depth, out);
}

void cmd_display(std::ostream& out)
{
    char key[17];
    std::snprintf(key, sizeof key, "%016" PRIX64, state.pos.key);
    const int number =
        state.move_number + (static_cast<int>(state.moves.size()) + (state.black_began ? 1 : 0)) / 2;
    out << '\n' << board_text(state.pos) << '\n'
        << "Fen: " << position_to_fen(state.pos, number) << '\n'
        << "Key: " << key << std::endl;
}

void init_engine()
{
    init_keys();
    init_line_tables();
    set_start(state);
}

}  // namespace

void uci_loop(std::istream& in, std::ostream& out)
{
    for (std::string line; std::getline(in, line);) {
        std::istringstream args(line);
        std::string command;
        if (!(args >> command))
            continue;
        if (command == "quit")
            break;
        if (command == "position")
            cmd_position(args, out);
        else if (command == "go")
            cmd_go(args, out);
        else if (command == "d")
            cmd_display(out);
        else
            out << "info string unknown command: " << command << std::endl;
    }
}

int uci_main(int argc, char** argv)
{
    init_engine();
    if (argc >= 2 && std::string(argv[1]) == "perft") {
        // Benchmark form: perft <depth> [FEN], with the time taken.
        std::istringstream args(argc >= 3 ? argv[2] : "");
        int depth;
        if (!read_depth(args, depth, std::cout))
            return 1;
        std::string fen;
        for (int i = 3; i < argc; ++i)
            fen += (fen.empty() ? "" : " ") + std::string(argv[i]);
        std::string error;
        if (!fen.empty() && !setup_fen(state.pos, fen, &error)) {
            std::cout << "perft: " << error << std::endl;
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t nodes = perft_divide(state.pos, depth, std::cout);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("Time: %.3f s\nNodes/second: %.0f\n", seconds, nodes / (seconds > 0 ? seconds : 1e-9));
        return 0;
    }
    std::ios::sync_with_stdio(false);
    uci_loop(std::cin, std::cout);
    return 0;
}
