// SPDX-License-Identifier: GPL-3.0-or-later
// The bench: a fixed set of positions searched to a fixed depth from fresh
// tables of a fixed size, with the built-in parameter values or those of a
// named file. Its node total is a signature of the search and the evaluation.
#include <array>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

// Openings, middlegames, endgames and tactical positions.
constexpr const char* bench_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkb1r/pppp1ppp/5n2/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3",
    "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 5",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 1 7",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P1B2/2PBPN2/PP1N1PPP/R2QK2R w KQ - 3 9",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PNBPN2/PB1Q1PPP/2R2RK1 w - - 4 12",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP1QPPP/R4RK1 w - - 0 12",
    "3r1rk1/p4ppp/1qp1bn2/2b1p3/4P3/1PN1BN1P/P1Q2PP1/3R1RK1 w - - 0 17",
    "r1bqr1k1/pp3pbp/2pp1np1/4n3/2PNP3/2N1BP2/PP1QB1PP/R4RK1 w - - 4 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
    "8/8/4kpp1/3p1b2/p6P/2B5/6P1/6K1 b - - 0 47",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 1",
    "8/5k2/8/3K4/8/8/4P3/8 w - - 0 1",
    "6k1/5p2/6p1/8/7p/8/6PP/6K1 b - - 0 1",
    "8/3k4/8/8/8/4R3/3K4/8 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p1N1/2B1P3/8/PPPP1PPP/RNBQK2R w KQkq - 6 5",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
    "3r2k1/pp3ppp/4b3/8/2q5/1P3Q2/P4PPP/3R2K1 w - - 0 1",
};

// The tables every bench searches with, whatever size the caller's have:
// the node total depends on them.
constexpr int BENCH_HASH_ENTRIES = 262144;
constexpr int BENCH_PAWN_ENTRIES = 65536;

// A clock that stands still, so that only the depth ends a bench search.
std::int64_t frozen_clock() { return 0; }

}  // namespace

std::uint64_t run_bench(int depth, std::ostream& out, const char* parameter_file)
{
    if (depth < 1)
        depth = 1;
    if (depth > MAX_ITERATIONS)
        depth = MAX_ITERATIONS;

    // The node total depends on the parameters, so the bench names the
    // values it searches with and gives the caller's back afterwards: a
    // bench in a session leaves the values the session plays with.
    std::array<int, PARAMETER_COUNT> saved_parameters;
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        saved_parameters[static_cast<std::size_t>(i)] = *parameters[i].value;
    reset_parameters();
    if (parameter_file) {
        read_parameters(parameter_file);
        out << "Parameters: " << parameter_file << "\n";
    } else {
        out << "Parameters: built-in\n";
    }

    // The bench borrows the game record, the hooks and the clock; the
    // caller gets them back as they were.
    static game_record saved_game;
    saved_game = game;
    const search_hooks saved_hooks = hooks;
    std::int64_t (*const saved_clock)() = clock_ticks;
    const std::int64_t saved_ticks = ticks_per_second;
    const int saved_depth_limit = depth_limit;
    const int saved_lines = multi_pv;
    const int saved_threads = search_threads;
    const int saved_excluded = searcher->root_excluded_count;
    hash_rec* const saved_hash = hash_table;
    pawn_rec* const saved_pawns = pawn_table;
    const int saved_hash_size = hash_size;
    const int saved_pawn_size = pawn_size;
    hash_table = nullptr;
    pawn_table = nullptr;
    hash_size = BENCH_HASH_ENTRIES;
    pawn_size = BENCH_PAWN_ENTRIES;
    alloc_tables();
    multi_pv = 1;
    // One thread: the count of several would vary from run to run.
    search_threads = 1;
    searcher->root_excluded_count = 0;

    hooks = quiet_hooks;
    clock_ticks = frozen_clock;
    ticks_per_second = 1;
    depth_limit = depth;
    game.book_on = 0;
    game.pondering = 0;
    game.pondered = 0;
    game.post = 0;

    // Only the searches are timed, not the setting up and clearing.
    std::chrono::steady_clock::duration elapsed{};
    std::uint64_t total = 0;
    int number = 0;
    for (const char* fen : bench_positions) {
        ++number;
        position root{};
        std::string error;
        if (!setup_fen(root, fen, &error)) {
            out << "position " << number << ": " << error << "\n";
            continue;
        }
        // Each position starts as a fresh engine's first search.
        clear_search_memory();
        search_id = 0;
        // Each position starts a game of its own, with no earlier positions.
        std::memset(game.key_history, 0, sizeof game.key_history);
        game.pos = root;
        game.game_ply = 1;
        const auto started = std::chrono::steady_clock::now();
        const move best = think(root, 1000000, 1);
        elapsed += std::chrono::steady_clock::now() - started;
        total += searcher->node_count;
        out << "position " << number << ": " << fen << "\n"
            << "  best " << coordinate_text(best) << "  score " << search_score << "  nodes "
            << searcher->node_count << "\n";
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();

    out << "\nNodes searched: " << total << "\n"
        << "Nodes/second: " << (ms > 0 ? total * 1000 / static_cast<std::uint64_t>(ms) : total) << "\n";

    for (int i = 0; i < PARAMETER_COUNT; ++i)
        *parameters[i].value = saved_parameters[static_cast<std::size_t>(i)];
    game = saved_game;
    hooks = saved_hooks;
    clock_ticks = saved_clock;
    ticks_per_second = saved_ticks;
    depth_limit = saved_depth_limit;
    multi_pv = saved_lines;
    search_threads = saved_threads;
    searcher->root_excluded_count = saved_excluded;
    free_tables();
    hash_table = saved_hash;
    pawn_table = saved_pawns;
    hash_size = saved_hash_size;
    pawn_size = saved_pawn_size;
    return total;
}
