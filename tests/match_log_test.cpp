// SPDX-License-Identifier: GPL-3.0-or-later
// Match logs read back and totalled: which engine played which move, and
// what the games add up to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "match_log.h"

namespace {

const char* const TIME_HEAD =
    "  ms used / on the clock / to the last info line / running / waiting for a CPU:";

std::vector<logged_game> read_text(const std::string& text, int log = 0)
{
    std::istringstream in(text);
    std::vector<logged_game> games;
    read_match_log(in, log, games);
    return games;
}

TEST(MatchLog, GameLinesAreReadWholeOrNotAtAll)
{
    struct {
        const char* line;
        bool read;
        int number, white, score, plies;
        const char* ending;
    } const cases[] = {
        {"game 7: engine 2 - engine 1 1-0 (checkmate), 129 plies", true, 7, 2, 1, 129, "checkmate"},
        {"game 1: engine 1 - engine 2 0-1 (time loss), 271 plies", true, 1, 1, -1, 271, "time loss"},
        {"game 12: engine 1 - engine 2 1/2-1/2 (insufficient material), 88 plies", true, 12, 1, 0, 88,
         "insufficient material"},
        {"game 3: engine 1 - engine 2 1-0 (engine would not start), 0 plies", true, 3, 1, 1, 0,
         "engine would not start"},
        // not a result, not the two engines, no plies, not a game line
        {"game 4: engine 1 - engine 2 *-* (checkmate), 10 plies", false, 0, 0, 0, 0, ""},
        {"game 5: engine 1 - engine 1 1-0 (checkmate), 10 plies", false, 0, 0, 0, 0, ""},
        {"game 6: engine 1 - engine 3 1-0 (checkmate), 10 plies", false, 0, 0, 0, 0, ""},
        {"game 8: engine 1 - engine 2 1-0 (checkmate)", false, 0, 0, 0, 0, ""},
        {"game 9: engine 1 - engine 2 1-0 (checkmate), -3 plies", false, 0, 0, 0, 0, ""},
        {"e2e4 e7e5 g1f3", false, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const std::vector<logged_game> games = read_text(std::string(c.line) + "\n", 3);
        ASSERT_EQ(games.size(), c.read ? 1u : 0u) << c.line;
        if (!c.read)
            continue;
        const logged_game& g = games[0];
        EXPECT_EQ(g.log, 3) << c.line;
        EXPECT_EQ(g.number, c.number) << c.line;
        EXPECT_EQ(g.white_engine, c.white) << c.line;
        EXPECT_EQ(g.score, c.score) << c.line;
        EXPECT_EQ(g.plies, c.plies) << c.line;
        EXPECT_EQ(g.ending, c.ending) << c.line;
        EXPECT_TRUE(g.moves.empty()) << c.line;
    }
}

// A time line belongs to the game just before it; one that cannot be read
// leaves that game without times but keeps its result.
TEST(MatchLog, TimeLinesGoWithTheirGame)
{
    const std::string text = std::string(TIME_HEAD) + " 5/100/1/5/0\n" +  // before any game: passed over
                             "game 1: engine 1 - engine 2 1-0 (checkmate), 5 plies\n"
                             "e2e4 e7e5 d1h5 b8c6 f1c4\n" +
                             TIME_HEAD + " 10/1000/5/10/0 20/990/7/20/0 30/980\n" +
                             "game 2: engine 2 - engine 1 0-1 (repetition), 4 plies\n"
                             "g1f3 g8f6 f3g1 f6g8\n" +
                             TIME_HEAD + " 10/1000 x/990\n" +
                             "game 3: engine 1 - engine 2 1-0 (checkmate), 3 plies\n"
                             "e2e4 e7e5 d1h5\n" +
                             TIME_HEAD + "\n" + TIME_HEAD + " 1/2\n";  // the second line has no game
    const std::vector<logged_game> games = read_text(text);
    ASSERT_EQ(games.size(), 3u);
    ASSERT_EQ(games[0].moves.size(), 3u);
    EXPECT_EQ(games[0].moves[1].used_ms, 20);
    EXPECT_EQ(games[0].moves[1].clock_ms, 990);
    EXPECT_EQ(games[0].moves[2].clock_ms, 980);
    EXPECT_TRUE(games[1].moves.empty());
    EXPECT_EQ(games[1].score, -1);
    EXPECT_TRUE(games[2].moves.empty());
}

// Three games, the first two after random openings of different lengths:
// each move must go to the engine whose side played it, also where a time
// loss lists the move that was never played.
TEST(MatchLog, TheTallySplitsTheMovesBetweenTheEngines)
{
    std::string text;
    // 2 random plies, then 4 engine moves: White (engine 1) plays the 1st
    // and 3rd, Black (engine 2) the 2nd and 4th.
    text += "game 1: engine 1 - engine 2 1-0 (checkmate), 6 plies\nmoves\n";
    text += std::string(TIME_HEAD) + " 100/5000 200/6000 300/4900 400/5800\n";
    // 3 random plies, then 2 engine moves and a third not played: Black
    // (engine 2, White is engine 1) moves first, and engine 2 loses on
    // time with 500 ms on its clock.
    text += "game 2: engine 1 - engine 2 1-0 (time loss), 5 plies\nmoves\n";
    text += std::string(TIME_HEAD) + " 50/2000 60/900 800/500\n";
    // A long game: engine 2 has White, no random plies; the last move
    // leaves engine 1 (Black) 700 ms.
    text += "game 3: engine 2 - engine 1 1/2-1/2 (repetition), 130 plies\nmoves\n";
    text += TIME_HEAD;
    for (int i = 0; i < 130; ++i)
        text += i == 129 ? " 300/1000" : i == 128 ? " 100/3000" : " 10/9000";
    text += "\n";

    const std::vector<logged_game> games = read_text(text, 1);
    const match_tally t = tally_games(games);
    EXPECT_EQ(t.games, 3);
    EXPECT_EQ(t.wins, 2);
    EXPECT_EQ(t.draws, 1);
    EXPECT_EQ(t.losses, 0);
    EXPECT_EQ(t.white_wins, 2);
    EXPECT_EQ(t.drawn, 1);
    EXPECT_EQ(t.endings.at("time loss"), 1);
    EXPECT_EQ(t.endings.at("checkmate"), 1);
    EXPECT_EQ(t.faults, 1);

    const clock_use& one = t.engine[0];
    const clock_use& two = t.engine[1];
    EXPECT_EQ(one.time_losses, 0);
    EXPECT_EQ(two.time_losses, 1);
    EXPECT_EQ(one.games, 3);
    EXPECT_EQ(two.games, 3);
    // engine 1: 100, 300 (game 1); 60 (game 2); 65 Black moves in game 3
    EXPECT_EQ(one.moves, 2 + 1 + 65);
    EXPECT_EQ(two.moves, 2 + 2 + 65);
    EXPECT_EQ(one.longest_ms, 300);
    EXPECT_EQ(two.longest_ms, 800);
    // engine 2's unplayed move began with 500 ms and used 800
    EXPECT_EQ(two.least_left_ms, -300);
    EXPECT_EQ(games[two.least_left_game].number, 2);
    EXPECT_EQ(one.least_left_ms, 700);
    EXPECT_EQ(games[one.least_left_game].number, 3);
    EXPECT_EQ(games[one.least_left_game].log, 1);
    EXPECT_EQ(two.begun_under_1s, 1);
    EXPECT_EQ(two.begun_under_half_s, 0);
    EXPECT_EQ(one.begun_under_1s, 1);  // 900 in game 2; 1000 in game 3 is not under
    EXPECT_EQ(one.begun_under_half_s, 0);
    // Only game 3 is long: engine 1 ended it with 700 ms, engine 2 with 2900.
    ASSERT_EQ(one.long_game_end_ms.size(), 1u);
    EXPECT_EQ(median_end_clock(one), 700);
    EXPECT_EQ(median_end_clock(two), 2900);
    // Moves are numbered in each game: engine 1's 65 moves of game 3 reach
    // the fourth phase (61-80), not the last.
    EXPECT_EQ(one.phase_moves[0], 2 + 1 + 20);
    EXPECT_EQ(one.phase_moves[3], 5);
    EXPECT_EQ(one.phase_moves[clock_use::PHASES - 1], 0);
    EXPECT_EQ(one.phase_total_ms[3], 4 * 10 + 300);  // its last move took 300
}

}  // namespace
