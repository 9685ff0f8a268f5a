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
#include "notation/notation.h"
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

    // Every technique on at the values the shipped file plays with.
    static void shipped_values()
    {
        all_on();
        LMR_SCALE = 45;
        STATIC_NULL_DEPTH = 6;
        STATIC_NULL_MARGIN = 85;
        FUTILITY_MARGIN = 120;
        FUTILITY_DEPTH = 2;
        LMP_DEPTH = 3;
        LMP_MOVES = 3;
        NULL_MOVE_DIVISOR = 4;
        SEE_QUIESCE = 1;
        SEE_ORDER = 1;
        HISTORY_GRAVITY = 1;
        COUNTER_MOVES = 1;
        SEE_PRUNE_DEPTH = 2;
        OWN_HASH_MOVE = 1;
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
    EXPECT_FALSE(static_null_cut(p, 1, 99, 100, 339));
    EXPECT_FALSE(static_null_cut(p, 1, 0, 100, 5000)) << "an open window";
    EXPECT_FALSE(static_null_cut(p, 3, 99, 100, 5000)) << "too deep";
    EXPECT_FALSE(static_null_cut(in_check, 1, 99, 100, 5000)) << "in check";
    EXPECT_FALSE(static_null_cut(p, 1, MATE - 11, MATE - 10, MATE)) << "a mate bound";

    // The guard counts the opponent's pieces on the king's squares: White's
    // rook on h7 and knight on e6 reach squares next to Black's king.
    const position attacked = fen_position("6k1/7R/4N3/8/8/8/6r1/K7 b - - 0 1");
    all_on();
    EXPECT_TRUE(static_null_cut(attacked, 1, 99, 100, 5000)) << "no guard";
    for (const int guard : {1, 2, 3}) {
        STATIC_NULL_ATTACKERS = guard;
        EXPECT_EQ(static_null_cut(attacked, 1, 99, 100, 5000), guard > 2) << guard;
        EXPECT_TRUE(static_null_cut(p, 1, 99, 100, 5000)) << "no attacker, guard " << guard;
    }

    position after = p;
    ASSERT_TRUE(make_move(after, quiet));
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
    for (const bool everything : {false, true}) {
        fresh_driver();
        for (const auto& c : cases) {
            // The mating side plays the search's moves, the other side its
            // defence, until the mate: never later than announced.
            position p = fen_position(c.fen);
            if (everything)
                shipped_values();
            else
                all_on();
            const int side = p.side_to_move;
            think(p, 1000, 1);
            ASSERT_TRUE(is_mate_score(search_score) && search_score > 0) << c.fen;
            const int announced = MATE - search_score;
            EXPECT_LE(announced, c.plies + 2) << c.fen;
            int played = 0;
            while (mate_status(p) == 0 && played < announced) {
                const move m = think(p, 1000, 1);
                ASSERT_TRUE(make_move(p, m)) << c.fen;
                ++played;
            }
            EXPECT_EQ(mate_status(p), 1) << c.fen;
            EXPECT_NE(p.side_to_move, side) << c.fen;
            EXPECT_LE(played, announced) << c.fen;
        }
    }
}

// Attacks on the king whose point lies a quiet move away: Qxh7+ Kxh7 Rh5+
// mates with the knight, Re2 leads to mate, and Qxf4 wins back more than
// it gives. In these lines the defender's static score stands far above
// beta while the attacker's pieces crowd its king, and a static null-move
// cut there would hide the attack for several iterations; with the guard
// the move is found at a modest depth.
TEST_F(Selective, TheKingGuardKeepsTheStaticNullMoveFromHidingAnAttack)
{
    const struct {
        const char* fen;
        const char* first;
        bool mates;
    } cases[] = {
        {"2rq1rk1/pp3ppp/2n2b2/4NR2/3P4/PB5Q/1P4PP/3R2K1 w - - 0 1", "h3h7", true},
        {"1rb1r1k1/p1p2ppp/5n2/2pP4/5P2/2QB4/qNP3PP/2KRB2R b - - 0 1", "e8e2", true},
        {"4r1k1/p1qr1p2/2pb1Bp1/1p5p/3P1n1R/1B3P2/PP3PK1/2Q4R w - - 0 1", "c1f4", false},
    };
    for (const int guard : {0, 2}) {
        for (const auto& c : cases) {
            fresh_driver();
            const position p = fen_position(c.fen);
            shipped_values();
            STATIC_NULL_ATTACKERS = guard;
            depth_limit = 11;
            const move m = think(p, 1000, 1);
            const bool found = coordinate_text(m) == c.first && (!c.mates || is_mate_score(search_score));
            EXPECT_EQ(found, guard > 0) << c.fen << " with the guard at " << guard << ": "
                                        << coordinate_text(m) << ", " << search_score;
        }
    }
}

TEST_F(Selective, LaterMovesAndDeeperNodesAreReducedMoreButNeverBelowTheLastPly)
{
    const position p = fen_position(OPEN_GAME);
    const move quiet = find_move(p, "d2d3");
    position after = p;
    ASSERT_TRUE(make_move(after, quiet));
    all_on();
    LMR_SCALE = 50;
    const struct {
        int depth, searched;
        bool principal;
        int reduction;
    } cases[] = {
        {3, 4, false, 1},    // ln 4 ln 4 / 2 = 0.96: the flat ply
        {6, 10, false, 2},   // ln 7 ln 10 / 2 = 2.24
        {12, 40, false, 5},  // ln 13 ln 40 / 2 = 4.74
        {12, 40, true, 4},   // a ply less on the principal line
        {3, 60, false, 2},   // ln 4 ln 60 / 2 = 2.84, but only down to the last ply
        {6, 2, false, 0},    // not late
    };
    for (const auto& c : cases)
        EXPECT_EQ(late_move_reduction(*searcher, 3, c.depth, c.searched, quiet, p, after, c.principal),
                  c.reduction)
            << "depth " << c.depth << ", move " << c.searched;
}

TEST_F(Selective, CapturesLosingMoreThanAPawnAPlyAreLeftOutNearTheLeaves)
{
    // The queen can take a pawn guarded by a pawn (losing 900) or a free
    // knight, the knight another guarded pawn (losing 230).
    const position p = fen_position("7k/2p5/2pp4/1p6/6n1/N7/8/3Q2K1 w - - 0 1");
    // Taking a guarded pawn with check; taking a guarded pawn out of check.
    const position checking = fen_position("4k3/3p4/4p3/8/8/8/8/4QK2 w - - 0 1");
    const position in_check = fen_position("4k3/8/8/8/1b6/8/3p4/3QK3 w - - 0 1");
    all_on();
    SEE_PRUNE_DEPTH = 2;
    const struct {
        const char* what;
        const position& node;
        const char* move;
        int depth, alpha, beta;
        bool pruned;
    } cases[] = {
        {"the queen for a pawn", p, "d1d6", 2, 0, 1, true},
        {"the knight for a pawn, near the leaves", p, "a3b5", 1, 0, 1, true},
        {"the knight for a pawn, a ply deeper", p, "a3b5", 2, 0, 1, false},
        {"too deep", p, "d1d6", 3, 0, 1, false},
        {"an open window", p, "d1d6", 1, 0, 100, false},
        {"a winning capture", p, "d1g4", 1, 0, 1, false},
        {"a quiet move", p, "a3c4", 1, 0, 1, false},
        {"a mate bound", p, "d1d6", 1, -MATE + 20, -MATE + 21, false},
        {"a capture that checks", checking, "e1e6", 1, 0, 1, false},
        {"out of check", in_check, "d1d2", 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        const move m = find_move(c.node, c.move);
        position child = c.node;
        ASSERT_TRUE(make_move(child, m)) << c.what;
        EXPECT_EQ(losing_capture_pruned(c.depth, c.alpha, c.beta, m, c.node, child), c.pruned) << c.what;
    }
    SEE_PRUNE_DEPTH = 0;
    const move m = find_move(p, "d1d6");
    position child = p;
    ASSERT_TRUE(make_move(child, m));
    EXPECT_FALSE(losing_capture_pruned(1, 0, 1, m, p, child)) << "off";
}

TEST_F(Selective, LateQuietMovesNearTheLeavesAreLeftOutOnlyAtZeroWindowNodes)
{
    const position p = fen_position(OPEN_GAME);
    const move quiet = find_move(p, "d2d3");
    const move killer = find_move(p, "b1c3");
    const move capture = find_move(p, "f3e5");
    position after = p;
    ASSERT_TRUE(make_move(after, quiet));
    all_on();
    LMP_DEPTH = 2;
    LMP_MOVES = 3;
    searcher->killers[5][0] = killer;
    // At depth 1 the first 3 + 4 moves are searched.
    EXPECT_FALSE(late_move_pruned(*searcher, 5, 1, 0, 1, 7, quiet, p, after));
    EXPECT_TRUE(late_move_pruned(*searcher, 5, 1, 0, 1, 8, quiet, p, after));
    EXPECT_TRUE(late_move_pruned(*searcher, 5, 2, 0, 1, 13, quiet, p, after));
    EXPECT_FALSE(late_move_pruned(*searcher, 5, 3, 0, 1, 50, quiet, p, after)) << "too deep";
    EXPECT_FALSE(late_move_pruned(*searcher, 5, 1, 0, 100, 50, quiet, p, after)) << "an open window";
    EXPECT_FALSE(late_move_pruned(*searcher, 5, 1, 0, 1, 50, killer, p, after)) << "a killer";
    EXPECT_FALSE(late_move_pruned(*searcher, 5, 1, 0, 1, 50, capture, p, after)) << "a capture";
    EXPECT_FALSE(late_move_pruned(*searcher, 5, 1, -MATE + 20, -MATE + 21, 50, quiet, p, after)) << "mated";

    // Futility reaches as deep as its key says, its margin growing by the ply.
    FUTILITY_MARGIN = 100;
    FUTILITY_DEPTH = 2;
    EXPECT_TRUE(futile_move(2, 300, 0, quiet, p, after));
    EXPECT_FALSE(futile_move(2, 300, 1, quiet, p, after));
    EXPECT_FALSE(futile_move(3, 300, -1000, quiet, p, after));
}

TEST_F(Selective, TheNullMoveTakesMoreOffDeeperNodesAndOnlyAtAScoreAboveBeta)
{
    EXPECT_EQ(null_move_reduction(12), NULL_MOVE_REDUCTION);
    EXPECT_TRUE(null_move_worth_trying(-500, 0));
    NULL_MOVE_DIVISOR = 4;
    EXPECT_EQ(null_move_reduction(3), NULL_MOVE_REDUCTION);
    EXPECT_EQ(null_move_reduction(12), NULL_MOVE_REDUCTION + 3);
    EXPECT_TRUE(null_move_worth_trying(0, 0));
    EXPECT_FALSE(null_move_worth_trying(-1, 0));
}

TEST_F(Selective, CapturesThatLoseMaterialComeAfterTheKillersAndQuiescenceSkipsThem)
{
    // The queen can take a pawn guarded by a pawn, or a free knight.
    const position p = fen_position("4k3/8/2p5/1p6/8/3n4/8/1Q2K3 w - - 0 1");
    const move losing = find_move(p, "b1b5");
    const move winning = find_move(p, "b1d3");
    const move quiet = find_move(p, "e1f2");
    EXPECT_TRUE(losing_capture(p, losing));
    EXPECT_FALSE(losing_capture(p, winning));
    all_on();
    SEE_ORDER = 1;
    searcher->killers[0][0] = quiet;
    move_list list;
    gen_moves(p, list, searcher->order);
    order_killers(*searcher, 0, list);
    order_losing_captures(p, list, NULL_MOVE);
    sort_moves(list.entries.data(), list.entries.data() + list.count - 1);
    EXPECT_EQ(list.entries[0].move, winning);
    EXPECT_EQ(list.entries[1].move, quiet);
    EXPECT_EQ(list.entries[2].move, losing);

    // A bishop taking a knight worth less, guarded by a pawn, loses a
    // little: too little for the quiescence search's own margin to leave it
    // out, so only the exchange test does.
    position trade = fen_position("4k3/5p2/4n3/8/2B5/8/8/4K3 w - - 0 1");
    piece_value[KNIGHT] = 300;
    compute_key(trade);  // the material by the new value
    EXPECT_TRUE(losing_capture(trade, find_move(trade, "c4e6")));
    prepare_evaluation(trade);
    searcher->ply_position[0] = trade;
    searcher->node_count = 0;
    quiesce(0, -MATE, MATE);
    const std::uint64_t without = searcher->node_count;
    searcher->node_count = 0;
    SEE_QUIESCE = 1;
    quiesce(0, -MATE, MATE);
    const std::uint64_t with = searcher->node_count;
    EXPECT_LT(with, without);
}
