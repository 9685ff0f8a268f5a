// SPDX-License-Identifier: GPL-3.0-or-later
// The quiescence search, the move sort and the alpha-beta search node by
// node: lazy evaluation and delta cuts, repetitions, the fifty-move rule,
// extensions and the null-move conditions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"
#include "test_util.h"

namespace {

std::int64_t frozen_clock() { return 0; }

// Empties both hash tables, allocating them on first use.
void fresh_tables()
{
    if (!hash_table)
        alloc_tables();
    std::memset(hash_table, 0, sizeof(hash_rec) * static_cast<std::size_t>(hash_size));
    std::memset(pawn_table, 0, sizeof(pawn_rec) * static_cast<std::size_t>(pawn_size));
}

// Sets the search globals as a search from root starts them, with no
// window on the principal line (so no internal deepening) and a clock
// that never runs out.
void start_search(const position& root, int game_ply = 1)
{
    init_engine_for_tests();
    fresh_tables();
    std::memset(game.key_history, 0, sizeof game.key_history);
    game.post = 0;
    game.pondering = 0;
    hooks = quiet_hooks;
    clock_ticks = frozen_clock;
    ticks_per_second = 1;
    time_limit = 1000;
    search_start = 0;
    poll_interval = 1 << 30;
    start_search_thread(*searcher, nullptr);
    search_game_ply = game_ply;
    searcher->root_alpha = searcher->root_beta = 0;
    searcher->root_fail = 0;
    searcher->extension_credit = 0;
    search_id = 1;
    prepare_evaluation(root);
}

// Puts p at the given ply with the search's stage folded into its key.
void place(int ply, position p)
{
    p.key = xor_key(p.key, stage_keys[stage]);
    searcher->ply_position[ply] = p;
}

// Searches the position placed at ply with depth plies to go.
int search_at(int ply, int depth, int alpha = -MATE, int beta = MATE)
{
    searcher->horizon = ply + depth + 1;
    return alpha_beta(alpha, beta, depth);
}

// ---- sort_moves -------------------------------------------------------

struct sort_case {
    std::vector<int> scores;
    std::vector<int> order;  // the entries' original indexes after the sort
};

TEST(SortMoves, DescendingAndStable)
{
    const sort_case cases[] = {
        {{5, 9, 5, 12}, {3, 1, 0, 2}},        {{7, 7, 7}, {0, 1, 2}},
        {{1, 2, 3, 4}, {3, 2, 1, 0}},         {{4, 3, 2, 1}, {0, 1, 2, 3}},
        {{-5, 0, -5, 3, 0}, {3, 1, 4, 0, 2}}, {{42}, {0}},
    };
    for (const sort_case& c : cases) {
        std::vector<move_entry> list;
        for (std::size_t i = 0; i < c.scores.size(); ++i)
            list.push_back({static_cast<move>(i), c.scores[i]});
        sort_moves(list.data(), list.data() + list.size() - 1);
        for (std::size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(list[i].move, static_cast<move>(c.order[i]))
                << "case of " << c.scores.size() << " at " << i;
    }
}

TEST(SortMoves, EmptyRangeIsLeftAlone)
{
    move_entry list[2] = {{1, 1}, {2, 5}};
    sort_moves(&list[1], &list[0]);
    EXPECT_EQ(list[0].move, 1u);
    EXPECT_EQ(list[1].move, 2u);
}

// Settling the first places by selection and sorting the rest gives the
// order of sorting the whole list, for lists with many equal scores.
TEST(SortMoves, SelectingTheFirstPlacesKeepsTheSortedOrder)
{
    std::uint32_t seed = 12345;
    const auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 2000; ++round) {
        const int count = 1 + static_cast<int>(next() % 60);
        const int spread = 1 + static_cast<int>(next() % 8);  // few distinct scores: many ties
        std::vector<move_entry> list;
        for (int i = 0; i < count; ++i)
            list.push_back({static_cast<move>(i), static_cast<int>(next() % spread) * 1000 - 3000});
        std::vector<move_entry> sorted = list;
        sort_moves(sorted.data(), sorted.data() + count - 1);
        const int selected = static_cast<int>(next() % 4);
        // Both places in one pass leave the list as two selections do.
        std::vector<move_entry> pair = list, twice = list;
        select_two(pair.data(), count);
        for (int i = 0; i < 2 && i < count; ++i)
            select_move(twice.data(), i, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(pair[i].move, twice[i].move) << "round " << round << " at " << i;
        // The second place bounds what follows it, so the rest sorts unguarded.
        if (count > 2)
            sort_below(pair.data() + 2, pair.data() + count - 1);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(pair[i].move, sorted[i].move) << "round " << round << " at " << i;
        for (int i = 0; i < selected && i < count; ++i)
            select_move(list.data(), i, count);
        if (selected < count)
            sort_moves(list.data() + selected, list.data() + count - 1);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(list[i].move, sorted[i].move) << "round " << round << " at " << i;
    }
}

// ---- quiesce --------------------------------------------------------------

TEST(Quiesce, LazyEvaluationByMaterialMargin)
{
    // White is a pawn up and has no capture.
    const position p = fen_position("rnbqkbnr/pppp1ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    start_search(p);
    ASSERT_EQ(stage, OPENING);
    place(0, p);
    const int m = p.material;
    const int e = evaluate(searcher->ply_position[0]);
    ASSERT_NE(e, m) << "the test needs a position whose evaluation differs from its material";

    // 200 above beta: the material decides alone (margin 150 at the opening).
    EXPECT_EQ(quiesce(0, -MATE, m - 200), m);
    // 100 above beta: the full evaluation.
    EXPECT_EQ(quiesce(0, -MATE, m - 100), e);
    // The endgame margin is 1000: 200 above beta still evaluates.
    stage = ENDGAME;
    EXPECT_EQ(quiesce(0, -MATE, m - 200), evaluate(searcher->ply_position[0]));
}

TEST(Quiesce, DeltaCutDropsCapturesThatCannotReachAlpha)
{
    // Rxd5 takes an undefended knight: the capture generator scores it 330.
    const position p = fen_position("7k/8/8/3n4/8/8/8/K2R4 w - - 0 1");
    struct {
        int above;  // alpha minus the stand-pat score
        bool tried;
    } const cases[] = {{150, true}, {350, true}, {430, true}, {431, false}, {1000, false}};
    for (const auto& c : cases) {
        start_search(p);
        stage = OPENING;  // margin 150: the stand-pat score is the material
        place(0, p);
        const int alpha = p.material + c.above;
        quiesce(0, alpha, alpha + 1);
        EXPECT_EQ(searcher->node_count, c.tried ? 1u : 0u)
            << "alpha " << c.above << " above the stand-pat score";
    }
}

TEST(Quiesce, InCheckHasNoStandPatAndTriesEveryMove)
{
    // Black is checkmated: the score is the material less a king.
    const position mated = fen_position("R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    start_search(mated);
    place(0, mated);
    EXPECT_EQ(quiesce(0, -MATE, MATE), mated.material - 10000);
    EXPECT_EQ(quiesce(0, mated.material - 5000, MATE), mated.material - 5000);

    // White in check tries all its moves even with alpha far above: no delta cut.
    const position check = fen_position("4r2k/8/8/8/8/8/8/4K3 w - - 0 1");
    start_search(check);
    place(0, check);
    move_list list;
    gen_moves(check, list);
    const int alpha = check.material + 5000;
    quiesce(0, alpha, alpha + 1);
    EXPECT_EQ(searcher->node_count, static_cast<std::uint32_t>(list.count));
}

TEST(Quiesce, StandsPatBeyondPly43)
{
    // Rxd5 would win a knight; beyond ply 43 the stand-pat score is final,
    // even below alpha.
    const position p = fen_position("7k/8/8/3n4/8/8/8/K2R4 w - - 0 1");
    start_search(p);
    stage = OPENING;  // margin 150: the stand-pat score is the material
    const int alpha = p.material + 200;
    place(44, p);
    EXPECT_EQ(quiesce(44, alpha, alpha + 1000), p.material);
    EXPECT_EQ(searcher->node_count, 0u);
    place(43, p);
    EXPECT_GT(quiesce(43, alpha, alpha + 1000), alpha);
    EXPECT_EQ(searcher->node_count, 1u);
}

// ---- alpha_beta: repetitions and the fifty-move rule ----------------------------

TEST(AlphaBeta, AnEarlierOccurrenceInTheWindowScoresZeroBelowTheRoot)
{
    // White a queen up; 20 half-moves since the last capture or pawn move.
    const position q = fen_position("7k/8/8/8/8/8/8/1Q2K3 w - - 20 40");
    // The root is entry 58; at ply 1 the window runs from 60 - 2 + 1 - 20 =
    // 39, the position right after the last capture or pawn move, to 58.
    const int b = 60;
    struct {
        int ply;
        std::vector<int> seen;  // key_history indexes holding the position
        bool draw;
    } const cases[] = {
        {1, {44, 50}, true}, {1, {50}, true}, {1, {58}, true}, {1, {39}, true},      {1, {38}, false},
        {1, {59}, false},    {1, {}, false},  {2, {40}, true}, {0, {44, 50}, false},
    };
    for (const auto& c : cases) {
        start_search(q, b);
        for (int i : c.seen)
            game.key_history[i] = q.key;
        place(c.ply, q);
        if (c.ply > 0)
            place(c.ply - 1, q);
        const int v = search_at(c.ply, 1);
        if (c.draw)
            EXPECT_EQ(v, 0) << "ply " << c.ply << ", " << c.seen.size() << " occurrences";
        else
            EXPECT_GT(v, 500) << "ply " << c.ply << ", " << c.seen.size() << " occurrences";
    }
}

TEST(AlphaBeta, ARepetitionInsideTheSearchLineScoresZero)
{
    // The node at ply 4 of a search from game ply 60: the line's node at ply
    // q is the thread's line_keys[q] (stage folded in), the game's position
    // at ply q <= 0 key_history entry 58 + q (without it).
    const int b = 60;
    struct {
        const char* fen;
        std::vector<int> line;  // plies holding the position as a node of the line
        std::vector<int> game;  // entries holding it as a position of the game
        bool draw;
    } const cases[] = {
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 20 40", {1}, {}, true},   // the node at ply 1
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 3 40", {1}, {}, true},    // ... right after a capture
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 2 40", {1}, {}, false},   // ... before the capture
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 20 40", {}, {58}, true},  // the root
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 8 40", {}, {54}, true},   // a game position right after a capture
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 7 40", {}, {54}, false},  // ... before the capture
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 20 40", {}, {}, false},
    };
    for (const auto& c : cases) {
        const position q = fen_position(c.fen);
        start_search(q, b);
        const std::uint64_t line_key = xor_key(q.key, stage_keys[stage]);
        for (int ply : c.line)
            searcher->line_keys[ply] = line_key;
        for (int i : c.game)
            game.key_history[i] = q.key;
        place(4, q);
        place(3, q);
        const int v = search_at(4, 1);
        if (c.draw)
            EXPECT_EQ(v, 0) << c.fen << ", line " << c.line.size() << ", game " << c.game.size();
        else
            EXPECT_GT(v, 500) << c.fen << ", line " << c.line.size() << ", game " << c.game.size();
    }
}

TEST(AlphaBeta, AnEnPassantSquareNoPawnCanUseMakesNoNewPosition)
{
    // The game's position four half-moves back came right after e2-e4;
    // the node at ply 4 has the same men, eight half-moves after it.
    const int b = 60;
    struct {
        const char* earlier;
        const char* node;
        bool draw;
    } const cases[] = {
        {"7k/8/8/8/4P3/8/8/1Q2K3 b - e3 0 40", "7k/8/8/8/4P3/8/8/1Q2K3 b - - 8 44", true},
        // A black pawn on d4 could have taken on e3: a different position.
        {"7k/8/8/8/3pP3/8/8/1Q2K3 b - e3 0 40", "7k/8/8/8/3pP3/8/8/1Q2K3 b - - 8 44", false},
    };
    for (const auto& c : cases) {
        const position q = fen_position(c.node);
        start_search(q, b);
        game.key_history[54] = repetition_key(fen_position(c.earlier));
        place(4, q);
        place(3, q);
        const int v = search_at(4, 1);
        if (c.draw)
            EXPECT_EQ(v, 0) << c.earlier;
        else
            EXPECT_LT(v, -500) << c.earlier;
    }
}

TEST(AlphaBeta, LongGamesNeverWritePastTheKeyHistory)
{
    const position q = fen_position("7k/8/8/8/8/8/8/1Q2K3 w - - 0 1");
    const int size = static_cast<int>(sizeof game.key_history / sizeof game.key_history[0]);
    for (int b : {size - 2, size, size + 5, 100000}) {
        start_search(q, b);
        game.pending_move = 0x5A5A5A5A;
        std::strcpy(game.input_line, "untouched");
        place(0, q);
        search_at(0, 4);
        EXPECT_EQ(game.pending_move, 0x5A5A5A5Au) << "game ply " << b;
        EXPECT_STREQ(game.input_line, "untouched") << "game ply " << b;
    }
}

TEST(AlphaBeta, FiftyMoveRuleScoresZeroAfterTheMoves)
{
    struct {
        const char* fen;
        int ply;
        bool draw;
    } const cases[] = {
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 100 80", 1, true}, {"7k/8/8/8/8/8/8/1Q2K3 w - - 99 80", 1, false},
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 100 80", 0, true}, {"7k/8/8/8/8/8/8/1Q2K3 w - - 127 80", 2, true},
        {"7k/8/8/8/8/8/8/1Q2K3 w - - 99 80", 0, false},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        start_search(p);
        place(c.ply, p);
        if (c.ply > 0)
            place(c.ply - 1, p);
        // Depth 0: the moves themselves end in the quiescence search, which
        // knows no fifty-move rule.
        const int v = search_at(c.ply, 0);
        EXPECT_GT(searcher->node_count, 0u) << c.fen;
        if (c.draw)
            EXPECT_EQ(v, 0) << c.fen;
        else
            EXPECT_GT(v, 500) << c.fen;
    }
}

// ---- alpha_beta: extensions ---------------------------------------------

TEST(AlphaBeta, CheckingRootMoveIsExtendedAtTheFirstIteration)
{
    // Rd8 mates. At iteration 1 only an extended move reaches the mate; an
    // unextended one sees a king in check in the quiescence search.
    const position p = fen_position("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    struct {
        int check_points;
        bool mate;
    } const cases[] = {{12, true}, {9, true}, {8, false}, {0, false}};
    for (const auto& c : cases) {
        start_search(p);
        CHECK_EXTENSION = c.check_points;  // INITIAL_EXTENSION adds 3 at the root
        place(0, p);
        const int v = search_at(0, 0);
        if (c.mate)
            EXPECT_EQ(v, MATE - 1) << c.check_points << " points";
        else
            EXPECT_FALSE(is_mate_score(v)) << c.check_points << " points";
    }
}

TEST(AlphaBeta, EndgamePawnPushExtendedAtTheRootOnlyUpToIteration4)
{
    // d5-d6 is ordered first and raises alpha; history grows by the depth it
    // was searched with, which an extension raises by one. Neither king can
    // reach d5 to play the same from-to pair.
    const position p = fen_position("7K/8/8/3P4/8/8/8/k7 w - - 0 1");
    for (int iteration : {1, 2, 3, 4, 5, 6}) {
        start_search(p);
        ASSERT_EQ(stage, ENDGAME);
        place(0, p);
        search_at(0, iteration - 1);
        const int expected = iteration <= 4 ? iteration : iteration - 1;
        EXPECT_EQ(searcher->order.history[D5][D6], expected) << "iteration " << iteration;
    }
    // Without the root's initial points the push collects only 9.
    start_search(p);
    INITIAL_EXTENSION = 2;
    place(0, p);
    search_at(0, 2);
    EXPECT_EQ(searcher->order.history[D5][D6], 2);
}

TEST(AlphaBeta, RecaptureRestoringMaterialOfAPieceIsExtended)
{
    struct {
        const char* fen;
        const char* capture;    // White's capture, leading to the node
        const char* recapture;  // Black's answer at the node
        int recapture_points;
        int expected_depth;
    } const cases[] = {
        {"3qk3/8/8/3n4/8/2N5/8/4K3 w - - 0 1", "c3d5", "d8d5", 12, 2},  // knight for knight
        {"3qk3/8/8/3n4/8/2N5/8/4K3 w - - 0 1", "c3d5", "d8d5", 0, 1},
        {"3qk3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "d8d5", 12, 1},  // retakes a pawn
        {"3qk3/8/8/3p4/8/2N5/8/4K3 w - - 0 1", "c3d5", "d8d5", 12, 1},  // material not restored
    };
    for (const auto& c : cases) {
        const position before = fen_position(c.fen);
        position after = before;
        ASSERT_TRUE(make_move(after, find_move(before, c.capture)));
        start_search(before);
        RECAPTURE_EXTENSION = c.recapture_points;
        searcher->null_allowed = 0;  // no null move at the node: only the moves count
        place(0, before);
        place(1, after);
        search_at(1, 1);
        const move r = find_move(after, c.recapture);
        EXPECT_EQ(searcher->order.history[move_from(r)][move_to(r)], c.expected_depth)
            << c.fen << " " << c.recapture_points;
    }
}

TEST(AlphaBeta, MateThreatFoundByTheNullMoveExtendsEveryMove)
{
    // If White passes, Rd1 mates: the node's moves get MATE_EXTENSION points
    // and the tree grows. With luft on h2 there is no threat, and the points
    // change nothing.
    struct {
        const char* fen;
        bool threat;
    } const cases[] = {
        {"3r2k1/5ppp/8/8/8/N7/5PPP/6K1 w - - 0 1", true},
        {"3r2k1/5ppp/8/8/8/N6P/5PP1/6K1 w - - 0 1", false},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        std::uint64_t nodes[2];
        for (int with : {0, 1}) {
            start_search(p);
            MATE_EXTENSION = with ? 12 : 0;
            place(0, p);
            place(1, p);
            search_at(1, 3);
            nodes[with] = searcher->node_count;
        }
        if (c.threat)
            EXPECT_GT(nodes[1], nodes[0]) << c.fen;
        else
            EXPECT_EQ(nodes[1], nodes[0]) << c.fen;
    }
}

// ---- alpha_beta: null move --------------------------------------------------

TEST(AlphaBeta, OnlyWithItsKeyDoesANodeKeepItsOwnHashMoveThroughTheNullMove)
{
    // If White passes, Rd1 mates: the null move fails low, and the search
    // of the passed position leaves its own table move, Rd1, in the
    // thread's order. The node's table move, g2g3, is tried first only with
    // OWN_HASH_MOVE.
    const position p = fen_position("3r2k1/5ppp/8/8/8/N7/5PPP/6K1 w - - 0 1");
    position passed = p;
    make_null_move(passed);
    const move kept = find_move(p, "g2g3"), mate = find_move(passed, "d8d1");
    for (const int own : {0, 1}) {
        start_search(p);
        OWN_HASH_MOVE = own;
        // Both stored while the iteration is shallow: the move alone, no bound.
        for (const auto& [at, best] : {std::pair{passed, mate}, std::pair{p, kept}}) {
            place(1, at);
            const std::uint64_t key = searcher->ply_position[1].key;
            store_hash(static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), 0, -MATE, MATE,
                       0, best, 1, 1);
        }
        place(0, p);
        search_at(1, 3);
        EXPECT_EQ(searcher->ply_moves[1].entries[0].move == kept, own == 1) << "OWN_HASH_MOVE " << own;
    }
}

TEST(AlphaBeta, NullMoveConditions)
{
    // Beta just above a mated score: a null move, once tried, fails high and
    // ends the node, leaving the passed position in the next ply's entry.
    struct {
        const char* fen;
        int ply;
        int allowed;
        int wait;
        bool tried;
        const char* why;
    } const cases[] = {
        {"1r2k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1, 1, 0, true, "both sides have a piece"},
        {"1r2k3/8/8/8/8/8/P7/4K3 w - - 0 1", 1, 1, 0, false, "the mover has king and pawns only"},
        {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", 1, 1, 0, false, "the opponent has king and pawns only"},
        {"4k3/8/8/8/8/8/8/R3K2r w - - 0 1", 1, 1, 0, false, "the mover is in check"},
        {"1r2k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1, 0, 0, false, "the node right after a null move"},
        {"1r2k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1, 0, 1, true, "the second node after a null move"},
        {"1r2k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 1, 0, false, "the root"},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        start_search(p);
        searcher->null_allowed = c.allowed;
        searcher->null_wait = c.wait;
        place(c.ply, p);
        if (c.ply > 0)
            place(c.ply - 1, p);
        const int v = search_at(c.ply, 1, -MATE + 99, -MATE + 100);
        const position& next = searcher->ply_position[c.ply + 1];
        const bool passed = std::memcmp(next.board.data(), p.board.data(), sizeof p.board) == 0 &&
                            next.side_to_move == (p.side_to_move ^ 1) && next.last_move == NULL_MOVE;
        EXPECT_EQ(passed, c.tried) << c.why;
        if (c.tried) {
            EXPECT_EQ(searcher->node_count, 1u) << c.why;
            EXPECT_GE(v, -MATE + 100) << c.why;
            EXPECT_EQ(searcher->null_allowed, 1) << c.why;
        }
    }
}

}  // namespace
