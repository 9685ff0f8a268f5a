// SPDX-License-Identifier: GPL-3.0-or-later
// The console engine as a real process: positions, perft with divide, the
// board display and refused lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "test_util.h"

namespace {

// Runs the console engine on the given input and returns what it printed.
std::string run_console(const std::string& input)
{
    // One file per test: CTest runs the tests in parallel.
    const std::string script = testing::TempDir() + "console_" +
                               testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::ofstream(script) << input;
    const std::string command = std::string(QUORVEL_UCI) + " < " + script + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buf[4096];
    while (pipe && std::fgets(buf, sizeof buf, pipe))
        output += buf;
    if (pipe)
        pclose(pipe);
    return output;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(Console, PerftDivideFromStartAndAfterMoves)
{
    const std::string out = run_console("go perft 2\nposition startpos moves e2e4 e7e5\ngo perft 1\nquit\n");
    EXPECT_TRUE(contains(out, "e2e4: 20\n")) << out;
    EXPECT_TRUE(contains(out, "\nNodes searched: 400\n")) << out;
    EXPECT_TRUE(contains(out, "g1f3: 1\n")) << out;
    EXPECT_TRUE(contains(out, "\nNodes searched: 29\n")) << out;
}

TEST(Console, DisplayShowsBoardFenAndKey)
{
    const std::string out = run_console("d\nposition fen 8/8/8/8/8/8/8/K6k b - - 3 40\nd\n");
    EXPECT_TRUE(contains(out, "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n")) << out;
    EXPECT_TRUE(contains(out, "Key: 33B450506EE91652\n")) << out;
    EXPECT_TRUE(contains(out, "Fen: 8/8/8/8/8/8/8/K6k b - - 3 40\n")) << out;
    EXPECT_TRUE(contains(out, "1  K . . . . . . k\n")) << out;
}

TEST(Console, PromotionAndCastlingMovesAreMatchedToTheList)
{
    const std::string out =
        run_console("position fen r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1 moves b7a8n e8g8 e1c1\nd\n");
    EXPECT_TRUE(contains(out, "Fen: N4rk1/8/8/8/8/8/8/2KR3R b - - 2 2\n")) << out;
}

TEST(Console, BadLinesAreExplainedAndChangeNothing)
{
    const std::string out =
        run_console("position startpos moves e2e4\n"
                    "position startpos moves e2e5\n"
                    "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1\n"
                    "position fen 8/8/8/8/8/8/8/8 w - - 0 1\n"
                    "position sideways\n"
                    "go perft x\n"
                    "go perft 0\n"
                    "frobnicate\n"
                    "position startpos moves e7e5\n"
                    "d\ngo fishing\nquit\n");
    EXPECT_TRUE(contains(
        out, "info string position: e2e5 is not a legal move after 0 moves; the position is unchanged"))
        << out;
    EXPECT_TRUE(contains(out, "info string position fen: FEN")) << out;
    EXPECT_TRUE(contains(out, "info string position needs startpos or fen, not sideways")) << out;
    EXPECT_TRUE(contains(out, "info string perft depth must be a number from 1 to 20, not x")) << out;
    EXPECT_TRUE(contains(out, "info string perft depth must be a number from 1 to 20, not 0")) << out;
    EXPECT_TRUE(contains(out, "info string unknown command: frobnicate")) << out;
    // A go with a word it cannot read still ends in a move.
    EXPECT_TRUE(contains(out, "info string go: unknown word fishing ignored\n")) << out;
    EXPECT_TRUE(contains(out, "\nbestmove ")) << out;
    // e7e5 is illegal with White to move: the position set by the last
    // good line, after e2e4, stays.
    EXPECT_TRUE(contains(out, "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n")) << out;
}
