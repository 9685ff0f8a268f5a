// SPDX-License-Identifier: GPL-3.0-or-later
// The console engine's command loop driven in-process through pipes, as the
// fuzz target drives it: loops run one after another in one process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"
#include "test_util.h"
#include "uci/uci.h"

namespace {

std::vector<std::string> answers;

void record_bestmove(const position& p, move best)
{
    answers.push_back(position_to_fen(p) + " " + coord_text(best));
}

// Runs the loop once on the lines; returns what it printed.
std::string run_loop(const std::string& lines)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fds[1]);
    testing::internal::CaptureStdout();
    uci_loop(fds[0]);
    close(fds[0]);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(UciLoop, ALoopAfterOneThatEndedInASearchStillAnswers)
{
    init_engine_for_tests();
    size_tables(1);
    game.book_on = 0;
    uci_bestmove_hook = record_bestmove;
    answers.clear();

    // The infinite search meets the end of its input and ends the loop as a quit.
    const std::string first = run_loop("position startpos\ngo infinite\n");
    EXPECT_NE(first.find("bestmove "), std::string::npos) << first;
    const std::string second = run_loop("position startpos moves e2e4\ngo depth 2\nisready\n");
    EXPECT_NE(second.find("bestmove "), std::string::npos) << second;

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rfind("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 ", 0), 0u)
        << answers[1];
    uci_bestmove_hook = nullptr;
    free_tables();
}

// ---- The console engine's clock ------------------------------------------------

// Budgets at the start of common controls, and at their edges.
TEST(UciBudget, Figures)
{
    struct {
        std::int64_t clock_ms, increment_ms;
        int moves_to_go;  // half-moves
        std::int64_t budget;
        const char* why;
    } const cases[] = {
        {10000, 100, 0, 780, "10+0.1: (9450 / 30 + 75) twice"},
        {60000, 1000, 0, 5162, "60+1: (54950 / 30 + 750) twice"},
        {300000, 0, 80, 9834, "40 moves in 5 minutes: (299950 / 61) twice"},
        {20000, 0, 2, 11970, "the last move before the control: half the clock and a tenth more"},
        {300000, 0, 0, 19996, "sudden death: a fifteenth"},
        {400, 100, 0, 75, "below the floor: three quarters of the increment"},
        {100, 5000, 2, 50, "never more than the clock minus 50 ms"},
        {0, 100, 0, 0, "nothing left: move at once"},
        {40, 0, 0, 0, "less than the reserve: move at once"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uci_budget(c.clock_ms, c.increment_ms, c.moves_to_go), c.budget) << c.why;
}

// The bounds every budget keeps, over a grid of clocks, increments and
// moves to go.
TEST(UciBudget, Bounds)
{
    const std::int64_t clocks[] = {0, 30, 50, 99, 250, 700, 1500, 5000, 10000, 60000, 300000, 3600000};
    const std::int64_t increments[] = {0, 10, 100, 1000, 5000};
    const int to_go[] = {0, 1, 2, 3, 6, 20, 40, 80, 200};
    for (const std::int64_t clock : clocks)
        for (const std::int64_t inc : increments)
            for (const int moves : to_go) {
                const std::int64_t budget = uci_budget(clock, inc, moves);
                const std::string where =
                    std::to_string(clock) + "+" + std::to_string(inc) + " to go " + std::to_string(moves);
                EXPECT_GE(budget, 0) << where;
                // 50 ms and a twentieth of the clock stay unspent.
                EXPECT_LE(budget, std::max<std::int64_t>(0, clock - std::max<std::int64_t>(50, clock / 20)))
                    << where;
                // With many moves ahead, a few percent of the clock and
                // twice the increment at most.
                if (moves == 0 || moves >= 80) {
                    EXPECT_LE(budget, clock / 15 + 3 * inc / 2) << where;
                }
                // Most of the increment is used once the reserve allows.
                if (clock - std::max<std::int64_t>(50, clock / 20) >= inc) {
                    EXPECT_GE(budget, 3 * inc / 4) << where;
                }
                // Below the floor of five increments the clock grows back
                // even when the whole budget goes.
                if (inc > 0 && clock <= 50 + 5 * inc) {
                    EXPECT_LT(budget, inc) << where;
                }
                // More time on the clock never means less for the move,
                // and more moves to go never mean more.
                EXPECT_LE(budget, uci_budget(clock + 1000, inc, moves)) << where;
                if (moves > 0) {
                    EXPECT_GE(budget, uci_budget(clock, inc, moves + 2)) << where;
                }
            }
}

// Whole games on the budget alone: every move spends all of its budget and
// 10 ms more on the way to the GUI. The clock never runs out; with an
// increment and no time control ahead, each move from the 20th on starts
// with the floor of five increments on the clock. Nor is time hoarded: the
// first twenty moves take more than a sixtieth of the base time each.
TEST(UciBudget, GamesNeverRunOutOfTime)
{
    struct {
        std::int64_t base_ms, increment_ms;
        int moves_per_control;   // 0: the whole game
        std::int64_t lowest_ms;  // on the clock at the start of a move from the 20th on
    } const controls[] = {
        {10000, 100, 0, 550},  {60000, 1000, 0, 5050}, {2000, 50, 0, 300},
        {1000, 1000, 0, 1000}, {300000, 0, 40, 500},   {300000, 3000, 40, 10000},
    };
    for (const auto& c : controls) {
        const std::string name = std::to_string(c.moves_per_control) + "/" + std::to_string(c.base_ms) + "+" +
                                 std::to_string(c.increment_ms);
        std::int64_t clock = c.base_ms;
        std::int64_t opening = 0;
        for (int played = 0; played < 300; ++played) {
            if (played >= 20) {
                EXPECT_GE(clock, c.lowest_ms) << name << " move " << played + 1;
            }
            const int to_go =
                c.moves_per_control ? 2 * (c.moves_per_control - played % c.moves_per_control) : 0;
            const std::int64_t spent = uci_budget(clock, c.increment_ms, to_go) + 10;
            if (played < 20)
                opening += spent;
            clock -= spent;
            ASSERT_GE(clock, 0) << name << " move " << played + 1;
            clock += c.increment_ms;
            if (c.moves_per_control && (played + 1) % c.moves_per_control == 0)
                clock += c.base_ms;
        }
        EXPECT_GT(opening, 20 * (c.base_ms / 60)) << name;
    }
}
