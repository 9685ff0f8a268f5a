// SPDX-License-Identifier: GPL-3.0-or-later
// The match tool's xboard side: how it reads an engine's lines and sets
// its clock, and whole matches of the console engine against a small fake
// xboard engine that plays, resigns, claims, refuses and hangs as told
// (and against Fairy-Max where it is installed).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match_log.h"
#include "xboard_engine.h"

namespace {

TEST(XboardLines, EachLineIsReadAsWhatItSays)
{
    struct Case {
        const char* line;
        xboard_line_kind kind;
        const char* move;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"move e2e4", XBOARD_MOVE, "e2e4", 0, ""},
        {"move e7e8q", XBOARD_MOVE, "e7e8q", 0, ""},
        {"move e1g1", XBOARD_MOVE, "e1g1", 0, ""},
        {"move O-O-O", XBOARD_MOVE, "O-O-O", 0, ""},
        {"move Nf3\r", XBOARD_MOVE, "Nf3", 0, ""},
        {"12. ... e7e5", XBOARD_MOVE, "e7e5", 0, ""},
        {"3... Nf6", XBOARD_MOVE, "Nf6", 0, ""},
        {"My move is: e7e5", XBOARD_MOVE, "e7e5", 0, ""},
        {"my move is : d2d4", XBOARD_MOVE, "d2d4", 0, ""},
        {"move", XBOARD_NOISE, "", 0, ""},
        {"moves are hard", XBOARD_NOISE, "", 0, ""},
        {"  9    -13     4    52391  e7-e5  Nb1-c3  Nb8-c6", XBOARD_THINKING, "", 0, ""},
        {" 1     15        0          3 c7c5", XBOARD_THINKING, "", 0, ""},
        {"# times @ 3749229413", XBOARD_NOISE, "", 0, ""},
        {"tellics say     Fairy-Max 5.0b", XBOARD_NOISE, "", 0, ""},
        {"tellics whisper depth=11; eval=-0.19", XBOARD_NOISE, "", 0, ""},
        {"telluser mate in 3", XBOARD_NOISE, "", 0, ""},
        {"offer draw", XBOARD_NOISE, "", 0, ""},
        {"Processor time ......... 0:00:00.19", XBOARD_NOISE, "", 0, ""},
        {"", XBOARD_NOISE, "", 0, ""},
        {"resign", XBOARD_RESIGN, "", 0, ""},
        {"0-1 {White resigns}", XBOARD_RESULT, "", -1, "White resigns"},
        {"1-0 {White mates}", XBOARD_RESULT, "", 1, "White mates"},
        {"1/2-1/2 {Draw by repetition}", XBOARD_RESULT, "", 0, "Draw by repetition"},
        {"1-0", XBOARD_RESULT, "", 1, ""},
        {"1-0 {unclosed", XBOARD_RESULT, "", 1, "unclosed"},
        {"Illegal move: e2e5", XBOARD_ILLEGAL, "", 0, "Illegal move: e2e5"},
        {"Illegal move (no usermove): e2e4", XBOARD_ILLEGAL, "", 0, "Illegal move (no usermove): e2e4"},
        {"Error (unknown command): foo", XBOARD_ERROR, "", 0, "Error (unknown command): foo"},
        {"pong x", XBOARD_NOISE, "", 0, ""},
    };
    for (const Case& c : cases) {
        const xboard_line x = parse_xboard_line(c.line);
        EXPECT_EQ(x.kind, c.kind) << c.line;
        EXPECT_EQ(x.move, c.move) << c.line;
        EXPECT_EQ(x.result, c.result) << c.line;
        EXPECT_EQ(x.text, c.text) << c.line;
    }
    EXPECT_EQ(parse_xboard_line("pong 17").kind, XBOARD_PONG);
    EXPECT_EQ(parse_xboard_line("pong 17").pong, 17);
}

TEST(XboardLines, FeaturesKeepQuotedValuesWhole)
{
    using features = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* line;
        features expected;
    };
    const Case cases[] = {
        {"feature done=0", {{"done", "0"}}},
        {"feature myname=\"Fake Engine 1.0\" usermove=1 option=\"Style -combo a /// b\" done=1",
         {{"myname", "Fake Engine 1.0"},
          {"usermove", "1"},
          {"option", "Style -combo a /// b"},
          {"done", "1"}}},
        {"feature analyze=1 setboard=1 ping=1 ", {{"analyze", "1"}, {"setboard", "1"}, {"ping", "1"}}},
        {"feature myname=\"no end", {{"myname", "no end"}}},
        {"feature", {}},
    };
    for (const Case& c : cases) {
        const xboard_line x = parse_xboard_line(c.line);
        EXPECT_EQ(x.kind, XBOARD_FEATURES) << c.line;
        EXPECT_EQ(x.features, c.expected) << c.line;
    }
    EXPECT_EQ(xboard_option_name("Resign Threshold -spin 800 200 1200"), "Resign Threshold");
    EXPECT_EQ(xboard_option_name("Clear Hash -button"), "Clear Hash");
}

TEST(XboardLines, TheClockIsToldAsLevelOrSt)
{
    EXPECT_EQ(xboard_level(0, 10000, 100, 0), "level 0 0:10 0.1");
    EXPECT_EQ(xboard_level(40, 60000, 0, 0), "level 40 1 0");
    EXPECT_EQ(xboard_level(0, 90000, 2000, 0), "level 0 1:30 2");
    EXPECT_EQ(xboard_level(0, 500, 10, 0), "level 0 0:01 0.01");
    EXPECT_EQ(xboard_level(0, 10000, 100, 2000), "st 2");
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct match_run {
    int status;
    std::vector<logged_game> games;
    std::string log;
    std::string pgn;
};

// Plays a short match of the console engine (engine 1 unless args say
// otherwise) in a folder of its own and reads its log back.
match_run run_match(const std::string& args)
{
    std::string folder = (std::filesystem::temp_directory_path() / "quorvel-xboard-XXXXXX").string();
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    // No clock is lost here: the margin keeps a loaded machine from
    // deciding a game; the hang margin only bounds the wait for a hang.
    const std::string command = "cd '" + folder + "' && timeout 300 '" + QUORVEL_MATCH + "' --dir '" +
                                QUORVEL_RUN_DIR +
                                "' --games 2 --tc 1+0.05 --timemargin 600000 --hangmargin 1000 --maxplies 16 "
                                "--log games.log --pgn games.pgn --quiet " +
                                args + " < /dev/null > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    match_run run{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  {},
                  read_text(folder + "/games.log"),
                  read_text(folder + "/games.pgn")};
    std::istringstream log(run.log);
    read_match_log(log, 0, run.games);
    std::filesystem::remove_all(folder);
    return run;
}

std::string fake(const char* mode) { return std::string("'") + FAKE_XBOARD_ENGINE + " " + mode + "'"; }

// Each way of talking and each misbehaviour of the fake engine, and what
// the match makes of it: the ending of both games, who lost, the detail
// the log gives and the exit status.
TEST(XboardMatch, FakeEnginesPlayResignAndFail)
{
    struct Case {
        const char* args_mode;
        const char* ending;
        int engine1_points;  // of 2 games: +2 both won, 0 both drawn
        const char* detail;
        int status;
    };
    const Case cases[] = {
        {"v2", "move limit", 0, "", 0},
        {"v1", "move limit", 0, "", 0},
        {"san", "move limit", 0, "", 0},
        {"resign", "resignation", 2, "engine 2 resigned: \"resign\"", 0},
        {"claim", "illegal move", 2, "claimed a result the board does not show", 1},
        {"illegal", "illegal move", 2, "\"move a1a1\"", 1},
        {"refuse", "illegal move", 2, "refused a legal move", 1},
        {"hang", "hang", 2, "no move within", 1},
    };
    for (const Case& c : cases) {
        const match_run run = run_match("--proto2 xboard --engine2 " + fake(c.args_mode));
        EXPECT_EQ(run.status, c.status) << c.args_mode << "\n" << run.log;
        ASSERT_EQ(run.games.size(), 2u) << c.args_mode << "\n" << run.log;
        int points = 0;
        for (const logged_game& g : run.games) {
            EXPECT_EQ(g.ending, c.ending) << c.args_mode << "\n" << run.log;
            points += g.white_engine == 1 ? g.score : -g.score;
            EXPECT_FALSE(g.moves.empty()) << c.args_mode;
        }
        EXPECT_EQ(points, c.engine1_points) << c.args_mode << "\n" << run.log;
        EXPECT_NE(run.log.find(c.detail), std::string::npos) << c.args_mode << "\n" << run.log;
        EXPECT_NE(run.pgn.find(std::string("{") + c.ending + "}"), std::string::npos) << c.args_mode << "\n"
                                                                                      << run.pgn;
    }
}

// Two xboard engines against each other, one of each protocol version.
TEST(XboardMatch, BothSidesMayBeXboard)
{
    const match_run run =
        run_match("--proto1 xboard --engine1 " + fake("v2") + " --proto2 xboard --engine2 " + fake("v1"));
    EXPECT_EQ(run.status, 0) << run.log;
    ASSERT_EQ(run.games.size(), 2u) << run.log;
    for (const logged_game& g : run.games)
        EXPECT_EQ(g.ending, "move limit") << run.log;
}

// A real xboard engine, where it is installed (not on the build servers).
TEST(XboardMatch, FairyMaxPlaysWithoutFaults)
{
    if (access("/usr/games/fairymax", X_OK) != 0)
        GTEST_SKIP() << "/usr/games/fairymax is not installed";
    const match_run run = run_match("--proto2 xboard --engine2 /usr/games/fairymax --maxplies 40");
    EXPECT_EQ(run.status, 0) << run.log;
    ASSERT_EQ(run.games.size(), 2u) << run.log;
    EXPECT_EQ(tally_games(run.games).faults, 0) << run.log;
}

}  // namespace
