// SPDX-License-Identifier: GPL-3.0-or-later
// Perft counts against the published suites, and the incremental fields of
// every position of whole perft trees against a recomputation.
#include <gtest/gtest.h>

#include <sstream>

#include "board/board.h"
#include "test_util.h"

namespace {

struct epd_perft {
    std::string fen;
    std::vector<std::pair<int, std::uint64_t>> counts;  // depth, nodes
};

// Reads lines of the form "FEN ;D1 n ;D2 n ..." (spaces around ';' optional).
std::vector<epd_perft> read_suite(const std::string& name)
{
    std::vector<epd_perft> suite;
    for (const std::string& line : read_lines(test_data(name))) {
        std::istringstream parts(line);
        epd_perft e;
        std::getline(parts, e.fen, ';');
        for (std::string field; std::getline(parts, field, ';');) {
            std::istringstream f(field);
            std::string d;
            std::uint64_t n;
            if (f >> d >> n && d.size() >= 2 && d[0] == 'D')
                e.counts.emplace_back(std::stoi(d.substr(1)), n);
        }
        suite.push_back(e);
    }
    return suite;
}

// Checks every count of the suite up to max_nodes nodes and max_depth.
void check_suite(const std::string& name, std::uint64_t max_nodes, int max_depth)
{
    const auto suite = read_suite(name);
    ASSERT_FALSE(suite.empty()) << name;
    int checked = 0;
    for (const epd_perft& e : suite) {
        const position p = fen_position(e.fen);
        for (const auto& [depth, nodes] : e.counts) {
            if (nodes > max_nodes || depth > max_depth)
                continue;
            EXPECT_EQ(perft(p, depth), nodes) << e.fen << " depth " << depth;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Walks the legal tree and checks every position's derived fields, and
// that the legality test without playing agrees with make_move.
void check_tree(const position& p, int depth, std::uint64_t& visited)
{
    std::string why;
    ASSERT_TRUE(position_is_ok(p, &why)) << position_to_fen(p) << ": " << why;
    ++visited;
    if (depth == 0)
        return;
    move_list list;
    gen_moves(p, list);
    const move_legality legality = legality_of(p);
    // Whether the en passant square can be used, as playing the captures says.
    bool can_take = false;
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (move_has(list.entries[i].move, EN_PASSANT) && make_move(next, list.entries[i].move))
            can_take = true;
    }
    EXPECT_EQ(p.ep_usable != 0, can_take) << position_to_fen(p);
    int legal = 0;
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        const bool played = make_move(next, list.entries[i].move) == 1;
        EXPECT_EQ(is_legal(p, legality, list.entries[i].move), played)
            << position_to_fen(p) << " " << list.entries[i].move;
        legal += played;
        if (played) {
            EXPECT_EQ(next.last_move, list.entries[i].move);
            ASSERT_EQ(key_after(p, list.entries[i].move), next.key) << position_to_fen(p);
            check_tree(next, depth - 1, visited);
        }
    }
    EXPECT_EQ(count_legal_moves(p), legal) << position_to_fen(p);
}

}  // namespace

TEST(Perft, NamedPositions) { check_suite("named.epd", 5000000, 6); }
TEST(Perft, ClassicSuite) { check_suite("perftsuite.epd", 300000, 6); }
TEST(Perft, StressSuite) { check_suite("stress.epd", 300000, 6); }
TEST(Perft, MarcelSuiteShallow) { check_suite("marcel.epd", 30000, 3); }

TEST(Perft, IncrementalFieldsMatchRecomputationOverWholeTrees)
{
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/8/8/2k5/2pP4/8/B7/4K3 b - d3 0 3",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "4k3/7R/8/8/1b6/8/8/4K2r w - - 0 1",         // double check
        "r3k2r/8/3q4/8/1b6/8/8/R3K2R w KQkq - 0 1",  // castling past attacked squares
    };
    for (const char* fen : fens) {
        std::uint64_t visited = 0;
        check_tree(fen_position(fen), 3, visited);
        EXPECT_GT(visited, 100u) << fen;
    }
}
