// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_util.h"

#include <fstream>

#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

void init_engine_for_tests()
{
    [[maybe_unused]] static const bool started = (engine_startup(), true);
    reset_parameters();
}

position fen_position(const std::string& fen)
{
    init_engine_for_tests();
    position p{};
    std::string error;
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
    if (move_promote(m))
        s += " pnbrqk"[move_promote(m)];
    return s;
}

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

std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}
