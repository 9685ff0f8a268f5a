// SPDX-License-Identifier: GPL-3.0-or-later
// What quorvel-match makes of a score: the Elo difference with its
// interval, and the sequential test that ends a match early.
#include <gtest/gtest.h>

#include <cmath>

#include "tool_util.h"

namespace {

TEST(MatchStats, EloAndIntervalFromWinsDrawsAndLosses)
{
    struct {
        int wins, draws, losses;
        double elo, low, high;
    } const cases[] = {
        // a 1,000-game match: 57.4 %
        {475, 197, 328, 51.4, 32.1, 71.1},
        // the same score as wins and losses only spreads wider
        {574, 0, 426, 51.8, 30.2, 73.8},
        // even
        {30, 40, 30, 0.0, -53.2, 53.2},
        // the other side of the first
        {328, 197, 475, -51.4, -71.1, -32.1},
    };
    for (const auto& c : cases) {
        const elo_estimate e = elo_of(c.wins, c.draws, c.losses);
        EXPECT_NEAR(e.elo, c.elo, 0.05) << c.wins << " " << c.draws << " " << c.losses;
        EXPECT_NEAR(e.low, c.low, 0.05) << c.wins << " " << c.draws << " " << c.losses;
        EXPECT_NEAR(e.high, c.high, 0.05) << c.wins << " " << c.draws << " " << c.losses;
    }
}

TEST(MatchStats, ScoresWithoutASpreadDoNotDivideByZero)
{
    const elo_estimate all_won = elo_of(10, 0, 0);
    EXPECT_TRUE(std::isinf(all_won.elo) && all_won.elo > 0);
    const elo_estimate all_drawn = elo_of(0, 12, 0);
    EXPECT_EQ(all_drawn.elo, 0.0);
    EXPECT_EQ(all_drawn.low, 0.0);
    EXPECT_EQ(all_drawn.high, 0.0);
    const elo_estimate none = elo_of(0, 0, 0);
    EXPECT_FALSE(std::isnan(none.elo));
    EXPECT_EQ(sprt_llr(0, 0, 0, 0, 10), 0.0);
    EXPECT_EQ(sprt_llr(0, 12, 0, 0, 10), 0.0);
    EXPECT_EQ(sprt_llr(7, 0, 0, 0, 10), 0.0);
}

TEST(MatchStats, SprtLikelihoodRatio)
{
    // 60 wins, 20 draws, 20 losses: 70 %, points variance 0.16 a game.
    // Between 0 Elo (50 %) and the Elo of 60 %: 100 * 0.1 * 0.3 / 0.32.
    const double elo60 = 400 * std::log10(0.6 / 0.4);
    EXPECT_NEAR(sprt_llr(60, 20, 20, 0, elo60), 9.375, 1e-9);
    // Halfway between the two hypotheses the evidence is nil; below it
    // it favours the lower one, mirrored.
    EXPECT_NEAR(sprt_llr(55, 0, 45, 0, elo60), 0.0, 1e-9);
    EXPECT_NEAR(sprt_llr(20, 20, 60, -elo60, 0), -sprt_llr(60, 20, 20, 0, elo60), 1e-9);
    EXPECT_LT(sprt_llr(45, 10, 45, 0, elo60), 0.0);
}

TEST(MatchStats, SprtVerdictAtItsBounds)
{
    // alpha = beta = 0.05: bounds -2.944 and +2.944
    struct {
        double llr;
        int verdict;
    } const cases[] = {{2.95, 1}, {2.94, 0}, {0.0, 0}, {-2.94, 0}, {-2.95, -1}, {40.0, 1}, {-40.0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(sprt_verdict(c.llr, 0.05, 0.05), c.verdict) << c.llr;
    // a looser alpha accepts the stronger Elo sooner
    EXPECT_EQ(sprt_verdict(2.5, 0.10, 0.05), 1);
    EXPECT_EQ(sprt_verdict(-2.5, 0.10, 0.05), 0);
}

TEST(ToolOptions, DecimalNumbersAreReadWholeAndWithinTheirRange)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"0.05", true, 0.05}, {"1e-4", true, 1e-4}, {"0", true, 0.0},   {"1", true, 1.0},
                 {"", false, 0},       {"x", false, 0},      {"0.5s", false, 0}, {"-0.1", false, 0},
                 {"1.5", false, 0},    {"nan", false, 0},    {"inf", false, 0},  {" ", false, 0}};
    for (const auto& c : cases) {
        double v = -7;
        EXPECT_EQ(read_double(c.text, 0.0, 1.0, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text << ": a refused text leaves the value alone";
    }
}

}  // namespace
