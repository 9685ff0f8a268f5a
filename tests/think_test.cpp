// SPDX-License-Identifier: GPL-3.0-or-later
// The search driver: mates and simple tactics, the stop rules under a
// clock the test controls, the aspiration window, pondering, the book
// switch, the moves returned in the corner cases, and the bench signature.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"
#include "test_util.h"

namespace {

// Whether m is a legal move of p.
bool legal_in(const position& p, move m)
{
    if (m == NULL_MOVE)
        return false;
    move_list list;
    gen_moves(p, list);
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (list.entries[i].move == m && make_move(next, m))
            return true;
    }
    return false;
}

// ---- mates and tactics ---------------------------------------------------

TEST(Think, FindsForcedMates)
{
    struct {
        const char* fen;
        const char* best;
        int plies;  // until the mated side is mated
    } const cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "d5f6", 3},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "g2g1", 3},
        {"r1b3kr/ppp1Bp1p/1b6/n2P4/2p3q1/2Q2N2/P4PPP/RN2R1K1 w - - 1 1", "c3h8", 5},
    };
    for (const auto& c : cases) {
        fresh_driver();
        const position p = fen_position(c.fen);
        const move m = think(p, 1000, 1);
        EXPECT_EQ(coord_text(m), c.best) << c.fen;
        EXPECT_EQ(search_score, MATE - c.plies) << c.fen;
    }
}

TEST(Think, WinsMaterialInSimpleTactics)
{
    struct {
        const char* fen;
        const char* best;
    } const cases[] = {
        {"r3k3/8/8/1N6/8/8/8/4K3 w - - 0 1", "b5c7"},     // knight forks king and rook
        {"4k3/8/2n1n3/8/3P4/8/8/4K3 w - - 0 1", "d4d5"},  // pawn forks two knights
        {"8/8/8/q3k3/8/8/8/6KR w - - 0 1", "h1h5"},       // rook skewers king and queen
    };
    for (const auto& c : cases) {
        fresh_driver();
        depth_limit = 5;
        const position p = fen_position(c.fen);
        EXPECT_EQ(coord_text(think(p, 1000, 1)), c.best) << c.fen;
    }
}

// ---- stop rules -------------------------------------------------------------

TEST(Think, IterationStopRules)
{
    struct {
        int iteration, score, previous;
        std::int64_t elapsed, limit;
        int stop;
        const char* why;
    } const cases[] = {
        {3, MATE - 1, 0, 0, 100, 1, "mate score after iteration 3"},
        {2, MATE - 1, 0, 0, 100, 0, "mate score at iteration 2"},
        {3, -(MATE - 4), 0, 0, 100, 1, "being mated after iteration 3"},
        {3, MATE_BOUND - 1, 0, 0, 100, 0, "4,999,999 is not a mate score"},
        {3, MATE_BOUND, 0, 0, 100, 1, "5,000,000 is"},
        {3, -(MATE_BOUND - 1), 0, 0, 100, 0, "nor is -4,999,999"},
        {3, -MATE_BOUND, 0, 0, 100, 1, "-5,000,000 is"},
        {2, 151, 100, 50, 100, 1, "a swing of 51 with half the budget spent"},
        {2, 150, 100, 50, 100, 0, "a swing of 50"},
        {2, 49, 100, 50, 100, 1, "a swing of -51"},
        {2, 50, 100, 50, 100, 0, "a swing of -50"},
        {2, 151, 100, 49, 100, 0, "less than half the budget spent"},
        {2, 151, 100, 50, 101, 0, "an odd budget: 100 of 101 is less than half"},
        {2, 151, 100, 51, 101, 1, "an odd budget: 102 of 101 is more than half"},
        {1, 500, 0, 100, 100, 0, "never after iteration 1"},
        {2, 100, 100, 0, 0, 1, "a budget of 0"},
        {2, 100, 100, 0, -5, 1, "a negative budget"},
        {5, 100, 100, 1000, 100, 0, "a steady score: the clock check ends the search"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iteration_stop(c.iteration, c.score, c.previous, c.elapsed, c.limit), c.stop) << c.why;
}

TEST(Think, MateScoreEndsTheSearchAfterIteration3)
{
    fresh_driver();
    const position p = fen_position("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    think(p, 1000, 1);
    EXPECT_EQ(search_depth, 3);
}

TEST(Think, BudgetZeroEndsAfterTheSecondIteration)
{
    fresh_driver();
    const position p = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const move m = think(p, 0, 1);
    EXPECT_TRUE(legal_in(p, m));
    EXPECT_EQ(search_depth, 2);
}

TEST(Think, DepthLimitEndsTheSearch)
{
    fresh_driver();
    depth_limit = 4;
    const position p = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_TRUE(legal_in(p, think(p, 1000, 1)));
    EXPECT_EQ(search_depth, 4);
}

// A clock that moves on a second at every reading.
std::int64_t ticking = 0;
std::int64_t ticking_clock() { return ticking++; }

// A soft limit ends the search after the iteration that reaches it, and
// only then: under a frozen clock, a limit of 0 is reached at once and a
// limit of 1 never; it is no limit once the search is over.
TEST(Think, SoftTimeLimitStartsNoFurtherIteration)
{
    const position p = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    struct {
        std::int64_t soft;
        int depth;
    } const cases[] = {{0, 1}, {1, 4}, {INT64_MAX, 4}};
    for (const auto& c : cases) {
        fresh_driver();
        depth_limit = 4;
        soft_time_limit = c.soft;
        EXPECT_TRUE(legal_in(p, think(p, 1000, 1)));
        EXPECT_EQ(search_depth, c.depth) << c.soft;
    }
    // Under a running clock it ends the search well before the budget.
    fresh_driver();
    ticking = 0;
    clock_ticks = ticking_clock;
    soft_time_limit = 3;
    EXPECT_TRUE(legal_in(p, think(p, 1000000, 1)));
    EXPECT_LE(search_depth, 3);
    EXPECT_EQ(iteration_stop(5, 0, 0, 3, 1000000), 1);
    EXPECT_EQ(iteration_stop(5, 0, 0, 2, 1000000), 0);
    soft_time_limit = INT64_MAX;
}

// The soft limit sized by how the iterations went: shrunk once the best
// move has stood, stretched after a change or a lost score, never past the
// hard limit, and left alone with the keys at 0 or no limit to size.
TEST(Think, StabilitySizesTheSoftLimit)
{
    init_engine_for_tests();
    struct {
        int stable_key, changed_key;
        std::int64_t soft, hard;
        int stable, drop;
        std::int64_t sized;
        const char* why;
    } const cases[] = {
        {0, 0, 300, 900, 5, 0, 300, "both keys off"},
        {0, 0, 300, 900, 0, 100, 300, "both keys off, a change and a drop"},
        {50, 150, 300, 900, 3, 0, 150, "stood three iterations: shrunk"},
        {50, 150, 300, 900, 9, 29, 150, "stood long, a drop below the threshold"},
        {50, 150, 300, 900, 2, 0, 300, "stood two iterations: as it is"},
        {50, 150, 300, 900, 1, 0, 300, "the first iteration: as it is"},
        {50, 150, 300, 900, 0, 0, 450, "the best move changed: stretched"},
        {50, 150, 300, 900, 5, 30, 450, "stood, but lost 30: stretched"},
        {50, 0, 300, 900, 5, 30, 300, "lost 30, the change key off"},
        {0, 150, 300, 900, 5, 0, 300, "stood, the stable key off"},
        {50, 400, 300, 900, 0, 0, 900, "never past the hard limit"},
        {50, 150, INT64_MAX, INT64_MAX, 0, 0, INT64_MAX, "no limit stays none"},
        {50, 150, 1000, 500, 0, 0, 1000, "a soft limit past the hard one"},
        {50, 150, 0, 900, 3, 0, 0, "a limit of 0"},
        {10, 150, std::int64_t{1} << 49, std::int64_t{1} << 50, 3, 0, (std::int64_t{1} << 49) / 10,
         "large limits do not overflow"},
    };
    for (const auto& c : cases) {
        TIME_STABLE = c.stable_key;
        TIME_CHANGED = c.changed_key;
        EXPECT_EQ(scaled_soft_limit(c.soft, c.hard, c.stable, c.drop), c.sized) << c.why;
    }
    reset_parameters();
}

// The driver takes the sized limit: under a frozen clock a soft limit of 1
// is never reached, but shrunk it is, once the best move has stood.
TEST(Think, ASteadyBestMoveEndsTheSearchSooner)
{
    const position p = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    fresh_driver();
    depth_limit = 8;
    soft_time_limit = 1;
    EXPECT_TRUE(legal_in(p, think(p, 1000, 1)));
    EXPECT_EQ(search_depth, 8);

    fresh_driver();
    depth_limit = 8;
    soft_time_limit = 1;
    TIME_STABLE = 50;
    const move sooner = think(p, 1000, 1);
    EXPECT_TRUE(legal_in(p, sooner));
    EXPECT_GE(search_depth, STABLE_ITERATIONS);
    EXPECT_LT(search_depth, 8);
    reset_parameters();
    soft_time_limit = INT64_MAX;
}

TEST(Think, SpentBudgetStopsAtAClockCheck)
{
    fresh_driver();
    ticking = 0;
    clock_ticks = ticking_clock;
    poll_period = 100;
    const position p = fen_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const move m = think(p, 30, 1);
    EXPECT_TRUE(legal_in(p, m));
    EXPECT_LT(search_depth, 10);
    EXPECT_LT(ticking, 100);
}

TEST(Think, DeepestIterationStaysWithinTheArrays)
{
    // Two bare kings: every score is 0, so nothing stops the search before
    // iteration 46, whose nodes reach ply 45. A game this long also has its
    // search plies run past the end of the key history.
    fresh_driver();
    const position p = fen_position("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
    game.pending_move = 0x5A5A5A5A;
    const move m = think(p, 1000, MAX_GAME_PLY + SEARCH_PLY_ROOM - 3);
    EXPECT_TRUE(legal_in(p, m));
    EXPECT_EQ(search_depth, MAX_ITERATIONS);
    EXPECT_EQ(game.pending_move, 0x5A5A5A5Au);
}

// ---- moves returned in the corner cases ----------------------------------------

TEST(Think, TimeOutBeforeAnyRootMoveStillGivesALegalMove)
{
    // Qxe2+ is ordered first and extended; with a budget of 0 and a clock
    // check at every node, the first iteration stops under it before any
    // root move raised alpha. pv[0][0] holds a move of another position.
    fresh_driver();
    poll_period = 0;
    const position p = fen_position("4k3/8/8/8/8/8/4p3/4Q1K1 w - - 0 1");
    const move stale = make_move_value(A2, A4, DOUBLE_PUSH);
    searcher->pv[0][0] = stale;
    searcher->pv[0][1] = make_move_value(A7, A5, DOUBLE_PUSH);
    const move m = think(p, 0, 1);
    EXPECT_NE(m, stale);
    EXPECT_TRUE(legal_in(p, m)) << coord_text(m);
}

TEST(Think, ExpectedReplyBelongsToThisSearch)
{
    // At iteration 1 the root's moves end in the quiescence search, which
    // leaves no line of its own below the root.
    const position p = fen_position("4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1");
    for (int depth : {1, 2, 3}) {
        fresh_driver();
        depth_limit = depth;
        for (int ply = 1; ply < SEARCH_PLIES; ++ply)
            searcher->pv[ply][0] = make_move_value(H7, H5, DOUBLE_PUSH);  // no such pawn
        const move m = think(p, 1000, 1);
        ASSERT_TRUE(legal_in(p, m));
        position after = p;
        make_move(after, m);
        EXPECT_TRUE(searcher->pv[0][1] == NULL_MOVE || legal_in(after, searcher->pv[0][1]))
            << "depth " << depth << ": " << coord_text(searcher->pv[0][1]);
    }
}

TEST(Think, NoLegalMoveGivesTheNullMove)
{
    const char* fens[] = {
        "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1",  // checkmated
        "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1",        // stalemated
    };
    for (const char* fen : fens) {
        fresh_driver();
        const position p = fen_position(fen);
        ASSERT_NE(mate_status(p), 0) << fen;
        searcher->pv[0][0] = make_move_value(E2, E4, DOUBLE_PUSH);
        for (int budget : {0, 5}) {
            EXPECT_EQ(think(p, budget, 1), NULL_MOVE) << fen << " budget " << budget;
        }
    }
}

// ---- aspiration window --------------------------------------------------------

struct window_seen {
    int depth, alpha, beta, fail;
};
std::vector<window_seen> windows;

void record_window(int, std::int64_t, std::uint64_t, int depth)
{
    windows.push_back({depth, searcher->root_alpha, searcher->root_beta, searcher->root_fail});
}

TEST(Think, FirstWindowIsCentredOnTheStaticEvaluation)
{
    fresh_driver();
    game.post = 1;
    hooks.show_thinking = record_window;
    windows.clear();
    depth_limit = 1;
    const position p = fen_position("r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    think(p, 1000, 1);
    ASSERT_FALSE(windows.empty());
    const int e = evaluate(p);
    EXPECT_EQ(windows[0].alpha, e - 25);
    EXPECT_EQ(windows[0].beta, e + 25);
}

TEST(Think, FailHighOpensTheWindowUpwards)
{
    fresh_driver();
    game.post = 1;
    hooks.show_thinking = record_window;
    windows.clear();
    const position p = fen_position("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10");
    think(p, 1000, 1);
    int fail_highs = 0;
    for (std::size_t i = 0; i + 1 < windows.size(); ++i) {
        const window_seen& w = windows[i];
        if (w.fail != 1)
            continue;
        // The next root search of the same iteration.
        std::size_t j = i + 1;
        while (j < windows.size() && windows[j].depth == w.depth && windows[j].alpha == w.alpha &&
               windows[j].beta == w.beta)
            ++j;
        if (j == windows.size() || windows[j].depth != w.depth)
            continue;
        ++fail_highs;
        EXPECT_EQ(windows[j].beta, MATE);
        EXPECT_TRUE(windows[j].alpha == w.beta - 1 || windows[j].alpha == -MATE)
            << "after a fail high at " << w.beta << " the window starts at " << windows[j].alpha;
    }
    EXPECT_GT(fail_highs, 0);
}

// ---- pondering and the book --------------------------------------------------

TEST(Think, PonderSearchPlaysTheExpectedReplyFirst)
{
    fresh_driver();
    const position after_e4 = fen_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    const move e5 = find_move(after_e4, "e7e5");
    game.pondering = 1;
    depth_limit = 3;
    searcher->pv[0][1] = e5;
    const move m = think(after_e4, 10000, 2);
    position after_e5 = after_e4;
    ASSERT_TRUE(make_move(after_e5, e5));
    EXPECT_TRUE(legal_in(after_e5, m));
    EXPECT_EQ(ponder_move, e5);
    EXPECT_EQ(game.pondered, 1);
    EXPECT_GE(game.ponder_time, 1);
}

TEST(Think, PonderSearchWithoutAPlayableReplyReturnsTheNullMove)
{
    const position after_e4 = fen_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    const move replies[] = {
        NULL_MOVE, make_move_value(E2, E4, DOUBLE_PUSH),  // a move of another position
        make_move_value(E8, E7, 0),                       // blocked by its own pawn
    };
    for (move reply : replies) {
        fresh_driver();
        game.pondering = 1;
        game.ponder_time = 7;
        searcher->pv[0][1] = reply;
        EXPECT_EQ(think(after_e4, 10000, 2), NULL_MOVE) << coord_text(reply);
        EXPECT_EQ(game.ponder_time, 0);
    }
}

int stop_now() { return 1; }

TEST(Think, UserInputEndsAPonderSearchAfterItsFirstIteration)
{
    fresh_driver();
    const position after_e4 = fen_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    game.pondering = 1;
    searcher->pv[0][1] = find_move(after_e4, "c7c5");
    hooks.poll_clock = stop_now;
    const move m = think(after_e4, 10000, 2);
    EXPECT_NE(m, NULL_MOVE);
    EXPECT_EQ(search_depth, 1);
}

// A long analysis passes 2^32 nodes: the count shown goes on from there.
// The first clock poll adds 2^32 to the count, as if the search had run
// for an hour.
std::vector<std::uint64_t> shown_nodes;
int jump_the_count()
{
    static bool jumped = false;
    if (!jumped) {
        jumped = true;
        searcher->node_count += std::uint64_t{1} << 32;
    }
    return 0;
}
void record_nodes(int, std::int64_t, std::uint64_t nodes, int) { shown_nodes.push_back(nodes); }

TEST(Think, NodeCountsPastFourBillionAreShownWhole)
{
    fresh_driver();
    hooks = search_hooks{jump_the_count, record_nodes};
    game.post = 1;
    poll_period = 100;
    depth_limit = 6;
    shown_nodes.clear();
    think(fen_position("r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"), 1000, 1);
    ASSERT_FALSE(shown_nodes.empty());
    EXPECT_GT(shown_nodes.back(), std::uint64_t{1} << 32);
    EXPECT_GT(searched_nodes(), std::uint64_t{1} << 32);
    char line[200];
    format_thinking(line, sizeof line, 10, 3600, shown_nodes.back(), 6);
    EXPECT_NE(std::strstr(line, std::to_string(shown_nodes.back()).c_str()), nullptr) << line;
}

TEST(Think, PonderHitReturnsThePonderResultWhenItThoughtLonger)
{
    const position after_e5 = fen_position("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    position root = fen_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    ASSERT_TRUE(make_move(root, find_move(root, "e7e5")));
    ASSERT_EQ(root.key, after_e5.key);
    const move nf3 = find_move(root, "g1f3");
    struct {
        int ponder_time, budget;
        bool at_once;
    } const cases[] = {{5, 3, true}, {5, 5, false}, {2, 5, false}};
    for (const auto& c : cases) {
        fresh_driver();
        depth_limit = 2;
        game.pondered = 1;
        game.ponder_time = c.ponder_time;
        ponder_move = root.last_move;
        searcher->pv[0][0] = nf3;
        const std::uint16_t id = search_id;
        const move m = think(root, c.budget, 3);
        EXPECT_TRUE(legal_in(root, m));
        // A search after a ponder hit counts the ponder search's entries as its own.
        EXPECT_EQ(search_id, c.at_once ? id + 1 : id) << c.ponder_time << " " << c.budget;
        if (c.at_once) {
            EXPECT_EQ(m, nf3);
            EXPECT_EQ(searcher->node_count, 0u);
            EXPECT_EQ(game.ponder_time, c.ponder_time);
        } else {
            EXPECT_GT(searcher->node_count, 0u);
            EXPECT_EQ(game.ponder_time, 0);
        }
    }
}

TEST(Think, HistoryIsKeptOnlyWhilePondering)
{
    const position after_e4 = fen_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    for (int pondering : {0, 1}) {
        fresh_driver();
        depth_limit = 2;
        game.pondering = pondering;
        searcher->pv[0][1] = find_move(after_e4, "e7e5");
        searcher->order.history[H8][A1] = 777;  // a pair no move has
        think(after_e4, 1000, 2);
        EXPECT_EQ(searcher->order.history[H8][A1], pondering ? 777 : 0);
    }
}

TEST(Think, BookSwitchOffOutsideTheOpeningWhenTheBookHasNothing)
{
    struct {
        const char* fen;
        int book_on_after;
    } const cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1},
        {"8/5k2/8/3K4/8/8/4P3/8 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        fresh_driver();
        depth_limit = 2;
        game.book_on = 1;
        const position p = fen_position(c.fen);
        EXPECT_TRUE(legal_in(p, think(p, 1000, 1)));
        EXPECT_EQ(game.book_on, c.book_on_after) << c.fen;
    }
}

// ---- thinking line and clock lines ---------------------------------------------

TEST(Display, ThinkingLine)
{
    init_engine_for_tests();
    std::memset(searcher->pv, 0, sizeof searcher->pv);
    searcher->pv[0][0] = make_move_value(E2, E4, DOUBLE_PUSH);
    searcher->pv[0][1] = make_move_value(E7, E5, DOUBLE_PUSH);
    const std::string tail = "    2     1234   e2e4 e7e5";
    struct {
        int fail, score;
        std::string text;
    } const cases[] = {
        {0, 0, "  3.        " + tail},  // a score of 0 prints as blanks
        {0, 123, "  3.    123 " + tail},
        {0, -45, "  3.    -45 " + tail},
        {0, 499999, "  3.  499999 " + tail},
        {0, MATE_BOUND - 1, "  3.  4999999 " + tail},
        {0, MATE_BOUND, "  3.  MATE+ " + tail},
        {0, -MATE_BOUND, "  3.  MATE- " + tail},
        {0, MATE - 3, "  3.  MATE+ " + tail},
        {0, -(MATE - 2), "  3.  MATE- " + tail},
        {1, 50, "  3.    ++  " + tail},
        {-1, 50, "  3   --  "},  // the fail-low line stops after its mark
    };
    for (const auto& c : cases) {
        searcher->root_fail = c.fail;
        char buf[200];
        format_thinking(buf, sizeof buf, c.score, 2, 1234, 3);
        EXPECT_EQ(std::string(buf), c.text) << c.score;
    }
    searcher->root_fail = 0;

    // At most ten moves of the line, and never past the buffer.
    for (int i = 0; i < 20; ++i)
        searcher->pv[0][i] = make_move_value(A1 + i, A1 + i + 8);
    char buf[300];
    format_thinking(buf, sizeof buf, 10, 0, 1, 1);
    EXPECT_EQ(std::string(buf).size(), std::string("  1.     10     0        1  ").size() + 10 * 5);
    char small[9];
    std::memset(small, 'x', sizeof small);
    format_thinking(small, sizeof small, 10, 0, 1, 1);
    EXPECT_EQ(std::string(small), "  1.    ");
}

TEST(Display, ClockLines)
{
    init_engine_for_tests();
    init_game();
    game.clock[WHITE] = 300.0f;
    game.clock[BLACK] = 250.9f;
    char white[60], black[60];

    game.pos.side_to_move = WHITE;
    game.game_ply = 1;
    ASSERT_EQ(format_clocks(white, black, sizeof white, 7), 1);
    EXPECT_STREQ(white, "White Time:  293 seconds");
    EXPECT_STREQ(black, "Black Time:  250 seconds");

    game.pos.side_to_move = BLACK;
    EXPECT_EQ(format_clocks(white, black, sizeof white, 7), 0);  // Black to move at half-move 1
    game.game_ply = 2;
    ASSERT_EQ(format_clocks(white, black, sizeof white, 7), 1);
    EXPECT_STREQ(white, "White Time:  300 seconds");
    EXPECT_STREQ(black, "Black Time:  243 seconds");

    // A clock below zero truncates toward zero.
    game.pos.side_to_move = WHITE;
    game.clock[WHITE] = -3.5f;
    format_clocks(white, black, sizeof white, 2);
    EXPECT_STREQ(white, "White Time:   -5 seconds");
}

TEST(Display, PonderSearchStopsForAKeyOrAMouseMove)
{
    init_game();
    game.ponder_mouse_x = 100;
    game.ponder_mouse_y = 200;
    struct {
        int pondering, key, x, y, stop;
    } const cases[] = {
        {1, 0, 100, 200, 0}, {1, 0, 101, 199, 0}, {1, 0, 102, 200, 1},
        {1, 0, 100, 198, 1}, {1, 1, 100, 200, 1}, {0, 1, 150, 250, 0},
    };
    for (const auto& c : cases) {
        game.pondering = c.pondering;
        EXPECT_EQ(ponder_interrupted(c.key, c.x, c.y), c.stop)
            << c.pondering << " " << c.key << " " << c.x << " " << c.y;
    }
}

// ---- repetitions ---------------------------------------------------------------

// Plays the moves from the start position as the game's history and returns
// the position reached; game_ply is left at the half-move about to be played.
position play_history(const std::string& moves)
{
    position p = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    std::istringstream in(moves);
    game.game_ply = 1;
    for (std::string text; in >> text;) {
        const move m = find_move(p, text);
        EXPECT_TRUE(make_move(p, m)) << text;
        game.key_history[game.game_ply - 1] = p.key;
        ++game.game_ply;
    }
    return p;
}

// What the thinking display saw: the score and the first move of the line.
struct thought {
    int score, depth;
    std::string first;
};
std::vector<thought> thoughts;
void record_thinking(int score, std::int64_t, std::uint64_t, int depth)
{
    if (searcher->root_fail == 0)
        thoughts.push_back({score, depth, coord_text(searcher->pv[0][0])});
}

TEST(Think, ThirdOccurrenceRightAfterACaptureIsADraw)
{
    // White is a rook up; the position after 15...bxc5 (a capture) has been
    // reached again after 17...Kg8, and Qf6+ Kg8 would bring it a third time.
    const char* const shuffle = "f6g5 g8h8 g5f6 h8g8 f6g5 g8h8";
    const std::string opening =
        "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3 e8g8 c1g5 d7d6 b1c3 c8g4 c3d5 b7b6 "
        "c2c3 c6a5 b2b4 g4f3 d1f3 a5c4 d5f6 g7f6 g5f6 d8f6 f3f6 c4b2 b4c5 b6c5 ";
    // The same shuffle with the first occurrence two half-moves after the capture.
    for (const std::string extra : {"", "g1h1 a8b8 "}) {
        for (int depth : {2, 3}) {
            fresh_driver();
            const position p = play_history(opening + extra + shuffle);
            hooks = search_hooks{quiet_hooks.poll_clock, record_thinking};
            game.post = 1;
            depth_limit = depth;
            thoughts.clear();
            const move m = think(p, 1000, game.game_ply);
            EXPECT_NE(coord_text(m), "g5f6") << extra << "depth " << depth;
            // From iteration 2 the answer Kg8 is searched as a node of its own.
            for (const thought& t : thoughts) {
                if (t.depth >= 2 && t.first == "g5f6") {
                    EXPECT_EQ(t.score, 0) << extra << "depth " << t.depth;
                }
            }
        }
    }
}

TEST(Think, AFoundMateIsCarriedOut)
{
    // A game in which White found a mate and then, each search stopping on
    // a mate score at iteration 3, let the announced distance grow by going
    // back and forth with the rook until the position repeated.
    const std::string game_moves =
        "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6 e5f3 f6e4 f1b5 c8d7 b5d7 b8d7 e1g1 f8e7 f1e1 d6d5 d1e2 e8f8 "
        "d2d3 e4d6 b1c3 d7b6 c1e3 c7c6 e3b6 a7b6 d3d4 b6b5 c3d1 d6e4 f3e5 e7h4 e2h5 d8e7 e5f3 h4f6 "
        "d1c3 a8e8 c3e4 d5e4 f3d2 e7b4 d2b3 f6d4 c2c3 d4c3 b2c3 b4c3 h5c5 c3c5 b3c5 b7b6 c5e4 e8a8 "
        "e1e2 a8d8 a1e1 b5b4 e4d6 g7g6 d6c4 h7h5 c4b6 f8g7 h2h4 g7f6 e1c1 d8d6 e2e4 c6c5 b6a4 h8c8 "
        "a4c5 d6d5 e4c4 f6f5 g2g3 c8a8 c4f4 f5e5 f4b4 a8a2 c1e1 e5f6 c5e4 f6g7 e4c3 a2a5 c3d5 a5d5 "
        "e1e7 g7f8 b4b7 d5f5 g1g2 f8g7 f2f3 f5f6 b7d7 g7g8 e7e8 g8h7 e8e5 h7g8 e5e8 g8g7 e8e7 f6f5 "
        "g3g4 h5g4 f3g4 f5f4 g2g3 f4f1 g3g2 f1f4 g2g3 f4f1 g3h3 f1f4 d7c7 f4f3 h3g2 f3f4 g2g3 f4f1 "
        "c7d7 f1g1 g3f4 g1f1 f4g5 g7f8 e7e2 f1g1 g5h6 f7f6";
    fresh_driver();
    position p = play_history(game_moves);
    int announced = 0;  // plies to mate announced by the last search
    for (int turn = 0; turn < 10 && mate_status(p) == 0; ++turn) {
        depth_limit = 12;
        const move m = think(p, 1000, game.game_ply);
        const move reply = searcher->pv[0][1];
        ASSERT_TRUE(is_mate_score(search_score) && search_score > 0) << "move " << turn;
        const int plies = MATE - search_score;
        if (announced) {
            EXPECT_EQ(plies, announced - 2) << "move " << turn << ": " << coord_text(m);
        }
        announced = plies;
        for (const move played : {m, reply}) {
            if (played == NULL_MOVE)
                break;
            ASSERT_TRUE(make_move(p, played)) << coord_text(played);
            game.key_history[game.game_ply - 1] = p.key;
            ++game.game_ply;
        }
    }
    EXPECT_EQ(mate_status(p), 1);
}

// ---- mate distances with a warm table --------------------------------------------

// The line a search shows from root: its own line, then the moves the table
// holds, each checked, as the console engine shows it; stops at the first
// move that is not legal or after plies moves. Returns the position at its
// end and the number of moves played.
std::pair<position, int> play_shown_line(position p, int plies)
{
    int played = 0;
    for (; played < plies && searcher->pv[0][played] != NULL_MOVE; ++played) {
        if (!legal_in(p, searcher->pv[0][played]))
            return {p, played};
        make_move(p, searcher->pv[0][played]);
    }
    for (; played < plies; ++played) {
        const move m = table_move(p.key ^ stage_keys[stage]);
        if (!legal_in(p, m))
            break;
        make_move(p, m);
    }
    return {p, played};
}

TEST(Think, MateDistancesStayTrueWhenTheTableIsWarm)
{
    // Mates in one to five moves, each searched twice a round, the second
    // round after every other has filled the table.
    struct {
        const char* fen;
        int plies;  // until the mated side is mated
    } const cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"2n2B1k/1p6/2p3Qp/p2p4/3P1p1P/P1P5/2P2PPK/6q1 w - - 3 37", 3},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 3},
        {"6kr/1q2r1p1/1p2N1Q1/5p2/1P1p4/6R1/7P/2R3K1 w - - 0 1", 5},
        {"r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", 7},
        {"r1bqrk2/pp1n1n1p/3p1p2/P1pP1P1Q/2PpP1NP/6R1/2PB4/4RBK1 w - - 0 1", 9},
        {"3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1", 9},
    };
    fresh_driver();
    for (int round = 1; round <= 2; ++round) {
        for (const auto& c : cases) {
            for (int search = 1; search <= 2; ++search) {
                const position p = fen_position(c.fen);
                think(p, 1000, 1);
                const std::string what = std::string(c.fen) + ", round " + std::to_string(round) +
                                         ", search " + std::to_string(search);
                EXPECT_EQ(search_score, MATE - c.plies) << what;
                const auto [end, played] = play_shown_line(p, c.plies);
                EXPECT_EQ(played, c.plies) << what;
                EXPECT_EQ(mate_status(end), 1) << what;
            }
        }
    }
}

// ---- bench ------------------------------------------------------------------------

TEST(Bench, NodeTotalIsTheSearchSignature)
{
    fresh_driver();
    // Any change to the search or the evaluation moves these numbers; when
    // the change is meant, the new numbers go into the data file, which the
    // test script also checks the command line's bench against: a line per
    // parameter set, "<builtin|shipped> <depth> <nodes>".
    std::map<std::string, std::pair<int, std::uint64_t>> pinned;
    std::ifstream signatures(test_data("bench.txt"));
    std::string mode;
    int depth = 0;
    std::uint64_t nodes = 0;
    while (signatures >> mode >> depth >> nodes)
        pinned[mode] = {depth, nodes};
    ASSERT_EQ(pinned.size(), 2u);
    ASSERT_EQ(pinned["builtin"].first, 4);
    ASSERT_EQ(pinned["shipped"].first, 4);

    // Whatever values the caller plays with, the bench searches with the
    // built-in ones or the named file's, and gives the caller's back.
    const std::string shipped = std::string(QUORVEL_DATA) + "/search-tuned.par";
    struct {
        const char* mode;
        const char* file;
        std::string named;
    } const runs[] = {{"builtin", nullptr, "Parameters: built-in\n"},
                      {"shipped", shipped.c_str(), "Parameters: " + shipped + "\n"}};
    for (const auto& run : runs) {
        const int own_value = piece_value[KNIGHT];
        piece_value[KNIGHT] = own_value + 37;
        std::ostringstream out;
        const std::uint64_t total = run_bench(4, out, run.file);
        EXPECT_EQ(total, pinned[run.mode].second) << run.mode << "\n" << out.str();
        EXPECT_EQ(out.str().rfind(run.named, 0), 0u) << out.str();
        EXPECT_NE(out.str().find("Nodes searched: " + std::to_string(total) + "\n"), std::string::npos);
        EXPECT_NE(out.str().find("Nodes/second: "), std::string::npos);
        EXPECT_EQ(piece_value[KNIGHT], own_value + 37) << "the bench kept its parameters";
        piece_value[KNIGHT] = own_value;
        std::ostringstream again;
        EXPECT_EQ(run_bench(4, again, run.file), total) << run.mode;
    }
}

}  // namespace
