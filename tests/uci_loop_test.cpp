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

// The share of the clock a move gets, as the console engine and the game
// window compute it from one rule: the engine in whole milliseconds with a
// reserve kept back, the window in single-precision seconds.
TEST(ClockShare, BothCallersKeepTheirFigures)
{
    struct {
        std::int64_t clock_ms, increment_ms;
        int moves_to_go;
        std::int64_t budget;
    } const engine_cases[] = {
        {300000, 0, 0, 11999},   // 0.04f at double precision: just under 12 s
        {60000, 1000, 10, 6454}, // 60000 / 11 + 1000
        {1000, 0, 0, 39},
        {0, 100, 0, 0},          // nothing left: move at once
        {100, 5000, 2, 50},      // never more than the clock minus the reserve
        {600000, 0, 30, 23999},  // 30 to go counts as a long way off
    };
    for (const auto& c : engine_cases)
        EXPECT_EQ(uci_budget(c.clock_ms, c.increment_ms, c.moves_to_go), c.budget)
            << c.clock_ms << " " << c.increment_ms << " " << c.moves_to_go;
    EXPECT_EQ(static_cast<int>(clock_share(300.0f, 0)), 11);
    EXPECT_EQ(static_cast<int>(clock_share(30.0f, 2)), 10);
    EXPECT_EQ(static_cast<int>(clock_share(299.9f, 24)), 11);
}
