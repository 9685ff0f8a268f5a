// SPDX-License-Identifier: GPL-3.0-or-later
// Playing below full strength: the table of settings, the choice among the
// lines, and the weakened search: the same move under the same seed, a
// legal move in every position, no free material left or given away, the
// limits kept, the time taken, and full strength the normal search itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "board/board.h"
#include "game/game.h"
#include "search/search.h"
#include "test_util.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Positions of every kind: openings, middlegames, endgames, a single
// legal move, mates in one and two, promotions, castling, en passant.
const char* const POSITIONS[] = {
    START,
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 4",
    "7k/8/8/8/8/8/8/R6K w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",                               // mate in one
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",  // mate in two
    "6rk/8/8/8/1P6/8/r7/7K w - - 0 1",                                     // one legal move: b4b5
    "7k/8/8/8/8/8/6q1/7K w - - 0 1",                                       // one legal move: Kxg2
    "8/P7/8/8/8/8/6k1/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
};

// Elo figures across the range, the ends and a figure between rows.
const int SETTINGS[] = {STRENGTH_LOWEST, 900, 1000, 1200, 1350, 1500, 1800, 2000, 2150};

// A weakened search of p from a fresh start, under the seed.
move weak_move(const position& p, int elo, std::uint64_t seed)
{
    fresh_driver();
    seed_strength(seed);
    return think_at_strength(p, 1000, 1, elo, 0);
}

// The moves the first iteration of p with that many lines tries.
std::uint64_t first_iteration_nodes(const position& p, int lines)
{
    fresh_driver();
    depth_limit = 1;
    multi_pv = lines;
    think_ticks(p, 1000, 1);
    multi_pv = 1;
    return searcher->node_count;
}

TEST(Strength, SettingsWeakenSteadilyDownTheRange)
{
    strength_setting last = strength_at(STRENGTH_LOWEST);
    for (int elo = STRENGTH_LOWEST + 25; elo <= STRENGTH_HIGHEST; elo += 25) {
        const strength_setting s = strength_at(elo);
        EXPECT_EQ(s.elo, elo);
        EXPECT_GE(s.depth, last.depth) << elo;
        EXPECT_GE(s.nodes, last.nodes) << elo;
        EXPECT_LE(s.lines, last.lines) << elo;
        EXPECT_LE(s.spread, last.spread) << elo;
        EXPECT_LE(s.margin, last.margin) << elo;
        EXPECT_GE(s.depth, 1);
        EXPECT_GE(s.lines, 2);
        EXPECT_GT(s.spread, 0);
        last = s;
    }
    EXPECT_LT(strength_at(STRENGTH_HIGHEST).nodes, 4000000u);
    // Below the range, the lowest setting; above it, the highest; full
    // strength only for the figure that stands for it.
    EXPECT_EQ(strength_at(0).nodes, strength_at(STRENGTH_LOWEST).nodes);
    EXPECT_EQ(strength_at(-5000).spread, strength_at(STRENGTH_LOWEST).spread);
    for (int elo : {STRENGTH_HIGHEST + 1, 4000, STRENGTH_FULL - 1}) {
        EXPECT_FALSE(is_full_strength(elo));
        EXPECT_EQ(strength_at(elo).nodes, strength_at(STRENGTH_HIGHEST).nodes) << elo;
        EXPECT_EQ(strength_at(elo).elo, STRENGTH_HIGHEST) << elo;
    }
    EXPECT_TRUE(is_full_strength(STRENGTH_FULL));
    EXPECT_EQ(strength_at(STRENGTH_FULL).spread, 0);
    EXPECT_EQ(strength_at(STRENGTH_FULL).depth, MAX_ITERATIONS);
}

TEST(Strength, GeneratorRepeatsUnderASeedAndStaysInItsRange)
{
    strength_random a{7}, b{7}, c{8};
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double x = strength_uniform(a);
        EXPECT_EQ(x, strength_uniform(b));
        differs = differs || x != strength_uniform(c);
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
    }
    EXPECT_TRUE(differs);
}

// The choice keeps to the margin, prefers the better lines, takes the best
// alone without spread, and counts mates as large but finite.
TEST(Strength, ChoiceKeepsToTheMarginAndPrefersTheBetterLines)
{
    const move a = make_move_value(E2, E4, DOUBLE_PUSH), b = make_move_value(D2, D4, DOUBLE_PUSH),
               c = make_move_value(G1, F3, 0), d = make_move_value(B1, C3, 0);
    const strength_setting s{1200, 2, 5000, 8, 75, 260};
    struct {
        std::vector<strength_line> lines;
        std::vector<int> allowed;  // the indexes the choice may give
        const char* why;
    } const cases[] = {
        {{{a, 0, 40}, {b, 0, 30}, {c, 0, -200}, {d, 0, -400}}, {0, 1, 2}, "d is 440 below the best, c 240"},
        {{{a, 0, -400}, {b, 0, 30}, {c, 0, 40}, {d, 0, -900}}, {1, 2}, "in any order"},
        {{{a, 0, MATE - 1}, {b, 0, 900}, {c, 0, 0}}, {0}, "a mate against a queen"},
        {{{a, 0, MATE - 1}, {b, 0, MATE - 3}, {c, 0, 0}}, {0, 1}, "two mates"},
        {{{a, 0, 0}, {b, 0, -(MATE - 2)}, {c, 0, -20}}, {0, 2}, "never walks into mate"},
        {{{a, 0, 15}}, {0}, "a single line"},
    };
    for (const auto& t : cases) {
        strength_random g{99};
        std::map<int, int> seen;
        for (int i = 0; i < 2000; ++i)
            ++seen[choose_line(t.lines.data(), static_cast<int>(t.lines.size()), s, g)];
        for (const auto& [index, times] : seen)
            EXPECT_NE(std::find(t.allowed.begin(), t.allowed.end(), index), t.allowed.end())
                << t.why << ": line " << index << " chosen " << times << " times";
        EXPECT_EQ(seen.size(), t.allowed.size()) << t.why << ": every line within the margin can come";
    }
    // The better of two lines comes more often, the more so the smaller the spread.
    const std::vector<strength_line> two{{a, 0, 0}, {b, 0, -60}};
    int weak_best = 0, strong_best = 0;
    strength_random g{5};
    strength_setting strong = s;
    strong.spread = 20;
    for (int i = 0; i < 4000; ++i) {
        weak_best += choose_line(two.data(), 2, s, g) == 0;
        strong_best += choose_line(two.data(), 2, strong, g) == 0;
    }
    EXPECT_GT(weak_best, 2000 + 400);
    EXPECT_GT(strong_best, weak_best + 400);
    strength_setting none = s;
    none.spread = 0;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(choose_line(two.data(), 2, none, g), 0);
}

TEST(Strength, FullStrengthIsTheNormalSearch)
{
    for (const char* fen : {START, POSITIONS[2], POSITIONS[4]}) {
        const position p = fen_position(fen);
        fresh_driver();
        depth_limit = 6;
        const move normal = think_ticks(p, 1000, 1);
        const std::uint64_t nodes = searcher->node_count;
        for (int elo : {STRENGTH_FULL}) {
            fresh_driver();
            depth_limit = 6;
            EXPECT_EQ(think_at_strength(p, 1000, 1, elo, 0), normal) << fen;
            EXPECT_EQ(searcher->node_count, nodes) << fen;
            EXPECT_EQ(search_depth, 6) << fen;
        }
    }
}

TEST(Strength, SameSeedSameMoveAndSearch)
{
    const position p = fen_position(POSITIONS[3]);
    for (int elo : SETTINGS) {
        std::vector<std::string> moves;
        std::uint64_t nodes = 0;
        for (int run = 0; run < 3; ++run) {
            moves.push_back(coord_text(weak_move(p, elo, 1234)));
            if (run == 0)
                nodes = searcher->node_count;
            EXPECT_EQ(searcher->node_count, nodes) << elo;
        }
        EXPECT_EQ(moves[1], moves[0]) << elo;
        EXPECT_EQ(moves[2], moves[0]) << elo;
    }
    // Different seeds at a weak setting do not all play the same move.
    std::set<std::string> played;
    for (std::uint64_t seed = 1; seed <= 30; ++seed)
        played.insert(coord_text(weak_move(fen_position(START), STRENGTH_LOWEST, seed)));
    EXPECT_GE(played.size(), 3u);
}

// The keys of full strength alone change neither a weakened search's move
// nor its nodes, and are theirs again after: the node limits end it, so the
// keys that size the soft time limit do not, and it prunes as its settings
// were measured with (the static null move unguarded, every capture searched,
// the hash move ordered as it was). At full strength each of the
// search's keys changes the search.
TEST(Strength, TheFullStrengthKeysLeaveAWeakenedSearchAlone)
{
    // White's pieces aim at Black's king, and their sacrifices leave Black
    // far ahead in the lines that the guard keeps.
    const char* const attacked = "r3r1k1/pp1q1pp1/4b1p1/3p2B1/3Q1R2/8/PPP3PP/4R1K1 w - - 0 1";
    const struct {
        const char* what;
        const char* fen;
        void (*set)(bool on);
        bool (*is_set)(bool on);
    } cases[] = {
        {"time keys", START,
         [](bool on) {
             TIME_STABLE = on ? 1 : 0;
             TIME_CHANGED = on ? 1000 : 0;
         },
         [](bool on) { return TIME_STABLE == (on ? 1 : 0) && TIME_CHANGED == (on ? 1000 : 0); }},
        {"static null guard", attacked,
         [](bool on) {
             STATIC_NULL_DEPTH = 6;
             STATIC_NULL_MARGIN = 85;
             STATIC_NULL_ATTACKERS = on ? 1 : 0;
         },
         [](bool on) { return STATIC_NULL_ATTACKERS == (on ? 1 : 0); }},
        {"the node's own hash move", attacked,
         [](bool on) {
             STATIC_NULL_DEPTH = 6;
             NULL_MOVE_DIVISOR = 4;
             OWN_HASH_MOVE = on ? 1 : 0;
         },
         [](bool on) { return OWN_HASH_MOVE == (on ? 1 : 0); }},
        {"losing captures left out", attacked, [](bool on) { SEE_PRUNE_DEPTH = on ? 2 : 0; },
         [](bool on) { return SEE_PRUNE_DEPTH == (on ? 2 : 0); }},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        for (int elo : {STRENGTH_LOWEST, 1500, STRENGTH_HIGHEST}) {
            std::string moves[2];
            std::uint64_t nodes[2] = {};
            for (int on = 0; on < 2; ++on) {
                fresh_driver();
                // Under the frozen clock a soft limit of 1 is never reached,
                // but shrunk to 0 it would be after the first iterations.
                soft_time_limit = 1;
                c.set(on);
                seed_strength(99);
                moves[on] = coord_text(think_at_strength(p, 1000, 1, elo, 0));
                nodes[on] = searcher->node_count;
                EXPECT_TRUE(c.is_set(on)) << c.what;
            }
            EXPECT_EQ(moves[1], moves[0]) << c.what << " at " << elo;
            EXPECT_EQ(nodes[1], nodes[0]) << c.what << " at " << elo;
        }
    }
    // At full strength each of the search's keys changes the search.
    for (const auto& c : cases) {
        if (c.fen == START)
            continue;
        std::uint64_t full_nodes[2] = {};
        for (int on = 0; on < 2; ++on) {
            fresh_driver();
            const position p = fen_position(c.fen);
            c.set(on);
            depth_limit = 8;
            think(p, 1000, 1);
            full_nodes[on] = searcher->node_count;
        }
        EXPECT_NE(full_nodes[1], full_nodes[0]) << c.what;
    }
    soft_time_limit = INT64_MAX;
    reset_parameters();
}

TEST(Strength, EverySettingGivesALegalMoveWithinItsLimits)
{
    for (const char* fen : POSITIONS) {
        const position p = fen_position(fen);
        ASSERT_GT(count_legal_moves(p), 0) << fen;
        for (int elo : SETTINGS) {
            const strength_setting s = strength_at(elo);
            // The hard node limit, give or take the moves between two polls;
            // the first iteration, which has none, runs whole.
            const std::uint64_t most = 5 * s.nodes + 1000 + first_iteration_nodes(p, s.lines);
            // Near full strength the choice is narrow and the search long.
            for (std::uint64_t seed = 1; seed <= (elo > 2000 ? 1u : 3u); ++seed) {
                const move m = weak_move(p, elo, seed);
                EXPECT_TRUE(is_legal_move(p, m)) << fen << " at " << elo << ": " << coord_text(m);
                EXPECT_LE(search_depth, s.depth) << fen << " at " << elo;
                EXPECT_LE(searcher->node_count, most) << fen << " at " << elo;
                // The reply shown, when there is one, belongs to the move played.
                position after = p;
                make_move(after, m);
                EXPECT_EQ(searcher->pv[0][0], m);
                EXPECT_TRUE(searcher->pv[0][1] == NULL_MOVE || is_legal_move(after, searcher->pv[0][1]))
                    << fen << " at " << elo;
            }
        }
    }
    // The caller's settings are as they were.
    EXPECT_EQ(depth_limit, MAX_ITERATIONS);
    EXPECT_EQ(multi_pv, 1);
    EXPECT_EQ(search_threads, 1);
    EXPECT_EQ(poll_period, 12500);
    EXPECT_EQ(game.post, 0);
}

// At every setting free material is taken and an attacked queen is never
// left en prise.
TEST(Strength, NoSettingLeavesFreeMaterialOrAQueenEnPrise)
{
    struct {
        const char* fen;
        int lowest;  // the weakest setting that must pass
        int below;   // the opponent's score after the move must be below it
        const char* why;
    } const cases[] = {
        {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", STRENGTH_LOWEST, -300, "the rook takes the free queen"},
        {"r3k3/8/8/8/8/8/8/Q3K3 w - - 0 1", STRENGTH_LOWEST, -700, "the queen takes the free rook"},
        {"4k3/8/8/4p3/3Q4/8/8/4K3 w - - 0 1", STRENGTH_LOWEST, -300, "the queen attacked by a pawn"},
        {"4k3/8/4n3/8/3Q4/8/8/4K3 w - - 0 1", STRENGTH_LOWEST, -300, "the queen attacked by a knight"},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        std::map<move, int> answers;  // the opponent's score after each move played
        // The settings whose choice is wide: near full strength it is narrow.
        for (int elo : {STRENGTH_LOWEST, 1000, 1200, 1350, 1500, 1800, 2000}) {
            if (elo < c.lowest)
                continue;
            for (std::uint64_t seed = 1; seed <= 8; ++seed) {
                const move m = weak_move(p, elo, seed);
                position after = p;
                ASSERT_TRUE(make_move(after, m));
                // The opponent's best answer, searched in full, gains nothing.
                if (!answers.contains(m)) {
                    fresh_driver();
                    depth_limit = 3;
                    think_ticks(after, 1000, 2);
                    answers[m] = search_score;
                }
                EXPECT_LT(answers[m], c.below) << c.why << " at " << elo << ": " << coord_text(m);
            }
        }
    }
}

// Root moves the caller leaves out are never played.
TEST(Strength, RootMovesLeftOutAreNeverPlayed)
{
    const position p = fen_position(START);
    for (int elo : {STRENGTH_LOWEST, 1500, 2000}) {
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
            fresh_driver();
            seed_strength(seed);
            const std::vector<move> all = legal_moves(p);
            // Only e2e4 and d2d4 left in.
            searcher->root_excluded_count = 0;
            for (const move m : all)
                if (coord_text(m) != "e2e4" && coord_text(m) != "d2d4")
                    searcher->root_excluded[searcher->root_excluded_count++] = m;
            const std::string m = coord_text(think_at_strength(p, 1000, 1, elo, 0));
            EXPECT_TRUE(m == "e2e4" || m == "d2d4") << elo << ": " << m;
            searcher->root_excluded_count = 0;
        }
    }
}

// What the caller's thinking display was shown.
std::vector<int> shown_lines;
std::vector<move> shown_first;
void record_thinking(int, std::int64_t, std::uint64_t, int)
{
    shown_lines.push_back(shown_line);
    shown_first.push_back(searcher->pv[0][0]);
}
int never_stop() { return 0; }

// The caller sees one line, the move played, whatever lines it asks for,
// and none while its display is off: the lines the search finds would show
// the better moves the setting passes over.
TEST(Strength, CallerSeesOnlyTheLinePlayed)
{
    const position p = fen_position(POSITIONS[1]);
    struct {
        int post, lines;
    } const cases[] = {{1, 1}, {1, 3}, {0, 1}};
    for (const auto& c : cases) {
        for (const int elo : {STRENGTH_LOWEST, 1200, 1500, 1900}) {
            fresh_driver();
            hooks = search_hooks{never_stop, record_thinking};
            game.post = c.post;
            multi_pv = c.lines;
            shown_lines.clear();
            shown_first.clear();
            const move m = think_at_strength(p, 1000, 1, elo, 0);
            if (c.post == 0) {
                EXPECT_TRUE(shown_lines.empty());
            } else {
                EXPECT_EQ(shown_lines, std::vector<int>{1}) << elo;
                EXPECT_EQ(shown_first, std::vector<move>{m}) << elo;
            }
            EXPECT_EQ(searcher->pv[0][0], m);
            EXPECT_EQ(multi_pv, c.lines);
        }
        multi_pv = 1;
    }
    hooks = quiet_hooks;
}

// A clock that moves on a tick at every reading, and a poll that asks to
// stop once told to.
std::int64_t ticks = 0;
std::int64_t counting_clock() { return ticks++; }
bool stop_asked = false;
int poll_stop() { return stop_asked ? 1 : 0; }

// A quick move is held until its time has passed, or the poll says stop;
// a ponder search does not wait.
TEST(Strength, AQuickMoveTakesItsTimeUnlessStopped)
{
    const position p = fen_position(START);
    for (const bool stop : {false, true}) {
        fresh_driver();
        ticks = 0;
        clock_ticks = counting_clock;
        stop_asked = stop;
        hooks = search_hooks{poll_stop, hooks.show_thinking};
        // The search itself reads the clock a few times: far fewer than 60.
        EXPECT_TRUE(is_legal_move(p, think_at_strength(p, 100000, 1, STRENGTH_LOWEST, 60)));
        if (stop) {
            EXPECT_LT(ticks, 30);
        } else {
            EXPECT_GE(ticks, 60);
        }
    }
    hooks = quiet_hooks;
    stop_asked = false;
    // Its share of a budget: a quarter to a half.
    strength_random g{3};
    for (int i = 0; i < 100; ++i) {
        const std::int64_t t = strength_think_time(1000, g);
        EXPECT_GE(t, 250);
        EXPECT_LE(t, 500);
    }
    EXPECT_EQ(strength_think_time(0, g), 0);
    EXPECT_EQ(strength_think_time(-10, g), 0);
}

}  // namespace
