// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_util.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// A clock that stands still: only the depth limit and the stop rules end a search.
std::int64_t frozen_clock() { return 0; }

}  // namespace

void fresh_driver()
{
    init_engine_for_tests();
    // Tables are allocated only when absent and then just cleared, so entries from one test's
    // search can't alter the next.
    if (!hash_table)
        alloc_tables();
    std::memset(hash_table, 0, sizeof(hash_rec) * static_cast<std::size_t>(hash_size));
    std::memset(pawn_table, 0, sizeof(pawn_rec) * static_cast<std::size_t>(pawn_size));
    init_game();
    game.book_on = 0;
    game.post = 0;
    hooks = quiet_hooks;
    clock_ticks = frozen_clock;
    // One tick counts as a second, so a test clock's readings are in seconds.
    ticks_per_second = 1;
    depth_limit = MAX_ITERATIONS;
    soft_time_limit = INT64_MAX;
    poll_period = 12500;
    std::memset(searcher->pv, 0, sizeof searcher->pv);
    searcher->order.hash_move = NULL_MOVE;
}

void init_engine_for_tests()
{
    // The static's initializer runs engine_startup on the first call only; the parameters are
    // reset on every call.
    [[maybe_unused]] static const bool started = (engine_startup(), true);
    reset_parameters();
}

position fen_position(const std::string& fen)
{
    init_engine_for_tests();
    position p{};
    std::string error;
    // ASSERT_TRUE can't be used in a function that returns a value, so after a failure the caller
    // still gets p as setup_fen left it.
    EXPECT_TRUE(setup_fen(p, fen, &error)) << fen << ": " << error;
    return p;
}

std::string coord_text(move m)
{
    if (m == NULL_MOVE)
        return "0000";
    std::string s;
    s += static_cast<char>('a' + file_of(move_from(m)));
    s += static_cast<char>('1' + rank_of(move_from(m)));
    s += static_cast<char>('a' + file_of(move_to(m)));
    s += static_cast<char>('1' + rank_of(move_to(m)));
    // Index 0 is a blank, so 2 gives n and 5 gives q, as in e7e8q.
    if (move_promote(m))
        s += " pnbrqk"[move_promote(m)];
    return s;
}

// Moves are not tried with make_move here, so legality is left to the caller; a promotion matches
// only with its letter.
move find_move(const position& p, const std::string& coords)
{
    move_list list;
    gen_moves(p, list);
    for (int i = 0; i < list.count; ++i)
        if (coord_text(list.entries[i].move) == coords)
            return list.entries[i].move;
    return NULL_MOVE;
}

std::string test_data(const std::string& name) { return std::string(QUORVEL_TEST_DATA) + "/" + name; }

// Empty lines are dropped, and a file that can't be opened gives an empty vector.
std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}
