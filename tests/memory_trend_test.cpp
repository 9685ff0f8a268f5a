// SPDX-License-Identifier: GPL-3.0-or-later
// The soak tool's memory check: growth that levels off passes, growth that
// keeps its pace is a leak, and a run too short to tell says so.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tool_util.h"

namespace {

// Resident memory after each of games games, in kB, from a curve.
std::vector<long> samples(int games, const std::function<double(int)>& curve)
{
    std::vector<long> kb;
    for (int g = 1; g <= games; ++g)
        kb.push_back(10800 + std::lround(curve(g)));
    return kb;
}

}  // namespace

TEST(MemoryTrend, TellsAPlateauFromALeak)
{
    const struct {
        const char* what;
        int games;
        std::function<double(int)> curve;
        memory_verdict verdict;
    } cases[] = {
        {"flat", 200, [](int) { return 0.0; }, MEMORY_FLAT},
        {"noise", 200, [](int g) { return g % 2 ? 200.0 : -200.0; }, MEMORY_FLAT},
        {"filling tables, level at game 150", 200, [](int g) { return 3000 * (1 - std::exp(-g / 50.0)); },
         MEMORY_LEVELS_OFF},
        {"filling tables, 70 games", 70, [](int g) { return 3000 * (1 - std::exp(-g / 20.0)); },
         MEMORY_LEVELS_OFF},
        {"a step, then flat", 200, [](int g) { return g < 60 ? 0.0 : 5000.0; }, MEMORY_LEVELS_OFF},
        {"steady leak", 200, [](int g) { return 10.0 * g; }, MEMORY_LEAK},
        {"leak from game 120", 200, [](int g) { return g < 120 ? 0.0 : 30.0 * (g - 120); }, MEMORY_LEAK},
        {"small steady leak", 200, [](int g) { return 8.0 * g; }, MEMORY_LEAK},
        {"steady growth over 30 games", 30, [](int g) { return 100.0 * g; }, MEMORY_UNDECIDED},
    };
    const long max_growth_kb = 1024;
    for (const auto& c : cases) {
        const std::vector<long> kb = samples(c.games, c.curve);
        const std::size_t from = static_cast<std::size_t>(c.games / 5 - 1);
        const memory_trend t = memory_trend_of(kb, from, max_growth_kb);
        EXPECT_EQ(t.verdict, c.verdict) << c.what << ": " << t.early_kb << " kB, then " << t.late_kb << " kB";
        const std::size_t middle = from + (kb.size() - 1 - from) / 2;
        EXPECT_EQ(t.early_kb, kb[middle] - kb[from]) << c.what;
        EXPECT_EQ(t.late_kb, kb.back() - kb[middle]) << c.what;
    }
    // One game after the baseline, or none: nothing to judge.
    EXPECT_EQ(memory_trend_of({10800, 90000}, 1, max_growth_kb).verdict, MEMORY_FLAT);
    EXPECT_EQ(memory_trend_of({}, 0, max_growth_kb).verdict, MEMORY_FLAT);
}
