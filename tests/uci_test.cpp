// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI engine in real protocol sessions through pipes, and through the
// xboard adapter polyglot as a real client.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "board/board.h"
#include "notation/notation.h"
#include "process_util.h"
#include "search/search.h"
#include "test_util.h"
#include "uci/options.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A started engine that has answered the handshake.
class Uci : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_process(engine, {QUORVEL_UCI}));
        send_line(engine, "uci");
        ASSERT_TRUE(wait_for(engine, "uciok", nullptr));
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
    }
    void TearDown() override
    {
        send_line(engine, "quit");
        EXPECT_EQ(finish_process(engine), 0);
    }

    // Sends the lines and returns the move of the next bestmove line.
    std::string best_after(const std::vector<std::string>& lines, int timeout_ms = 20000)
    {
        for (const std::string& l : lines)
            send_line(engine, l);
        std::string line;
        EXPECT_TRUE(wait_for(engine, "bestmove", &line, timeout_ms)) << "no bestmove";
        std::istringstream words(line);
        std::string bestmove, m;
        words >> bestmove >> m;
        return m;
    }

    bool saw(const std::string& part)
    {
        for (const std::string& l : engine.lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    child_process engine{};
};

// Whether the coordinate move is legal after the moves from the FEN.
bool legal_after(const std::string& fen, const std::vector<std::string>& moves, const std::string& m)
{
    position p = fen_position(fen);
    for (const std::string& played : moves) {
        const move mv = parse_coordinate_move(p, played.c_str());
        if (mv == NULL_MOVE)
            return false;
        make_move(p, mv);
    }
    return parse_coordinate_move(p, m.c_str()) != NULL_MOVE;
}

// A memory figure of a process in kB from /proc ("VmRSS:" resident now,
// "VmHWM:" at the peak); -1 without /proc.
long status_kb(int pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

}  // namespace

TEST_F(Uci, HandshakeListsIdentityAndOptions)
{
    EXPECT_TRUE(saw("id name Quorvel"));
    EXPECT_TRUE(saw("id author"));
    EXPECT_TRUE(saw("option name Hash type spin"));
    EXPECT_TRUE(saw("option name OwnBook type check"));
    EXPECT_TRUE(saw("option name Ponder type check"));
    // Every row of the options table, as the GUI reads it.
    for (const uci_option& o : uci_options()) {
        std::string line = std::string("option name ") + o.name + " type " + uci_option_type(o.kind) +
                           " default " + o.default_value;
        if (o.kind == uci_option_kind::SPIN)
            line += " min " + std::to_string(o.low) + " max " + std::to_string(o.high);
        EXPECT_TRUE(saw(line)) << line;
    }
    EXPECT_EQ(uci_options().size(), 8u);
}

TEST_F(Uci, EveryGoFormAnswersWithALegalMove)
{
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    struct go_case {
        std::string position_line, fen;
        std::vector<std::string> moves;
        std::string go;
    };
    const go_case cases[] = {
        {"position startpos moves e2e4 e7e5 g1f3", START, {"e2e4", "e7e5", "g1f3"}, "go depth 4"},
        {"position fen " + kiwipete, kiwipete, {}, "go movetime 200"},
        {"position fen " + kiwipete + " moves e1g1",
         kiwipete,
         {"e1g1"},
         "go wtime 3000 btime 3000 winc 100 binc 100"},
        {"position startpos moves d2d4", START, {"d2d4"}, "go wtime 60000 btime 500 movestogo 5"},
        {"position startpos", START, {}, "go nodes 20000"},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1", "8/8/8/8/8/8/8/K6k w - - 0 1", {}, "go depth 3"},
        {"position startpos", START, {}, "go btime 10 wtime 10"},
    };
    send_line(engine, "setoption name OwnBook value false");
    for (const go_case& c : cases) {
        const std::string m = best_after({c.position_line, c.go});
        EXPECT_TRUE(legal_after(c.fen, c.moves, m)) << c.go << " gave " << m;
    }
    EXPECT_TRUE(saw("info depth"));
    EXPECT_TRUE(saw(" score cp "));
    EXPECT_TRUE(saw(" pv "));
}

TEST_F(Uci, StopEndsAnInfiniteSearchAndIsReadyIsAnsweredDuringIt)
{
    send_line(engine, "position startpos moves e2e4");
    send_line(engine, "go infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 3", nullptr));
    send_line(engine, "isready");
    EXPECT_TRUE(wait_for(engine, "readyok", nullptr, 5000));
    const std::string m = best_after({"stop"}, 5000);
    EXPECT_TRUE(legal_after(START, {"e2e4"}, m)) << m;
}

TEST_F(Uci, PonderWaitsForPonderhitOrStop)
{
    send_line(engine, "setoption name Ponder value true");
    send_line(engine, "position startpos moves e2e4 e7e5");
    send_line(engine, "go ponder wtime 2000 btime 2000");
    ASSERT_TRUE(wait_for(engine, "info depth 2", nullptr));
    std::string m = best_after({"ponderhit"});
    EXPECT_TRUE(legal_after(START, {"e2e4", "e7e5"}, m)) << m;

    send_line(engine, "position startpos moves e2e4 e7e5 g1f3");
    send_line(engine, "go ponder wtime 2000 btime 2000");
    ASSERT_TRUE(wait_for(engine, "info depth 2", nullptr));
    m = best_after({"stop"}, 5000);
    EXPECT_TRUE(legal_after(START, {"e2e4", "e7e5", "g1f3"}, m)) << m;
}

TEST_F(Uci, MatesAreScoredInMovesAndAnEndedGameIsSaidAtOnce)
{
    const std::string m = best_after({"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 3"});
    EXPECT_EQ(m, "d1d8");
    EXPECT_TRUE(saw("score mate 1"));
    struct {
        const char *fen, *go, *score;
    } const ended[] = {
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", "go depth 3", "info depth 0 score mate 0"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", "info depth 0 score cp 0"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go wtime 1000 btime 1000", "info depth 0 score cp 0"},
    };
    for (const auto& e : ended) {
        engine.lines.clear();
        EXPECT_EQ(best_after({std::string("position fen ") + e.fen, e.go}), "0000") << e.fen;
        ASSERT_GE(engine.lines.size(), 2u);
        EXPECT_EQ(engine.lines[engine.lines.size() - 2], e.score) << e.fen;
        for (const std::string& l : engine.lines)
            EXPECT_EQ(l.find("info depth 1"), std::string::npos) << e.fen << ": " << l;
    }
}

// A mate found again from a table the first search filled keeps its
// distance, and a new game searches as a fresh engine does.
TEST_F(Uci, ARepeatedSearchReportsTheSameMateAndANewGameStartsFresh)
{
    const std::string position = "position fen 2n2B1k/1p6/2p3Qp/p2p4/3P1p1P/P1P5/2P2PPK/6q1 w - - 3 37";
    // The last info line before bestmove: its score and its node count.
    const auto last_info = [&](const std::vector<std::string>& lines) {
        engine.lines.clear();
        EXPECT_EQ(best_after(lines), "h2g1");
        std::string score, nodes;
        for (const std::string& l : engine.lines) {
            std::istringstream words(l);
            std::string w;
            while (words >> w) {
                if (w == "score") {
                    std::string kind, value;
                    words >> kind >> value;
                    score = kind + " " + value;
                } else if (w == "nodes") {
                    words >> nodes;
                }
            }
        }
        return std::pair{score, nodes};
    };
    const auto first = last_info({position, "go depth 6"});
    EXPECT_EQ(first.first, "mate 2");
    EXPECT_EQ(last_info({position, "go depth 6"}).first, "mate 2") << "searched again";
    const auto fresh = last_info({"ucinewgame", position, "go depth 6"});
    EXPECT_EQ(fresh.first, "mate 2") << "after ucinewgame";
    EXPECT_EQ(fresh.second, first.second) << "a new game searches as the first search did";
    // Other searches in between fill the table with their own mates.
    best_after({"position fen r3r2k/2R3pp/pp1q1p2/8/3P3R/7P/PP3PP1/3Q2K1 w - - 0 1", "go depth 8"});
    EXPECT_EQ(last_info({position, "go depth 6"}).first, "mate 2") << "after another mate";
}

// When memory runs short the tables shrink, and the engine says so in the
// protocol.
TEST(UciMemory, ASmallerTableIsReportedAsAnInfoString)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#else
    child_process engine{};
    ASSERT_TRUE(
        start_process(engine, {"/bin/sh", "-c", std::string("ulimit -v 150000; exec ") + QUORVEL_UCI}));
    send_line(engine, "setoption name Hash value 500");
    send_line(engine, "isready");
    ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
    bool said = false;
    for (const std::string& l : engine.lines)
        said = said || l.rfind("info string Not enough memory for a transposition table", 0) == 0;
    EXPECT_TRUE(said);
    send_line(engine, "position startpos moves e2e4\ngo depth 3");
    EXPECT_TRUE(wait_for(engine, "bestmove", nullptr));
    send_line(engine, "quit");
    EXPECT_EQ(finish_process(engine), 0);
#endif
}

// The nodes of the last "info depth <depth> " line seen.
std::string nodes_at_depth(const child_process& c, int depth)
{
    std::string nodes;
    for (const std::string& l : c.lines)
        if (l.rfind("info depth " + std::to_string(depth) + " ", 0) == 0) {
            std::istringstream words(l.substr(l.find(" nodes ") + 7));
            words >> nodes;
        }
    return nodes;
}

// The bench signature is the same from the command line, from the loop and
// from the search code, whatever the table size and wherever the engine
// starts (the run folder holds a search.par of its own): the built-in
// values, or with "shipped" those of the shipped search-tuned.par. A bench
// in a session leaves the session's values as they were.
TEST(UciBench, BothFormsGiveTheSearchCodesNodeCount)
{
    init_engine_for_tests();
    std::ostringstream out;
    const std::string builtin = "Nodes searched: " + std::to_string(run_bench(3, out));
    const std::string shipped =
        "Nodes searched: " +
        std::to_string(run_bench(3, out, (std::string(QUORVEL_DATA) + "/search-tuned.par").c_str()));
    ASSERT_NE(builtin, shipped);
    struct {
        std::vector<std::string> words;
        std::string parameters, nodes;
    } const cases[] = {
        {{"bench", "3"}, "Parameters: built-in", builtin},
        {{"bench", "3", "shipped"}, "Parameters: search-tuned.par", shipped},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{QUORVEL_UCI};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        child_process once{};
        ASSERT_TRUE(start_process(once, argv, QUORVEL_RUN_DIR));
        std::string line;
        EXPECT_TRUE(wait_for(once, "Parameters:", &line));
        EXPECT_EQ(line, c.parameters);
        EXPECT_TRUE(wait_for(once, "Nodes searched", &line));
        EXPECT_EQ(line, c.nodes);
        EXPECT_EQ(finish_process(once), 0);
    }

    child_process loop{};
    ASSERT_TRUE(start_process(loop, {QUORVEL_UCI}, QUORVEL_RUN_DIR));
    // The session's own search, from fresh tables, before and after benches.
    const std::string search = "setoption name Hash value 1\nsetoption name Hash value 16\ngo depth 6";
    send_line(loop, "setoption name OwnBook value false\nposition startpos moves e2e4\n" + search);
    ASSERT_TRUE(wait_for(loop, "bestmove", nullptr));
    const std::string session_nodes = nodes_at_depth(loop, 6);
    for (const auto& c : cases) {
        std::string line;
        send_line(loop, "setoption name Hash value 64\n" + c.words[0] + " " + c.words[1] +
                            (c.words.size() > 2 ? " " + c.words[2] : ""));
        EXPECT_TRUE(wait_for(loop, "Parameters:", &line));
        EXPECT_EQ(line, c.parameters);
        EXPECT_TRUE(wait_for(loop, "Nodes searched", &line));
        EXPECT_EQ(line, c.nodes);
        loop.lines.clear();
        send_line(loop, search);
        ASSERT_TRUE(wait_for(loop, "bestmove", nullptr));
        EXPECT_EQ(nodes_at_depth(loop, 6), session_nodes)
            << "the bench with " << c.parameters << " changed the session's values";
    }
    send_line(loop, "quit");
    EXPECT_EQ(finish_process(loop), 0);
}

// Command-line arguments bench and perft do not take are refused with a
// reason and the status of a wrong call.
TEST(UciArguments, WrongCallsSayWhyAndEndWithStatus2)
{
    struct {
        std::vector<std::string> words;
        std::string reason;
    } const cases[] = {
        {{"perft"}, "perft needs a depth"},
        {{"perft", "0"}, "perft depth must be a number from 1 to 20"},
        {{"bench", "1", "2"}, "bench takes [depth] [shipped], not 2"},
        {{"bench", "1", "shipped", "x"}, "bench takes [depth] [shipped], not x"},
        {{"bench", "x"}, "bench depth must be a number from 1 to 20"},
    };
    for (const auto& c : cases) {
        std::string command = std::string(QUORVEL_UCI);
        for (const std::string& w : c.words)
            command += " " + w;
        child_process p{};
        ASSERT_TRUE(start_process(p, {"/bin/sh", "-c", command + " 2>&1"}));
        std::string line;
        EXPECT_TRUE(wait_for(p, "quorvel-uci: ", &line, 5000)) << command;
        EXPECT_NE(line.find(c.reason), std::string::npos) << command << ": " << line;
        EXPECT_EQ(finish_process(p), 2) << command;
        EXPECT_FALSE(std::any_of(p.lines.begin(), p.lines.end(), [](const std::string& l) {
            return l.rfind("Nodes searched", 0) == 0;
        })) << command;
    }
    // The shipped parameter file missing where it is looked for: no bench,
    // and the reason.
    const std::string empty = testing::TempDir() + "uci_no_params_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + empty + "'").c_str()), 0);
    child_process p{};
    ASSERT_TRUE(
        start_process(p, {"/bin/sh", "-c", std::string(QUORVEL_UCI) + " bench 1 shipped 2>&1"}, empty));
    std::string line;
    EXPECT_TRUE(wait_for(p, "quorvel-uci: ", &line, 5000));
    EXPECT_EQ(line, "quorvel-uci: bench shipped: search-tuned.par not found");
    EXPECT_EQ(finish_process(p), 1);
    EXPECT_EQ(system(("rm -rf '" + empty + "'").c_str()), 0);
}

TEST_F(Uci, BadInputIsExplainedAndChangesNothing)
{
    send_line(engine, "position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
    const std::string bad[] = {
        "frobnicate",
        "go perft 0",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position nowhere",
        "setoption name Hash value huge",
        "setoption name Hash value 0",
        "setoption name Nonsense value 3",
        "setoption name OwnBook value maybe",
        "setoption name MultiPV value 65",
        "\x01\x02\xff garbage",
        std::string(5000, 'x'),
    };
    for (const std::string& line : bad) {
        send_line(engine, line);
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr)) << line;
    }
    send_line(engine, "d");
    ASSERT_TRUE(wait_for(engine, "Fen:", nullptr));
    EXPECT_TRUE(saw("Fen: 8/8/8/8/8/8/8/K6k w - - 0 1"));
    for (const std::string& l : engine.lines) {
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << "a bad line searched: " << l;
        EXPECT_LT(l.size(), 200u) << "outside input echoed whole";
    }
    EXPECT_TRUE(saw("info string unknown command: frobnicate"));
    EXPECT_TRUE(saw("info string unknown option Nonsense"));
    EXPECT_TRUE(saw("info string MultiPV must be a number from 1 to 64"));

    // A move that cannot be played refuses the whole line: the engine keeps
    // answering for the position it had, never for the wrong side.
    send_line(engine, "position startpos moves e2e4 e7e5");
    send_line(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 e1e3 d7d5");
    send_line(engine, "d");
    ASSERT_TRUE(wait_for(engine, "Fen:", nullptr));
    EXPECT_TRUE(
        saw("info string position: e1e3 is not a legal move after 4 moves; the position is unchanged"));
    EXPECT_TRUE(saw("Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"));
}

// A GUI waits for the bestmove of every go: clocks run out or missing,
// words it cannot read, all end in a legal move, and a refused word says why.
TEST_F(Uci, EveryGoEndsInABestmove)
{
    struct go_case {
        std::string go, message;
    };
    const go_case cases[] = {
        {"go wtime -1 btime 5000", ""},
        {"go wtime -5000 btime -5000", ""},
        {"go btime 5000", ""},
        {"go wtime 0 btime 5000 winc 0", ""},
        {"go movestogo 0 wtime 1000 btime 1000", "info string go movestogo must be a number from 1"},
        {"go depth x", "info string go depth must be a number"},
        {"go depth", "info string go: depth needs a number; ignored"},
        {"go sideways 3", "info string go: unknown word sideways ignored"},
        {"go nodes -5", "info string go nodes must be a number"},
    };
    send_line(engine, "setoption name OwnBook value false");
    send_line(engine, "position startpos moves e2e4 e7e5 g1f3");
    for (const go_case& c : cases) {
        engine.lines.clear();
        send_line(engine, "position startpos moves e2e4 e7e5 g1f3");
        const std::string m = best_after({c.go}, 10000);
        EXPECT_TRUE(legal_after(START, {"e2e4", "e7e5", "g1f3"}, m)) << c.go << " gave " << m;
        if (!c.message.empty()) {
            EXPECT_TRUE(saw(c.message)) << c.go;
        }
    }
}

// Commands are obeyed in order: a stop belongs to the go before it, however
// the lines arrive.
TEST_F(Uci, EachStopEndsTheSearchBeforeIt)
{
    send_line(engine, "setoption name OwnBook value false\nposition startpos\n"
                      "go infinite\nstop\ngo infinite\nstop\ngo infinite\nstop\n"
                      "go movetime 100\ngo infinite\nstop\nisready");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(wait_for(engine, "bestmove", nullptr, 10000)) << "bestmove " << i + 1;
    EXPECT_TRUE(wait_for(engine, "readyok", nullptr, 10000));
}

// A go that arrives while a search runs, with no stop before it, ends that
// search with its bestmove (the GUI has moved on) and starts its own: the
// engine never stops answering isready or stop, whether the running search
// waits for stop or runs under a limit far away.
TEST_F(Uci, AGoDuringASearchEndsItAndTheEngineKeepsAnswering)
{
    const std::string first_searches[] = {"go infinite", "go ponder wtime 100000 btime 100000",
                                          "go movetime 100000", "go depth 40"};
    send_line(engine, "setoption name OwnBook value false\nposition startpos moves e2e4");
    for (const std::string& first : first_searches) {
        engine.lines.clear();
        send_line(engine, first);
        ASSERT_TRUE(wait_for(engine, "info depth 2", nullptr)) << first;
        send_line(engine, "go infinite\nisready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr)) << "deaf after " << first << " and a go";
        send_line(engine, "stop");
        ASSERT_TRUE(wait_for(engine, "bestmove", nullptr)) << first;
        // One bestmove for each go, the first before the readyok that the
        // second search answered.
        std::vector<std::string> answers;
        for (const std::string& l : engine.lines)
            if (l.rfind("bestmove", 0) == 0 || l == "readyok")
                answers.push_back(l.substr(0, 8));
        EXPECT_EQ(answers, (std::vector<std::string>{"bestmove", "readyok", "bestmove"})) << first;
        for (const std::string& l : engine.lines)
            if (l.rfind("bestmove", 0) == 0) {
                std::istringstream words(l.substr(9));
                std::string m;
                words >> m;
                EXPECT_TRUE(legal_after(START, {"e2e4"}, m)) << first << ": " << l;
            }
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr)) << first;
    }
}

TEST_F(Uci, PerftAnswersIsreadyAndStop)
{
    send_line(engine, "go perft 9");
    send_line(engine, "isready");
    EXPECT_TRUE(wait_for(engine, "readyok", nullptr, 10000));
    send_line(engine, "stop");
    EXPECT_TRUE(wait_for(engine, "info string perft stopped", nullptr, 10000));
    EXPECT_FALSE(saw("Nodes searched"));
    send_line(engine, "go perft 2");
    EXPECT_TRUE(wait_for(engine, "Nodes searched: 400", nullptr));
    send_line(engine, "go perft 9");
    // TearDown's quit must end the count and the engine.
}

// Over-long lines are dropped with a short message, memory stays bounded,
// and a long queue of commands does not stall the engine.
TEST_F(Uci, HugeInputIsDroppedAndTheEngineStaysResponsive)
{
    send_line(engine, "setoption name Hash value 1");
    send_line(engine, "position startpos moves e2e4");
    send_line(engine, std::string(10000000, 'x'));
    send_line(engine, "isready");
    ASSERT_TRUE(wait_for(engine, "readyok", nullptr, 10000));
    EXPECT_TRUE(saw("info string input line longer than 100000 bytes ignored: xxxxx"));
    // A line of zero bytes as /dev/zero gives, larger than the memory
    // the engine may take for it.
    const long peak_before = status_kb(engine.pid, "VmHWM:");
    ASSERT_GT(peak_before, 0) << "no /proc";
    send_line(engine, std::string(60000000, '\0'));
    send_line(engine, "isready");
    ASSERT_TRUE(wait_for(engine, "readyok", nullptr, 10000));
    EXPECT_LT(status_kb(engine.pid, "VmHWM:") - peak_before, 20000) << "kB more at the peak";
    for (const std::string& l : engine.lines)
        EXPECT_LT(l.size(), 200u);

    // A hundred thousand commands queued during a search, then stop.
    send_line(engine, "setoption name OwnBook value false\ngo infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 1", nullptr));
    std::string queue;
    for (int i = 0; i < 100000; ++i)
        queue += "setoption name Ponder value false\n";
    send_line(engine, queue + "stop\nisready");
    EXPECT_TRUE(wait_for(engine, "bestmove", nullptr, 20000));
    EXPECT_TRUE(wait_for(engine, "readyok", nullptr, 20000));
}

// The book answers searches that are to play a move; analysis searches and
// shows its lines; a new game turns the book back on.
TEST_F(Uci, TheBookAnswersTimedSearchesAndComesBackWithANewGame)
{
    send_line(engine, "setoption name BookFile value " + std::string(QUORVEL_RUN_DIR) + "/open_bk.dat");
    send_line(engine, "position startpos moves d2d4");
    send_line(engine, "go infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 3", nullptr, 10000)) << "analysis shows no lines in the book";
    std::string m = best_after({"stop"});
    EXPECT_TRUE(legal_after(START, {"d2d4"}, m)) << m;

    // An endgame search leaves the book; a new game brings it back, and a
    // depth search from the start plays at once from it.
    best_after({"position fen 8/5k2/8/3K4/8/8/4P3/8 w - - 0 1", "go depth 3"});
    send_line(engine, "ucinewgame");
    send_line(engine, "position startpos");
    engine.lines.clear();
    m = best_after({"go depth 3"});
    EXPECT_TRUE(legal_after(START, {}, m)) << m;
    EXPECT_FALSE(saw("info depth")) << "searched " << m << " instead of playing from the book";
}

// Every BookFile setting is answered at once with the book in use or why
// there is none; nothing in the book's place holds the engine up.
TEST_F(Uci, EveryBookFileSettingIsAnsweredAtOnce)
{
    const std::string folder = testing::TempDir() + "uci_book_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/shelf'").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0644), 0);
    const std::string book = std::string(QUORVEL_RUN_DIR) + "/open_bk.dat";
    struct {
        std::string value, answer;
    } cases[] = {
        {folder + "/pipe", " is a FIFO; no book is used"},
        {folder + "/shelf", " is a folder; no book is used"},
        {"/dev/null", "/dev/null is a device; no book is used"},
        {folder + "/none.dat", " no such file "},
        {book, "BookFile: the book is " + book},
        {"", ""},
    };
    // A book this user cannot open: a write-only file of /proc (closed to
    // root as well), or else one of mode 000.
    std::string unreadable = "/proc/sys/vm/compact_memory";
    if (access(unreadable.c_str(), F_OK) != 0 || access(unreadable.c_str(), R_OK) == 0) {
        unreadable = folder + "/closed.dat";
        std::ofstream(unreadable) << "x";
        chmod(unreadable.c_str(), 0);
    }
    if (access(unreadable.c_str(), R_OK) != 0)
        cases[5] = {unreadable, " cannot be read: Permission denied; no book is used"};
    for (const auto& c : cases) {
        if (c.value.empty())
            continue;
        engine.lines.clear();
        send_line(engine, "setoption name BookFile value " + c.value + "\nisready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr, 5000)) << c.value;
        ASSERT_EQ(engine.lines.size(), 2u) << c.value;
        EXPECT_EQ(engine.lines[0].rfind("info string BookFile: ", 0), 0u) << engine.lines[0];
        EXPECT_NE(engine.lines[0].find(c.answer), std::string::npos) << engine.lines[0];
        // The search that follows consults the book, or finds none, at once.
        const std::string m = best_after({"position startpos", "go depth 2"}, 5000);
        EXPECT_TRUE(legal_after(START, {}, m)) << c.value << ": " << m;
    }
    EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}

// Restrictions of the root moves and several lines, as analysis uses them.
TEST_F(Uci, SearchmovesAndMultiPV)
{
    send_line(engine, "setoption name OwnBook value false");
    send_line(engine, "position startpos");
    std::string m = best_after({"go depth 4 searchmoves a2a3 h2h3"});
    EXPECT_TRUE(m == "a2a3" || m == "h2h3") << m;
    for (const std::string& l : engine.lines)
        if (l.rfind("info depth", 0) == 0 && l.find(" pv ") != std::string::npos) {
            const std::string first = l.substr(l.find(" pv ") + 4, 4);
            EXPECT_TRUE(first == "a2a3" || first == "h2h3") << l;
        }

    // Trailing spaces and capitals, as GUIs send them.
    send_line(engine, "setoption name multipv value 3  ");
    engine.lines.clear();
    m = best_after({"go depth 4"});
    std::string firsts[4];
    for (const std::string& l : engine.lines)
        for (int line = 1; line <= 3; ++line)
            if (l.rfind("info depth 4 multipv " + std::to_string(line) + " ", 0) == 0)
                firsts[line] = l.substr(l.find(" pv ") + 4, 4);
    EXPECT_EQ(firsts[1], m);
    EXPECT_FALSE(firsts[2].empty());
    EXPECT_FALSE(firsts[3].empty());
    EXPECT_NE(firsts[2], firsts[1]);
    EXPECT_NE(firsts[3], firsts[1]);
    EXPECT_NE(firsts[3], firsts[2]);

    // No more lines than the moves allowed.
    engine.lines.clear();
    m = best_after({"go depth 3 searchmoves e2e4 d2d4"});
    EXPECT_TRUE(saw("info depth 3 multipv 2 "));
    EXPECT_FALSE(saw(" multipv 3 "));
    send_line(engine, "setoption name OwnBook value TRUE ");
    send_line(engine, "setoption name MultiPV value 1");
    send_line(engine, "isready");
    ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
    EXPECT_FALSE(saw("info string")) << "a setoption was refused";
}

// A depth or mate beyond the deepest search the engine can do searches as
// deep as it can, with a word about it, instead of moving at once; a word
// of searchmoves that is not a legal move is named, and the moves after it
// are kept.
TEST_F(Uci, TooDeepSearchesAndBadSearchmovesKeepTheRestOfTheGo)
{
    send_line(engine, "setoption name OwnBook value false\nposition startpos moves e2e4");
    const std::string deepest = std::to_string(MAX_ITERATIONS);
    struct {
        std::string go, said;
    } const deep[] = {
        {"go depth 1000",
         "info string go depth 1000 is deeper than the engine searches; depth " + deepest + " is used"},
        {"go mate 30",
         "info string go mate 30 is deeper than the engine searches; depth " + deepest + " is used"},
        {"go depth 123456789012345678901234567890",
         "info string go depth 123456789012345678901234567890 is deeper than the engine searches; depth " +
             deepest + " is used"},
    };
    for (const auto& d : deep) {
        engine.lines.clear();
        send_line(engine, d.go);
        // A search cut short would answer long before its sixth iteration.
        ASSERT_TRUE(wait_for(engine, "info depth 6", nullptr)) << d.go;
        EXPECT_FALSE(saw("bestmove")) << d.go << " moved at once";
        EXPECT_TRUE(saw(d.said)) << d.go;
        const std::string m = best_after({"stop"});
        EXPECT_TRUE(legal_after(START, {"e2e4"}, m)) << d.go << ": " << m;
    }

    send_line(engine, "setoption name MultiPV value 3\nposition startpos");
    engine.lines.clear();
    const std::string m = best_after({"go depth 3 searchmoves e2e4 e7e5 d2d4 e2e4"});
    EXPECT_TRUE(m == "e2e4" || m == "d2d4") << m;
    EXPECT_TRUE(saw("info string go searchmoves: e7e5 is not a legal move; ignored"));
    std::set<std::string> firsts;
    for (const std::string& l : engine.lines)
        if (l.rfind("info depth 3 ", 0) == 0 && l.find(" pv ") != std::string::npos)
            firsts.insert(l.substr(l.find(" pv ") + 4, 4));
    EXPECT_EQ(firsts, (std::set<std::string>{"d2d4", "e2e4"}));
    EXPECT_FALSE(saw(" multipv 3 "));
}

// Every line shown is legal move by move; lines reach past table cut-offs
// when a warm table ends the search's own line early; the speed is worked
// out from a clock finer than milliseconds.
TEST_F(Uci, ShownLinesAreLegalLongAndTimedFinely)
{
    const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5",
                                           "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"};
    send_line(engine, "setoption name OwnBook value false");
    for (const std::size_t played : {6u, 8u, 10u}) {
        const std::vector<std::string> moves(game.begin(), game.begin() + static_cast<long>(played));
        std::string position = "position startpos moves";
        for (const std::string& m : moves)
            position += " " + m;
        engine.lines.clear();
        best_after({position, "go depth 9"}, 120000);  // a sanitizer build under load takes its time
        for (const std::string& l : engine.lines) {
            if (l.rfind("info depth", 0) != 0)
                continue;
            std::istringstream words(l);
            std::vector<std::string> line;
            long long nodes = -1, nps = -1, time = -1;
            bool in_pv = false;
            for (std::string w; words >> w;) {
                if (in_pv)
                    line.push_back(w);
                else if (w == "pv")
                    in_pv = true;
                else if (w == "nodes")
                    words >> nodes;
                else if (w == "nps")
                    words >> nps;
                else if (w == "time")
                    words >> time;
            }
            ASSERT_GE(time, 0) << l;
            if (time == 0 && nodes > 0) {
                EXPECT_GE(nps, nodes * 1000) << "speed from whole milliseconds: " << l;
            }
            std::vector<std::string> line_played = moves;
            for (const std::string& m : line) {
                ASSERT_TRUE(legal_after(START, line_played, m)) << l;
                line_played.push_back(m);
            }
            if (l.rfind("info depth 9 ", 0) == 0 && in_pv && l.find("bound") == std::string::npos) {
                EXPECT_GE(line.size(), 9u) << l;
            }
        }
    }
}

// A table whose pages are first touched by the search makes the search pay
// a page fault per new page and answer late: the memory must be there by
// the time the engine says it is ready.
TEST_F(Uci, TheTablesAreInMemoryBeforeReadyok)
{
    for (const int megabytes : {64, 128}) {
        // The tables a megabyte figure gives, sized here the same way.
        size_tables(megabytes);
        const long table_kb = (static_cast<long>(hash_size) * 20 + static_cast<long>(pawn_size) * 8) / 1024;
        free_tables();
        send_line(engine, "setoption name Hash value " + std::to_string(megabytes));
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
        const long rss = status_kb(engine.pid, "VmRSS:");
        ASSERT_GE(rss, 0) << "no /proc";
        EXPECT_GE(rss, table_kb) << megabytes << " MB: " << table_kb << " kB of tables, " << rss
                                 << " kB resident";
    }
}

TEST_F(Uci, QuitDuringASearchEndsTheEngine)
{
    send_line(engine, "position startpos");
    send_line(engine, "go infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 2", nullptr));
    // TearDown sends quit and expects a clean exit.
}

// The notes after uciok say whether each data file was really read: one
// that is there but cannot be opened says why and what is used instead.
// ---- strength ------------------------------------------------------------

// The deepest "info depth" of the lines seen.
int deepest_info(const std::vector<std::string>& lines)
{
    int deepest = 0;
    for (const std::string& l : lines)
        if (l.rfind("info depth ", 0) == 0)
            deepest = std::max(deepest, std::stoi(l.substr(11)));
    return deepest;
}

// UCI_Elo outside its range is clamped, with an info string, and then
// plays as the end of the range it was clamped to; a word that is not a
// number is refused and the value stays.
TEST_F(Uci, EloOutsideTheRangeIsClampedWithAnInfoString)
{
    const std::string low = std::to_string(STRENGTH_LOWEST), full = std::to_string(STRENGTH_HIGHEST);
    const int low_depth = std::min(5, strength_at(STRENGTH_LOWEST).depth);
    ASSERT_LT(low_depth, 5);
    struct {
        std::string value, message;
        int deepest;  // of a go depth 5 with the limit on
    } const cases[] = {
        {"100", "info string UCI_Elo 100 is outside " + low + "-" + full + "; " + low + " is used",
         low_depth},
        {"-3000", "info string UCI_Elo -3000 is outside " + low + "-" + full + "; " + low + " is used",
         low_depth},
        {"99999", "info string UCI_Elo 99999 is outside " + low + "-" + full + "; " + full + " is used", 5},
        {"fast", "info string UCI_Elo must be a number from " + low + " to " + full + ", not fast", 5},
        {low, "", low_depth},
    };
    send_line(engine, "setoption name OwnBook value false\nsetoption name UCI_LimitStrength value true");
    for (const auto& c : cases) {
        engine.lines.clear();
        const std::string m = best_after(
            {"setoption name UCI_Elo value " + c.value, "position startpos moves e2e4", "go depth 5"});
        EXPECT_TRUE(legal_after(START, {"e2e4"}, m)) << c.value << " gave " << m;
        if (!c.message.empty()) {
            EXPECT_TRUE(saw(c.message)) << c.value;
        } else {
            EXPECT_FALSE(saw("info string UCI_Elo")) << c.value;
        }
        EXPECT_EQ(deepest_info(engine.lines), c.deepest) << c.value;
    }
}

// Without UCI_LimitStrength the engine searches exactly as it always does,
// whatever UCI_Elo says: the same move and the same nodes. With it, even
// the top of UCI_Elo searches less.
TEST_F(Uci, FullStrengthSearchesAsTheEngineAlwaysDoes)
{
    const std::string position = "position startpos moves e2e4 e7e5 g1f3 b8c6";
    const auto search = [&](const std::string& options) {
        engine.lines.clear();
        const std::string m = best_after({options, "ucinewgame", position, "go depth 7"});
        return std::pair{m, nodes_at_depth(engine, 7)};
    };
    send_line(engine, "setoption name OwnBook value false");
    const auto normal = search("isready");
    ASSERT_FALSE(normal.second.empty());
    const std::string settings[] = {
        "setoption name UCI_Elo value 1000",
        "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " +
            std::to_string(STRENGTH_HIGHEST) + "\nsetoption name UCI_LimitStrength value false",
        "setoption name UCI_LimitStrength value false\nsetoption name UCI_Elo value 800",
    };
    for (const std::string& options : settings)
        EXPECT_EQ(search(options), normal) << options;
    const auto top = search("setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value " +
                            std::to_string(STRENGTH_HIGHEST));
    EXPECT_NE(top.second, normal.second);
}

// A game at a limited strength under a clock: every move legal, each
// taking some of its time but not all of it, the info lines of one line.
TEST_F(Uci, ALimitedStrengthPlaysLegalMovesUnderAClock)
{
    send_line(engine, "setoption name OwnBook value false\nsetoption name UCI_LimitStrength value true\n"
                      "setoption name UCI_Elo value 1500");
    std::vector<std::string> moves;
    for (int ply = 0; ply < 16; ++ply) {
        std::string line = "position startpos";
        if (!moves.empty())
            line += " moves";
        for (const std::string& m : moves)
            line += " " + m;
        engine.lines.clear();
        const std::string m = best_after({line, "go wtime 5000 btime 5000 winc 50 binc 50"}, 10000);
        ASSERT_TRUE(legal_after(START, moves, m)) << "after " << moves.size() << " moves: " << m;
        moves.push_back(m);
        EXPECT_FALSE(saw(" multipv ")) << "lines the GUI did not ask for";
        EXPECT_LE(deepest_info(engine.lines), strength_at(1500).depth);
    }
}

// Analysis at a limited strength: the weakened search runs, and its
// bestmove waits for stop as any go infinite's does.
TEST_F(Uci, ALimitedGoInfiniteWaitsForStop)
{
    send_line(engine, "setoption name OwnBook value false\nsetoption name UCI_LimitStrength value true\n"
                      "setoption name UCI_Elo value 1200\nposition startpos moves d2d4\ngo infinite");
    // One line is shown, the line played: the lines searched would show
    // the better moves passed over.
    std::string info;
    ASSERT_TRUE(wait_for(engine, "info depth", &info));
    send_line(engine, "isready");
    ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
    EXPECT_FALSE(saw("bestmove"));
    const std::string m = best_after({"stop"}, 5000);
    EXPECT_TRUE(legal_after(START, {"d2d4"}, m)) << m;
    EXPECT_NE(info.find(" pv " + m), std::string::npos) << info;
}

TEST(UciDataFiles, AFileThatCannotBeReadIsNotReportedAsRead)
{
    // A write-only file of /proc cannot be opened for reading even by root,
    // for whom a file of mode 000 reads as any other.
    const std::string write_only = "/proc/sys/vm/compact_memory";
    struct {
        const char* fixture;
        std::string parameters, book;
    } const cases[] = {
        {"mode 000",
         "search.par in the current folder cannot be read: Permission denied; the built-in values are used",
         "open_bk.dat in the current folder cannot be read: Permission denied; no book is used"},
        {"write-only",
         "search.par in the current folder cannot be read: Permission denied; the built-in values are used",
         "open_bk.dat in the current folder cannot be read: Permission denied; no book is used"},
        {"folder", "search.par in the current folder is not a regular file: not read",
         "open_bk.dat in the current folder is not a regular file: not read"},
        {"readable", "search.par read from the current folder", "open_bk.dat read from the current folder"},
    };
    int checked = 0;
    for (const auto& c : cases) {
        const std::string fixture = c.fixture;
        if (fixture == "mode 000" && geteuid() == 0)
            continue;  // root reads it all the same
        if (fixture == "write-only" &&
            (access(write_only.c_str(), F_OK) != 0 || access(write_only.c_str(), R_OK) == 0))
            continue;
        const std::string folder =
            testing::TempDir() + "uci_files_" + std::to_string(getpid()) + "_" + std::to_string(checked);
        ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
        for (const std::string name : {"search.par", "open_bk.dat"}) {
            const std::string path = folder + "/" + name;
            if (fixture == "folder") {
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            } else if (fixture == "write-only") {
                ASSERT_EQ(symlink(write_only.c_str(), path.c_str()), 0);
            } else {
                std::ofstream(path) << (name == "search.par" ? "KNIGHT_VALUE 300\n" : "");
                if (fixture == "mode 000") {
                    ASSERT_EQ(chmod(path.c_str(), 0), 0);
                }
            }
        }
        child_process engine{};
        ASSERT_TRUE(start_process(engine, {QUORVEL_UCI}, folder));
        send_line(engine, "uci\nisready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr)) << fixture;
        const auto said = [&](const std::string& note) {
            return std::find(engine.lines.begin(), engine.lines.end(), "info string " + note) !=
                   engine.lines.end();
        };
        EXPECT_TRUE(said(c.parameters)) << fixture << ": " << c.parameters;
        EXPECT_TRUE(said(c.book)) << fixture << ": " << c.book;
        send_line(engine, "quit");
        EXPECT_EQ(finish_process(engine), 0);
        EXPECT_EQ(system(("chmod -R u+rwx '" + folder + "' && rm -rf '" + folder + "'").c_str()), 0);
        ++checked;
    }
    if (checked < 3)
        GTEST_SKIP() << "no file here that this user cannot read";
}

TEST(Polyglot, AnXboardSessionThroughTheAdapterGetsMoves)
{
    const char* polyglot = "/usr/games/polyglot";
    if (access(polyglot, X_OK) != 0)
        GTEST_SKIP() << "polyglot is not installed";
    const std::string folder = testing::TempDir() + "polyglot_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    std::ofstream(folder + "/quorvel.ini") << "[PolyGlot]\n"
                                           << "EngineCommand = " << QUORVEL_UCI << "\n"
                                           << "EngineDir = " << folder << "\n"
                                           << "Book = false\n"
                                           << "[Engine]\n"
                                           << "OwnBook = false\n";
    child_process xb{};
    ASSERT_TRUE(start_process(xb, {polyglot, "quorvel.ini"}, folder));
    send_line(xb, "xboard");
    send_line(xb, "protover 2");
    ASSERT_TRUE(wait_for(xb, "feature", nullptr));
    send_line(xb, "new");
    send_line(xb, "sd 4");
    send_line(xb, "e2e4");
    std::string reply;
    ASSERT_TRUE(wait_for(xb, "move ", &reply));
    const std::string first = reply.substr(5);
    EXPECT_TRUE(legal_after(START, {"e2e4"}, first)) << reply;
    send_line(xb, "d2d4");
    ASSERT_TRUE(wait_for(xb, "move ", &reply));
    EXPECT_TRUE(legal_after(START, {"e2e4", first, "d2d4"}, reply.substr(5))) << reply;
    send_line(xb, "quit");
    EXPECT_EQ(finish_process(xb), 0);
}
