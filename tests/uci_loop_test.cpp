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
