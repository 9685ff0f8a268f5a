// SPDX-License-Identifier: GPL-3.0-or-later
// Move generation: the order of the list, the ordering scores (centre,
// history, captures, promotions, en passant, hash move), the capture
// generator's exchange estimate and the list's capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "test_util.h"

namespace {

const char* const START_TEXT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// One expected list entry: the move in coordinates, its flags and its score.
struct expected_entry {
    const char* coords;
    std::uint32_t flags;
    int score;
};

std::string describe(const std::string& coords, std::uint32_t flags, long long score)
{
    return coords + " flags " + std::to_string(flags) + " score " + std::to_string(score);
}

// The entries of a list (only those leaving `from` when from >= 0), described.
std::vector<std::string> described(const move_list& list, int from = -1)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) {
        const move m = list.entries[i].move;
        if (from < 0 || move_from(m) == from)
            out.push_back(describe(coord_text(m), move_flags(m), list.entries[i].score));
    }
    return out;
}

std::vector<std::string> described(const std::vector<expected_entry>& wanted)
{
    std::vector<std::string> out;
    for (const expected_entry& e : wanted)
        out.push_back(describe(e.coords, e.flags, e.score));
    return out;
}

// The hash move and history the generations below order by; every test
// starts clean.
move_order order{};

class MoveGen : public testing::Test {
  protected:
    void SetUp() override
    {
        init_engine_for_tests();
        order.hash_move = NULL_MOVE;
        std::memset(order.history, 0, sizeof order.history);
    }
    void TearDown() override
    {
        order.hash_move = NULL_MOVE;
        std::memset(order.history, 0, sizeof order.history);
    }
};

position start_position(char side_letter)
{
    position p{};
    setup_board(p, START_TEXT, side_letter, 1);
    return p;
}

move_list moves_of(const position& p)
{
    move_list list;
    gen_moves(p, list, order);
    return list;
}

move_list captures_of(const position& p)
{
    move_list list;
    gen_captures(p, list);
    return list;
}

constexpr std::uint32_t PP = PAWN_PUSH, DP = DOUBLE_PUSH;

}  // namespace

TEST_F(MoveGen, InitialPositionWhiteOrderAndScores)
{
    const std::vector<expected_entry> expected = {
        {"b1c3", 0, 5},  {"b1a3", 0, 2},  {"e1g1", CASTLE, 1}, {"e1c1", CASTLE, 2}, {"g1h3", 0, 2},
        {"g1f3", 0, 5},  {"a2a3", PP, 2}, {"a2a4", DP, 3},     {"b2b3", PP, 4},     {"b2b4", DP, 4},
        {"c2c3", PP, 5}, {"c2c4", DP, 5}, {"d2d3", PP, 5},     {"d2d4", DP, 6},     {"e2e3", PP, 5},
        {"e2e4", DP, 6}, {"f2f3", PP, 5}, {"f2f4", DP, 5},     {"g2g3", PP, 4},     {"g2g4", DP, 4},
        {"h2h3", PP, 2}, {"h2h4", DP, 3},
    };
    EXPECT_EQ(described(moves_of(start_position('w'))), described(expected));
}

TEST_F(MoveGen, InitialPositionBlackOrderAndScores)
{
    const std::vector<expected_entry> expected = {
        {"a7a6", PP, 2}, {"a7a5", DP, 3}, {"b7b6", PP, 4}, {"b7b5", DP, 4},     {"c7c6", PP, 5},
        {"c7c5", DP, 5}, {"d7d6", PP, 5}, {"d7d5", DP, 6}, {"e7e6", PP, 5},     {"e7e5", DP, 6},
        {"f7f6", PP, 5}, {"f7f5", DP, 5}, {"g7g6", PP, 4}, {"g7g5", DP, 4},     {"h7h6", PP, 2},
        {"h7h5", DP, 3}, {"b8c6", 0, 5},  {"b8a6", 0, 2},  {"e8g8", CASTLE, 1}, {"e8c8", CASTLE, 2},
        {"g8h6", 0, 2},  {"g8f6", 0, 5},
    };
    EXPECT_EQ(described(moves_of(start_position('b'))), described(expected));
}

TEST_F(MoveGen, OrderOfRaysJumpsAndSteps)
{
    const struct {
        const char* fen;
        int from;
        const char* destinations;
    } cases[] = {
        // Queen: NE, NW, SE, SW diagonals, then E, W, S, N, each outward.
        {"1K6/8/8/8/3Q4/8/7k/8 w - - 0 1", D4,
         "e5 f6 g7 h8 c5 b6 a7 e3 f2 g1 c3 b2 a1 e4 f4 g4 h4 c4 b4 a4 d3 d2 d1 d5 d6 d7 d8"},
        {"1K6/8/8/8/3B4/8/7k/8 w - - 0 1", D4, "e5 f6 g7 h8 c5 b6 a7 e3 f2 g1 c3 b2 a1"},
        {"1K6/8/8/8/3R4/8/7k/8 w - - 0 1", D4, "e4 f4 g4 h4 c4 b4 a4 d3 d2 d1 d5 d6 d7 d8"},
        {"1K6/8/8/8/3N4/8/7k/8 w - - 0 1", D4, "f5 f3 b5 b3 e6 c6 e2 c2"},
        {"7k/8/8/8/4K3/8/8/8 w - - 0 1", E4, "d5 e5 f5 d4 f4 f3 e3 d3"},
        // Pawns: one step, two steps, then the capture toward the a-file first.
        {"4k3/8/8/8/8/3n1n2/4P3/4K3 w - - 0 1", E2, "e3 e4 d3 f3"},
        {"4k3/4p3/3R1R2/8/8/8/8/4K3 b - - 0 1", E7, "e6 e5 d6 f6"},
        // A ray stops at the first piece: a capture of an enemy, nothing at a friend.
        {"4k3/8/8/8/3p4/8/3P4/3RK3 w - - 0 1", D1, "c1 b1 a1"},
        {"4k3/8/8/8/3p4/8/8/3RK3 w - - 0 1", D1, "c1 b1 a1 d2 d3 d4"},
    };
    for (const auto& c : cases) {
        const move_list list = moves_of(fen_position(c.fen));
        std::string got;
        for (int i = 0; i < list.count; ++i) {
            const move m = list.entries[i].move;
            if (move_from(m) != c.from)
                continue;
            if (!got.empty())
                got += ' ';
            got += coord_text(m).substr(2);
        }
        EXPECT_EQ(got, c.destinations) << c.fen;
    }
}

TEST_F(MoveGen, RookRayStopsAtTheFirstPiece)
{
    // Own pawn on a2, enemy knight on b1: only the capture on b1.
    const position p = fen_position("4k3/8/8/8/8/8/P7/Rn2K3 w - - 0 1");
    move_list list;
    list.count = 0;
    gen_rook_moves(p, list, A1);
    EXPECT_EQ(described(list), described({{"a1b1", CAPTURE, 10 * 330 - 550 + 10000000}}));

    list.count = 0;
    gen_rook_captures(p, list, A1);
    EXPECT_EQ(described(list), described({{"a1b1", CAPTURE, 330}}));
}

TEST_F(MoveGen, HashMoveBonusNeedsTheWholeMoveValue)
{
    const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* const ep = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    const char* const capture = "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1";
    const char* const promotion = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
    const struct {
        const char* fen;
        move hash;
        bool matches;  // whether an entry gets the bonus
    } cases[] = {
        {start, make_move_value(E2, E4, DOUBLE_PUSH), true},
        {start, make_move_value(E2, E4), false},
        {start, make_move_value(E2, E4, PAWN_PUSH), false},
        {start, make_move_value(E2, E3, PAWN_PUSH), true},
        {start, make_move_value(G1, F3), true},
        {start, make_move_value(G1, F3, CAPTURE), false},
        {start, make_move_value(E1, G1, CASTLE), true},
        {start, make_move_value(E1, G1), false},
        {ep, make_move_value(E5, D6, EN_PASSANT), true},
        {ep, make_move_value(E5, D6, CAPTURE), false},
        {capture, make_move_value(E4, D5, CAPTURE), true},
        {capture, make_move_value(E4, D5), false},
        // Promotions never carry the bonus, whatever the hash move holds.
        {promotion, make_move_value(B7, B8, PROMOTION, QUEEN), false},
        {promotion, make_move_value(B7, B8, PROMOTION, KNIGHT), false},
        {promotion, make_move_value(B7, B8, PAWN_PUSH), false},
        {promotion, make_move_value(B7, A8, CAPTURE), false},
        {promotion, make_move_value(B7, A8, PROMOTION, QUEEN), false},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        order.hash_move = NULL_MOVE;
        const move_list plain = moves_of(p);
        order.hash_move = c.hash;
        const move_list bonus = moves_of(p);
        ASSERT_EQ(plain.count, bonus.count);
        int matched = 0;
        for (int i = 0; i < plain.count; ++i) {
            const move m = plain.entries[i].move;
            ASSERT_EQ(bonus.entries[i].move, m);
            const int extra = m == c.hash && !move_has(m, PROMOTION) ? 50000000 : 0;
            matched += extra != 0;
            EXPECT_EQ(bonus.entries[i].score, plain.entries[i].score + extra)
                << c.fen << " " << coord_text(m) << " hash " << c.hash;
        }
        EXPECT_EQ(matched, c.matches ? 1 : 0) << c.fen << " hash " << c.hash;
    }

    // The example of the double push: 6 + 50,000,000.
    order.hash_move = make_move_value(E2, E4, DOUBLE_PUSH);
    const move_list list = moves_of(start_position('w'));
    EXPECT_EQ(list.entries[15].move, order.hash_move);
    EXPECT_EQ(list.entries[15].score, 50000006);
}

TEST_F(MoveGen, HistoryEntersTheScores)
{
    const position p = fen_position("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    for (auto [from, to] :
         {std::pair{E1, F1}, {E1, G1}, {E1, C1}, {A1, A8}, {E5, D6}, {E5, E6}, {B7, B8}, {B7, A8}})
        order.history[from][to] = 3;
    const move_list list = moves_of(p);
    const struct {
        const char* coords;
        int score;
    } expected[] = {
        {"e1f1", 2 + 30},  // quiet: ten times the history
        {"e1g1", 1 + 30},  // castling likewise
        {"e1c1", 2 + 30},
        {"e1d1", 3},                              // no history
        {"a1a8", 10 * 550 - 550 + 10000000 + 3},  // capture: the history once
        {"h1h8", 10 * 550 - 550 + 10000000},
        {"e5d6", 10000900 + 3},  // en passant: the history once
        {"e5e6", 5 + 30},
        {"b7b8q", 20000000},  // promotions ignore it
        {"b7b8n", 10003200},
        {"b7a8q", 20000000},
        {"b7a8r", 10005400},
    };
    for (const auto& e : expected) {
        bool found = false;
        for (int i = 0; i < list.count; ++i) {
            if (coord_text(list.entries[i].move) == e.coords) {
                EXPECT_EQ(list.entries[i].score, e.score) << e.coords;
                found = true;
            }
        }
        EXPECT_TRUE(found) << e.coords;
    }
}

TEST_F(MoveGen, WhitePromotionsQueenFirstThenKnightBishopRook)
{
    const position p = fen_position("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const std::vector<expected_entry> expected = {
        {"b7b8q", PROMOTION, 20000000}, {"b7b8n", PROMOTION, 10003200}, {"b7b8b", PROMOTION, 10003200},
        {"b7b8r", PROMOTION, 10005400}, {"b7a8q", PROMOTION, 20000000}, {"b7a8n", PROMOTION, 10003200},
        {"b7a8b", PROMOTION, 10003200}, {"b7a8r", PROMOTION, 10005400},
    };
    EXPECT_EQ(described(moves_of(p), B7), described(expected));
    // The capture generator takes with a queen only.
    EXPECT_EQ(described(captures_of(p)), described({{"b7a8q", PROMOTION, 2000000}}));
}

TEST_F(MoveGen, BlackPromotionsInOrder)
{
    const position p = fen_position("K7/8/8/8/8/8/6p1/k4R1N b - - 0 1");
    const std::vector<expected_entry> expected = {
        {"g2g1q", PROMOTION, 20000000}, {"g2g1n", PROMOTION, 10003200}, {"g2g1b", PROMOTION, 10003200},
        {"g2g1r", PROMOTION, 10005400}, {"g2f1q", PROMOTION, 20000000}, {"g2f1n", PROMOTION, 10003200},
        {"g2f1b", PROMOTION, 10003200}, {"g2f1r", PROMOTION, 10005400}, {"g2h1q", PROMOTION, 20000000},
        {"g2h1n", PROMOTION, 10003200}, {"g2h1b", PROMOTION, 10003200}, {"g2h1r", PROMOTION, 10005400},
    };
    EXPECT_EQ(described(moves_of(p), G2), described(expected));
    EXPECT_EQ(described(captures_of(p)),
              described({{"g2f1q", PROMOTION, 2000000}, {"g2h1q", PROMOTION, 2000000}}));
}

TEST_F(MoveGen, PromotionScoresFollowThePieceValues)
{
    const position p = fen_position("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    piece_value[KNIGHT] = 300;
    piece_value[ROOK] = 500;
    const move_list list = moves_of(p);
    reset_parameters();
    const std::vector<expected_entry> expected = {
        {"b7b8q", PROMOTION, 20000000},
        {"b7b8n", PROMOTION, 10002900},
        {"b7b8b", PROMOTION, 10003200},
        {"b7b8r", PROMOTION, 10004900},
    };
    EXPECT_EQ(described(list, B7), described(expected));
}

TEST_F(MoveGen, EnPassantOnlyInTheFullGenerator)
{
    // Pawns on both sides of the pawn that just went d7-d5.
    const position p = fen_position("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
    const move_list list = moves_of(p);
    EXPECT_EQ(described(list, C5), described({{"c5c6", PP, 5}, {"c5d6", EN_PASSANT, 10000900}}));
    EXPECT_EQ(described(list, E5), described({{"e5e6", PP, 5}, {"e5d6", EN_PASSANT, 10000900}}));
    EXPECT_EQ(captures_of(p).count, 0);

    // The square comes from the double push itself.
    position q = fen_position("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    ASSERT_EQ(make_move(q, find_move(q, "d7d5")), 1);
    EXPECT_EQ(q.ep_square, D6);
    EXPECT_EQ(described(moves_of(q), E5), described({{"e5e6", PP, 5}, {"e5d6", EN_PASSANT, 10000900}}));

    // Black takes en passant toward the h-file.
    const position r = fen_position("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");
    EXPECT_EQ(described(moves_of(r), D4), described({{"d4d3", PP, 5}, {"d4e3", EN_PASSANT, 10000900}}));
}

TEST_F(MoveGen, CaptureScoresEstimateOneExchange)
{
    const struct {
        const char* fen;
        std::vector<expected_entry> expected;
    } cases[] = {
        // Queen d1 takes the undefended g4 and a4 pawns (100) and the d5
        // pawn defended from e6 (100 - 1000); the king takes the knight
        // defended by the g4 pawn (330 - 10000).
        {"k7/8/4p3/3p4/p5p1/7n/6K1/3Q4 w - - 0 1",
         {{"d1g4", CAPTURE, 100},
          {"d1a4", CAPTURE, 100},
          {"d1d5", CAPTURE, -900},
          {"g2h3", CAPTURE, 330 - 10000}}},
        // The defence is looked at before the capture: the d1 rook stands
        // behind the capturing rook, so d5 counts as undefended.
        {"k7/8/8/3n4/8/3R4/7K/3r4 w - - 0 1", {{"d3d1", CAPTURE, 550}, {"d3d5", CAPTURE, 330}}},
        // The b3 pawn alone, then defended by a king, a knight, a bishop, a
        // pawn from above; a pawn below it does not defend it.
        {"8/8/8/8/8/1p6/2P5/k3K3 w - - 0 1", {{"c2b3", CAPTURE, 100}}},
        {"8/8/8/8/1k6/1p6/2P5/4K3 w - - 0 1", {{"c2b3", CAPTURE, 0}}},
        {"8/8/8/8/3n4/1p6/2P5/k3K3 w - - 0 1", {{"c2b3", CAPTURE, 0}}},
        {"8/8/8/3b4/8/1p6/2P5/k3K3 w - - 0 1", {{"c2b3", CAPTURE, 0}}},
        {"8/8/8/8/p7/1p6/2P5/k3K3 w - - 0 1", {{"c2b3", CAPTURE, 0}}},
        {"8/8/8/8/8/1p6/p1P5/k3K3 w - - 0 1", {{"c2b3", CAPTURE, 100}}},
        // No quiet moves, no castling.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {{"a1a8", CAPTURE, 550}, {"h1h8", CAPTURE, 550}}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(described(captures_of(fen_position(c.fen))), described(c.expected)) << c.fen;
}

// A floor leaves out exactly the captures scored below it and keeps the
// others in their order, in positions of every kind.
TEST_F(MoveGen, CaptureFloorLeavesOutOnlyLowerScores)
{
    int positions = 0;
    for (const std::string& line : read_lines(test_data("marcel.epd"))) {
        if (++positions > 1500)
            break;
        const position p = fen_position(line.substr(0, line.find(';')));
        move_list all, floored;
        gen_captures(p, all);
        for (int floor : {-10000, -900, -100, 0, 1, 100, 101, 330, 500, 900, 1001, 2000000, 2000001}) {
            gen_captures(p, floored, floor);
            std::vector<move_entry> expected;
            for (int i = 0; i < all.count; ++i)
                if (all.entries[i].score >= floor)
                    expected.push_back(all.entries[i]);
            ASSERT_EQ(floored.count, static_cast<int>(expected.size())) << line << " floor " << floor;
            for (int i = 0; i < floored.count; ++i) {
                ASSERT_EQ(floored.entries[i].move, expected[i].move) << line << " floor " << floor;
                ASSERT_EQ(floored.entries[i].score, expected[i].score) << line << " floor " << floor;
            }
        }
    }
}

// The capture list is the full list's captures and capturing queen
// promotions, in the full list's order, each scored by what it wins less
// the mover when the target is defended; also with piece values other
// than the defaults.
TEST_F(MoveGen, CaptureListFollowsTheFullListOrder)
{
    const int value_sets[][7] = {
        {0, 100, 330, 330, 550, 1000, 10000},
        {0, 90, 500, 280, 320, 1200, 700},
    };
    for (const auto& values : value_sets) {
        std::copy(std::begin(values), std::end(values), piece_value);
        int positions = 0;
        for (const std::string& line : read_lines(test_data("marcel.epd"))) {
            if (++positions > 1500)
                break;
            const position p = fen_position(line.substr(0, line.find(';')));
            std::copy(std::begin(values), std::end(values), piece_value);  // fen_position resets them
            const move_list all = moves_of(p);
            std::vector<std::string> expected;
            for (int i = 0; i < all.count; ++i) {
                const move m = all.entries[i].move;
                const int from = move_from(m), to = move_to(m);
                if (move_flags(m) == CAPTURE) {
                    const bool defended = count_attackers(to, p, p.side_to_move ^ 1, 0) > 0;
                    const int score =
                        piece_value[p.board[to].type] - (defended ? piece_value[p.board[from].type] : 0);
                    expected.push_back(describe(coord_text(m), CAPTURE, score));
                } else if (move_flags(m) == PROMOTION && move_promote(m) == QUEEN &&
                           p.board[to].side == (p.side_to_move ^ 1)) {
                    expected.push_back(describe(coord_text(m), PROMOTION, 2000000));
                }
            }
            ASSERT_EQ(described(captures_of(p)), expected) << line << " pawn value " << values[PAWN];
        }
    }
    reset_parameters();
}

TEST_F(MoveGen, FullGeneratorCaptureScores)
{
    const position p = fen_position("k7/8/4p3/3p4/p5p1/7n/6K1/3Q4 w - - 0 1");
    const move_list list = moves_of(p);
    const struct {
        const char* coords;
        int score;
    } expected[] = {
        {"d1g4", 10 * 100 - 1000 + 10000000},
        {"d1d5", 10 * 100 - 1000 + 10000000},
        {"g2h3", 10 * 330 - 10000 + 10000000},
    };
    for (const auto& e : expected) {
        const move m = find_move(p, e.coords);
        ASSERT_NE(m, NULL_MOVE) << e.coords;
        EXPECT_EQ(move_flags(m), CAPTURE);
        for (int i = 0; i < list.count; ++i) {
            if (list.entries[i].move == m) {
                EXPECT_EQ(list.entries[i].score, e.score) << e.coords;
            }
        }
    }
}

TEST_F(MoveGen, CrowdedListIsCutAtItsCapacity)
{
    // A frame of queens has 280 pseudo-legal moves; the list keeps the
    // first 256 in generation order and writes nothing beyond itself.
    const struct {
        const char* text;
        char side;
    } cases[] = {
        {"QQQQQQQQ/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQk", 'w'},
        {"qqqqqqqq/q6q/q6q/q6q/q6q/q6q/q6q/kqqqqqqK", 'b'},
    };
    for (const auto& c : cases) {
        position p{};
        setup_board(p, c.text, c.side, 1);

        // Each piece's own moves, generated apart, in the order of the dispatch.
        std::vector<move> all;
        for (int sq = 0; sq < 64; ++sq) {
            if (p.board[sq].side != p.side_to_move)
                continue;
            move_list one;
            one.count = 0;
            if (p.board[sq].type == QUEEN) {
                gen_bishop_moves(p, one, sq);
                gen_rook_moves(p, one, sq);
            } else if (p.board[sq].type == KING) {
                gen_king_moves(p, one, sq);
            }
            for (int i = 0; i < one.count; ++i)
                all.push_back(one.entries[i].move);
        }
        ASSERT_GT(all.size(), 256u) << c.text;

        struct {
            move_list list;
            std::uint32_t guard[64];
        } fixture;
        std::memset(fixture.guard, 0x5A, sizeof fixture.guard);
        gen_moves(p, fixture.list);
        ASSERT_EQ(fixture.list.count, MAX_MOVES) << c.text;
        for (int i = 0; i < MAX_MOVES; ++i)
            ASSERT_EQ(fixture.list.entries[i].move, all[i]) << c.text << " entry " << i;
        for (std::uint32_t g : fixture.guard)
            ASSERT_EQ(g, 0x5A5A5A5Au);

        gen_captures(p, fixture.list);
        EXPECT_LE(fixture.list.count, MAX_MOVES);
        for (std::uint32_t g : fixture.guard)
            ASSERT_EQ(g, 0x5A5A5A5Au);
    }
}
