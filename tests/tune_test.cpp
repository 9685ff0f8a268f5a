// SPDX-License-Identifier: GPL-3.0-or-later
// The weight tuner: games split from PGN text, the positions taken from
// them and their labels, the quiet position at the end of the quiescence
// line, the fresh evaluation after a weight changes, the scale fit and the
// error, the local search's ranges, and the parameter file it writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "game/pgn.h"
#include "game/whole_file.h"
#include "search/search.h"
#include "test_util.h"
#include "tune.h"

namespace {

class Tune : public ::testing::Test {
  protected:
    void SetUp() override { init_engine_for_tests(); }
    void TearDown() override { reset_parameters(); }
};

// The placement and side fields of p's FEN record.
std::string placement_and_side(const position& p)
{
    const std::string fen = position_to_fen(p);
    return fen.substr(0, fen.find(' ', fen.find(' ') + 1));
}

// Reads the parameter file at path; returns the reader's messages.
std::vector<std::string> read_parameters_said(const std::string& path)
{
    static std::vector<std::string> said;
    said.clear();
    void (*const old_message)(const char*) = parameter_message;
    parameter_message = [](const char* text) { said.push_back(text); };
    read_parameters(path.c_str());
    parameter_message = old_message;
    return said;
}

// Three games: a mate with a comment and a blank line inside its moves, a
// drawn game with captures, and one without a result.
const char* const FIXTURE = "[Event \"one\"]\n[Result \"1-0\"]\n\n"
                            "1. e4 e5 2. Bc4 {the bishop eyes f7}\n\n2... Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n\n"
                            "[Event \"two\"]\n[Result \"1/2-1/2\"]\n\n"
                            "1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 1/2-1/2\n"
                            "[Event \"three\"]\n[Result \"*\"]\n\n1. d4 *\n";

TEST_F(Tune, GamesAreSplitAtTheTagsAfterTheirMovesAndLabelledForWhite)
{
    const std::vector<std::string> games = split_games(FIXTURE);
    ASSERT_EQ(games.size(), 3u);
    const char* const events[] = {"one", "two", "three"};
    const char* const results[] = {"1-0", "1/2-1/2", "*"};
    for (int i = 0; i < 3; ++i) {
        pgn_game g;
        std::string error;
        ASSERT_TRUE(read_pgn(games[i], g, &error, 100)) << error;
        EXPECT_EQ(g.event, events[i]);
        EXPECT_EQ(g.result, results[i]);
    }
    EXPECT_TRUE(split_games("\n\n").empty());

    const struct {
        const char* text;
        double result;
    } labels[] = {{"1-0", 1.0}, {"0-1", 0.0}, {"1/2-1/2", 0.5}, {"*", -1.0}, {"", -1.0}, {"1-1", -1.0}};
    for (const auto& c : labels)
        EXPECT_EQ(result_for_white(c.text), c.result) << c.text;
}

TEST_F(Tune, PositionsAfterTheOpeningAreTakenButNotInCheckNorLostToMate)
{
    const std::vector<std::string> games = split_games(FIXTURE);
    const struct {
        int game;
        int skip_plies;
        bool skip_after_capture;
        std::size_t taken;
    } cases[] = {
        // After 3 to 7 half-moves; the mate is in check, and after 3...Nf6
        // the quiet line runs into the mate.
        {0, 2, false, 3},
        {0, 0, false, 5},
        {0, 7, false, 0},
        // All six positions; without the two right after a capture, four.
        {1, 0, false, 6},
        {1, 0, true, 4},
        {1, 4, true, 2},
    };
    for (const auto& c : cases) {
        pgn_game g;
        ASSERT_TRUE(read_pgn(games[c.game], g, nullptr, 100));
        sampling rules;
        rules.skip_plies = c.skip_plies;
        rules.skip_after_capture = c.skip_after_capture;
        std::vector<labelled_position> out(1);  // appended to, not replaced
        collect_positions(g, result_for_white(g.result), rules, out);
        ASSERT_EQ(out.size(), c.taken + 1) << "game " << c.game << " skipping " << c.skip_plies;
        for (std::size_t i = 1; i < out.size(); ++i) {
            EXPECT_EQ(out[i].result, static_cast<float>(result_for_white(g.result)));
            EXPECT_FALSE(out[i].pos.in_check);
            prepare_evaluation(out[i].pos);
            EXPECT_EQ(out[i].stage, stage);
        }
    }
}

TEST_F(Tune, TheQuietPositionEndsTheQuiescenceLine)
{
    const struct {
        const char* fen;
        const char* quiet;  // placement and side, or "" for none
    } cases[] = {
        // Already quiet.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w"},
        // A queen for nothing, and a queen for a pawn with the recapture.
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "4k3/8/8/3P4/8/8/8/4K3 b"},
        {"4k3/8/4p3/3q4/4P3/8/8/4K3 w - - 0 1", "4k3/8/8/3p4/8/8/8/4K3 w"},
        // A queen does not take a defended pawn.
        {"4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "4k3/8/4p3/3p4/8/8/8/3QK3 w"},
        // In check, the one evasion is played; mated, there is no quiet position.
        {"4k3/8/8/8/8/8/3PPP2/3QKr2 w - - 0 1", "4k3/8/8/8/8/8/3PPP2/3Q1K2 b"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", ""},
    };
    for (const auto& c : cases) {
        position quiet{};
        const bool found = quiet_position(fen_position(c.fen), quiet);
        EXPECT_EQ(found, *c.quiet != '\0') << c.fen;
        if (found) {
            EXPECT_EQ(placement_and_side(quiet), c.quiet) << c.fen;
        }
    }
}

TEST_F(Tune, EveryEvaluationUsesTheWeightsInForceNotTheCachedPawnSums)
{
    // Doubled white pawns; the pawn table would keep the first sum.
    std::vector<labelled_position> set(1);
    set[0].pos = fen_position("4k3/8/8/8/8/4P3/4P3/4K3 b - - 0 1");
    prepare_evaluation(set[0].pos);
    set[0].stage = static_cast<std::int8_t>(stage);
    set[0].result = 1.0f;
    std::vector<int> before, after;
    evaluate_positions(set, before);
    DOUBLED_PAWN += 40;
    evaluate_positions(set, after);
    EXPECT_EQ(after[0], before[0] - 40);  // for White, though Black is to move
    piece_value[PAWN] += 10;
    evaluate_positions(set, after);
    EXPECT_EQ(after[0], before[0] - 40 + 20);
}

TEST_F(Tune, ScaleAndErrorOfAHandMadeSet)
{
    // Scores for White with their results.
    const auto make = [](const std::vector<float>& results) {
        std::vector<labelled_position> set(results.size());
        for (std::size_t i = 0; i < results.size(); ++i)
            set[i].result = results[i];
        return set;
    };
    EXPECT_DOUBLE_EQ(logistic(0.01, 0), 0.5);
    EXPECT_NEAR(logistic(0.01, 100), 1.0 / (1.0 + std::exp(-1.0)), 1e-15);

    const struct {
        std::vector<float> results;
        std::vector<int> scores;
        double k;
        double error;
    } errors[] = {
        {{1.0f}, {0}, 0.01, 0.25},
        {{0.5f, 0.5f}, {300, -300}, 0.01, std::pow(0.5 - logistic(0.01, 300), 2)},
        {{1.0f, 0.0f},
         {100, 100},
         0.02,
         (std::pow(1 - logistic(0.02, 100), 2) + std::pow(logistic(0.02, 100), 2)) / 2},
    };
    for (const auto& c : errors)
        EXPECT_NEAR(mean_error(make(c.results), c.scores, c.k), c.error, 1e-12);

    // logistic(k, 200) = 0.75 when k = ln 3 / 200: the error is 0 there.
    const std::vector<labelled_position> set = make({0.75f, 0.25f, 0.75f});
    const double k = fit_scale(set, {200, -200, 200});
    EXPECT_NEAR(k, std::log(3.0) / 200, 1e-6);
    EXPECT_NEAR(mean_error(set, {200, -200, 200}, k), 0.0, 1e-12);
}

TEST_F(Tune, TheLocalSearchKeepsEveryWeightInItsRange)
{
    // White's rooks connected on the d-file; Black's on their back rank are
    // not. Wins call for a higher weight, losses for a lower one, beyond
    // the ends of its range.
    const int key = parameter_index("CONNECTED_ROOKS");
    ASSERT_GE(key, 0);
    const parameter& p = parameters[key];
    const struct {
        float result;
        int start;
        int end;
    } cases[] = {{1.0f, p.max_value - 10, p.max_value}, {0.0f, p.min_value + 10, p.min_value}};
    for (const auto& c : cases) {
        std::vector<labelled_position> set(2);
        set[0].pos = fen_position("r3k2r/pppppppp/8/8/3R4/8/PPPPPPPP/3RK3 w - - 0 1");
        set[1].pos = fen_position("r3k2r/pppppppp/8/8/3R4/8/PPPPPPPP/3RK3 b - - 0 1");
        for (labelled_position& l : set) {
            prepare_evaluation(l.pos);
            l.stage = static_cast<std::int8_t>(stage);
            l.result = c.result;
        }
        *p.value = c.start;
        std::vector<int> seen;
        local_search(set, set, 0.001, {{key, 300}}, 5, [&](const pass_report&) { seen.push_back(*p.value); });
        ASSERT_FALSE(seen.empty());
        for (int v : seen) {
            EXPECT_GE(v, p.min_value);
            EXPECT_LE(v, p.max_value);
        }
        EXPECT_EQ(*p.value, c.end);
        reset_parameters();
    }
}

TEST_F(Tune, TheActivityWeightsAreFittedFromTheirBuiltInZero)
{
    // Every activity weight is among those fitted, with a step that moves it.
    const char* const activity[] = {"MOBILITY_KNIGHT",  "MOBILITY_BISHOP", "MOBILITY_ROOK",
                                    "MOBILITY_QUEEN",   "KING_ATTACK",     "PASSER_KING_DISTANCE",
                                    "PASSER_FREE_PATH", "ROOK_ON_SEVENTH"};
    const std::vector<tuned_weight> weights = evaluation_weights();
    for (const char* name : activity) {
        const int key = parameter_index(name);
        ASSERT_GE(key, 0) << name;
        EXPECT_EQ(parameters[key].default_value, 0) << name;
        int found = 0;
        for (const tuned_weight& w : weights)
            if (w.index == key) {
                ++found;
                EXPECT_GE(w.step, 1) << name;
            }
        EXPECT_EQ(found, 1) << name;
    }

    // A free bishop against one hemmed in by its own pawn, and the same
    // the other way round: when the side with the free bishop scores 3 of
    // 4, the fit gives mobility a weight above 0; when it scores 1 of 4,
    // below 0.
    const int key = parameter_index("MOBILITY_BISHOP");
    const parameter& p = parameters[key];
    const char* const white_free = "b3k3/1p6/8/8/8/8/7P/B3K3 w - - 0 1";
    const char* const black_free = "b3k3/7p/8/8/8/8/1P6/B3K3 w - - 0 1";
    for (const float free_side_scores : {0.75f, 0.25f}) {
        std::vector<labelled_position> set(2);
        set[0].pos = fen_position(white_free);
        set[0].result = free_side_scores;
        set[1].pos = fen_position(black_free);
        set[1].result = 1.0f - free_side_scores;
        for (labelled_position& l : set) {
            prepare_evaluation(l.pos);
            l.stage = static_cast<std::int8_t>(stage);
        }
        std::vector<int> scores;
        evaluate_positions(set, scores);
        const double k = 0.004;
        const double before = mean_error(set, scores, k);
        const double after = local_search(set, set, k, {{key, 1}}, 200, nullptr);
        EXPECT_LT(after, before);
        if (free_side_scores > 0.5f) {
            EXPECT_GT(*p.value, 0);
        } else {
            EXPECT_LT(*p.value, 0);
        }
        EXPECT_GE(*p.value, p.min_value);
        EXPECT_LE(*p.value, p.max_value);
        reset_parameters();
    }
}

TEST_F(Tune, ThePriorHoldsAWeightNearItsBuiltInValue)
{
    const int rooks = parameter_index("CONNECTED_ROOKS"), queen = parameter_index("QUEEN_VALUE");
    ASSERT_GE(rooks, 0);
    ASSERT_GE(queen, 0);
    const parameter& p = parameters[rooks];

    // The distance counts each weight in units of its built-in value, and
    // in units of PRIOR_SCALE_FLOOR when that value is small.
    const struct {
        int rooks_off, queen_off;
        double distance;
    } distances[] = {{0, 0, 0.0},
                     {PRIOR_SCALE_FLOOR, 0, 1.0},
                     {-2 * PRIOR_SCALE_FLOOR, 0, 4.0},
                     {0, 100, 0.01}};
    for (const auto& d : distances) {
        *p.value = p.default_value + d.rooks_off;
        *parameters[queen].value = parameters[queen].default_value + d.queen_off;
        EXPECT_NEAR(prior_distance({{rooks, 1}, {queen, 1}}), d.distance, 1e-12);
        reset_parameters();
    }

    // White's rooks are connected and Black's not; White scored 3 of 4.
    // Without a prior the fit drives the weight to the score that says 75 %,
    // hundreds of points; a strong prior keeps it near where it was built.
    std::vector<labelled_position> set(1);
    set[0].pos = fen_position("r3k2r/pppppppp/8/8/3R4/8/PPPPPPPP/3RK3 w - - 0 1");
    prepare_evaluation(set[0].pos);
    set[0].stage = static_cast<std::int8_t>(stage);
    set[0].result = 0.75f;
    int fitted[2] = {};
    const double priors[2] = {0.0, 0.01};
    for (int i = 0; i < 2; ++i) {
        local_search(set, set, 0.004, {{rooks, 64}}, 100, nullptr, priors[i]);
        fitted[i] = *p.value;
        reset_parameters();
    }
    EXPECT_GT(fitted[0] - p.default_value, 100);
    EXPECT_LT(std::abs(fitted[1] - p.default_value), 20);
    EXPECT_GT(fitted[1], p.default_value);
}

TEST_F(Tune, TheWrittenFileReadsBackToTheSameValues)
{
    int n = 0;
    for (const parameter& p : parameters) {
        // Each end of the ranges, and values between.
        *p.value = n % 3 == 0 ? p.min_value : n % 3 == 1 ? p.max_value : p.default_value + n;
        ++n;
    }
    std::vector<int> written;
    for (const parameter& p : parameters)
        written.push_back(*p.value);
    const std::string path = "tune_test_" + std::to_string(getpid()) + ".par";
    ASSERT_TRUE(write_file_whole(path, parameter_file_text({"fitted to nothing", "", "# twice # marked"})));

    reset_parameters();
    const std::vector<std::string> messages = read_parameters_said(path);
    EXPECT_TRUE(messages.empty()) << messages.front();
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        EXPECT_EQ(*parameters[i].value, written[i]) << parameters[i].name;
    std::remove(path.c_str());
}

TEST_F(Tune, AWriteThatFailsLeavesTheOldFile)
{
    const std::string path = "tune_test_old_" + std::to_string(getpid()) + ".par";
    const std::string old_text = "BAD_BISHOP 3\n";
    ASSERT_TRUE(write_file_whole(path, old_text));

    // Files may grow to 64 bytes only: the new file cannot be written whole.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*const old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = write_file_whole(path, parameter_file_text({"new"}));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);

    std::string text;
    ASSERT_TRUE(read_small_file(path, 1000, text));
    EXPECT_EQ(text, old_text);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "the unfinished file stays behind";
    std::remove(path.c_str());
}

TEST_F(Tune, TheShippedFilesHoldTheDefaultsAndFittedEvaluationWeights)
{
    const struct {
        const char* file;
        bool defaults;
    } files[] = {{QUORVEL_DATA "/search-default.par", true}, {QUORVEL_DATA "/search-tuned.par", false}};
    for (const auto& f : files) {
        for (const parameter& p : parameters)
            *p.value = -12345;
        EXPECT_TRUE(read_parameters_said(f.file).empty()) << f.file;
        std::vector<bool> fitted(PARAMETER_COUNT, false);
        for (const tuned_weight& w : evaluation_weights())
            fitted[w.index] = true;
        // The selective search's keys, which the shipped file sets by matches;
        // every other key of the search stays at its built-in value.
        const std::vector<std::string> selective = {
            "KILLER_MOVES",      "LMR_DEPTH",          "LMR_MOVES",       "LMR_REDUCTION",
            "STATIC_NULL_DEPTH", "STATIC_NULL_MARGIN", "FUTILITY_MARGIN", "FUTILITY_DEPTH",
            "LMR_SCALE",         "LMP_DEPTH",          "LMP_MOVES",       "NULL_MOVE_DIVISOR",
            "SEE_QUIESCE",       "SEE_ORDER",          "HISTORY_GRAVITY", "COUNTER_MOVES",
            "TIME_STABLE",       "TIME_CHANGED",       "SEE_PRUNE_DEPTH", "OWN_HASH_MOVE"};
        for (int i = 0; i < PARAMETER_COUNT; ++i) {
            const parameter& p = parameters[i];
            EXPECT_GE(*p.value, p.min_value) << f.file << " " << p.name;
            EXPECT_LE(*p.value, p.max_value) << f.file << " " << p.name;
            const bool chosen_by_matches =
                std::find(selective.begin(), selective.end(), std::string(p.name)) != selective.end();
            if (f.defaults || (!fitted[i] && !chosen_by_matches)) {
                EXPECT_EQ(*p.value, p.default_value) << f.file << " " << p.name;
            }
        }
        reset_parameters();
    }
}

}  // namespace
