// SPDX-License-Identifier: GPL-3.0-or-later
// The selective search: each technique's rule on its own, that the built-in
// values leave the full-width search as it was, and that with every
// technique on the search still finds and plays out its mates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"
#include "test_util.h"

namespace {

// Puts every parameter back at its built-in value when a test ends.
class Selective : public testing::Test {
  protected:
    void SetUp() override
    {
        init_engine_for_tests();
        reset_parameters();
        start_search_thread(*searcher, nullptr);
    }
    // The parameters are globals, so values set by all_on would otherwise carry over into whatever
    // test runs next in this process.
    void TearDown() override { reset_parameters(); }

    // Every technique on, at values a match has played with. (fen_position
    // puts the parameters back at their built-in values: call it after.)
    static void all_on()
    {
        KILLER_MOVES = 1;
        LMR_DEPTH = 2;
        LMR_MOVES = 3;
        LMR_REDUCTION = 1;
        STATIC_NULL_DEPTH = 2;
        STATIC_NULL_MARGIN = 120;
        FUTILITY_MARGIN = 200;
    }
};

// White, to move and not in check, has quiet moves (d2d3, b1c3) and a capture (f3e5) here, so one
// position serves several tests.
const char* const OPEN_GAME = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";

}  // namespace

// Each rule gets arguments that would pass with the values of all_on, such as a score 5000 points
// clear or 30 moves already searched, so only the built-in parameters can be what holds it back.
TEST_F(Selective, TheBuiltInValuesTurnEveryTechniqueOff)
{
    EXPECT_FALSE(selective_search_on());
    const position p = fen_position(OPEN_GAME);
    const move quiet = find_move(p, "b1c3");
    searcher->killers[3][0] = quiet;
    EXPECT_EQ(late_move_reduction(*searcher, 3, 10, 30, find_move(p, "d2d3"), p, p), 0);
    EXPECT_FALSE(static_null_cut(p, 1, 0, 1, 5000));
    EXPECT_FALSE(futile_move(0, 5000, 0, quiet, p, p));
    record_killer(*searcher, 4, quiet);
    EXPECT_EQ(searcher->killers[4][0], NULL_MOVE);
}

TEST_F(Selective, KillersAreTriedRightAfterTheCapturesAndOnlyQuietMovesAreKept)
{
    const position p = fen_position("r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq - 0 3");
    const move capture = find_move(p, "e5d4");
    const move first = find_move(p, "g8f6"), second = find_move(p, "f8c5");
    all_on();
    record_killer(*searcher, 2, capture);  // a capture is ordered by its own score
    EXPECT_EQ(searcher->killers[2][0], NULL_MOVE);
    // Recording a killer moves the previous one to the second place, so second goes in before
    // first. If a repeat were not recognised, the last call would leave first in both places and
    // lose second.
    record_killer(*searcher, 2, second);
    record_killer(*searcher, 2, first);
    record_killer(*searcher, 2, first);  // the same move twice fills one place
    EXPECT_EQ(searcher->killers[2][0], first);
    EXPECT_EQ(searcher->killers[2][1], second);

    move_list list;
    gen_moves(p, list, searcher->order);
    // The killers must be scored between generation and sorting, because sort_moves orders by the
    // scores it finds in the list. Its second argument points at the last entry, not past it.
    order_killers(*searcher, 2, list);
    sort_moves(list.entries.data(), list.entries.data() + list.count - 1);
    // The captures first, then the two killers, the latest first.
    int at = 0;
    while (move_has(list.entries[at].move, CAPTURE))
        ++at;
    ASSERT_GT(at, 0);
    EXPECT_EQ(list.entries[at].move, first);
    EXPECT_EQ(list.entries[at + 1].move, second);
}

TEST_F(Selective, LateQuietMovesAreReducedAndTheOthersAreNot)
{
    const position p = fen_position(OPEN_GAME);
    const move quiet = find_move(p, "d2d3");
    position after = p;
    ASSERT_TRUE(make_move(after, quiet));
    const position check_giver = fen_position("4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1");
    const move check = find_move(check_giver, "d2d7");
    position checked = check_giver;
    ASSERT_TRUE(make_move(checked, check));
    const position in_check = fen_position("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    const move capture = find_move(p, "f3e5");
    const move killer = find_move(p, "b1c3");
    searcher->killers[3][0] = killer;
    all_on();
    // Raised from 1 so that the cap shows: at depth 2 a reduction of 2 is cut to 1, leaving one
    // ply. With LMR_MOVES at 3, a move is reduced once 4 have been searched, not 3.
    LMR_REDUCTION = 2;
    struct {
        const char* what;
        int depth, searched;
        move m;
        const position &node, &child;
        int reduction;
    } const cases[] = {
        {"a late quiet move", 6, 10, quiet, p, after, 2},
        {"as late as allowed, not later", 6, 3, quiet, p, after, 0},
        {"the first move after those searched in full", 6, 4, quiet, p, after, 2},
        {"too shallow", 1, 10, quiet, p, after, 0},
        {"never below the last ply", 2, 10, quiet, p, after, 1},
        {"a killer", 6, 10, killer, p, after, 0},
        {"a checking move", 6, 10, check, check_giver, checked, 0},
        {"out of check", 6, 10, quiet, in_check, after, 0},
        {"a capture", 6, 10, capture, p, after, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(late_move_reduction(*searcher, 3, c.depth, c.searched, c.m, c.node, c.child), c.reduction)
            << c.what;
}

TEST_F(Selective, StaticCutsAndFutilityNeedAZeroWindowAClearMarginAndNoCheck)
{
    const position p = fen_position(OPEN_GAME);
    const position in_check = fen_position("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    const move quiet = find_move(p, "d2d3");
    all_on();
    // Depth 1: the margin is twice 120.
    EXPECT_TRUE(static_null_cut(p, 1, 99, 100, 340));
    // 340 - 240 = 100 reaches beta and cuts, while 339 - 240 = 99 falls one point short.
    EXPECT_FALSE(static_null_cut(p, 1, 99, 100, 339));
    EXPECT_FALSE(static_null_cut(p, 1, 0, 100, 5000)) << "an open window";
    EXPECT_FALSE(static_null_cut(p, 3, 99, 100, 5000)) << "too deep";
    EXPECT_FALSE(static_null_cut(in_check, 1, 99, 100, 5000)) << "in check";
    EXPECT_FALSE(static_null_cut(p, 1, MATE - 11, MATE - 10, MATE)) << "a mate bound";

    position after = p;
    ASSERT_TRUE(make_move(after, quiet));
    // At depth 0 a move is futile when the static score plus 200 does not exceed alpha: 100 + 200
    // = 300 is dropped, 101 + 200 = 301 is searched.
    EXPECT_TRUE(futile_move(0, 300, 100, quiet, p, after));
    EXPECT_FALSE(futile_move(0, 300, 101, quiet, p, after));
    EXPECT_FALSE(futile_move(1, 300, 0, quiet, p, after)) << "not at the last ply";
    EXPECT_FALSE(futile_move(0, 300, 0, quiet, in_check, after)) << "the side to move is in check";
}

TEST_F(Selective, WithEveryTechniqueOnTheMatesAreFoundAndPlayedOut)
{
    const struct {
        const char* fen;
        int plies;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"2n2B1k/1p6/2p3Qp/p2p4/3P1p1P/P1P5/2P2PPK/6q1 w - - 3 37", 3},
        {"6kr/1q2r1p1/1p2N1Q1/5p2/1P1p4/6R1/7P/2R3K1 w - - 0 1", 5},
        {"r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", 7},
    };
    fresh_driver();
    for (const auto& c : cases) {
        // The mating side plays the search's moves, the other side its
        // defence, until the mate: never later than announced.
        position p = fen_position(c.fen);
        // Needed in each round, because fen_position has just reset the parameters.
        all_on();
        const int side = p.side_to_move;
        think(p, 1000, 1);
        ASSERT_TRUE(is_mate_score(search_score) && search_score > 0) << c.fen;
        // A mate in n plies scores MATE - n, so MATE - 3 announces 3 plies. Up to two plies more
        // than the table's count are accepted, which is one full move. The value is kept here
        // because later calls of think may set search_score again.
        const int announced = MATE - search_score;
        EXPECT_LE(announced, c.plies + 2) << c.fen;
        int played = 0;
        // The announced count also bounds the loop: if the defence outlasts it, play stops and the
        // mate_status check below fails.
        while (mate_status(p) == 0 && played < announced) {
            const move m = think(p, 1000, 1);
            ASSERT_TRUE(make_move(p, m)) << c.fen;
            ++played;
        }
        EXPECT_EQ(mate_status(p), 1) << c.fen;
        // The mated side is the one to move, so this shows that the side that started gave the
        // mate.
        EXPECT_NE(p.side_to_move, side) << c.fen;
        EXPECT_LE(played, announced) << c.fen;
    }
}
