// The UCI engine in real protocol sessions through pipes, and through the
// xboard adapter polyglot as a real client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "board/board.h"
#include "notation/notation.h"
#include "process_util.h"
#include "search/search.h"
#include "test_util.h"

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

}  // namespace

TEST_F(Uci, HandshakeListsIdentityAndOptions)
{
    EXPECT_TRUE(saw("id name Quorvel"));
    EXPECT_TRUE(saw("id author"));
    EXPECT_TRUE(saw("option name Hash type spin"));
    EXPECT_TRUE(saw("option name OwnBook type check"));
    EXPECT_TRUE(saw("option name Ponder type check"));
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
        {"position fen " + kiwipete + " moves e1g1", kiwipete, {"e1g1"},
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

TEST_F(Uci, MatesAreScoredInMovesAndAMatedRootAnswersTheNullMove)
{
    const std::string m = best_after({"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 3"});
    EXPECT_EQ(m, "d1d8");
    EXPECT_TRUE(saw("score mate 1"));
    const std::string none = best_after({"position fen 3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", "go depth 3"});
    EXPECT_EQ(none, "0000");
}

TEST_F(Uci, BadInputIsExplainedAndChangesNothing)
{
    send_line(engine, "position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
    const std::string bad[] = {
        "frobnicate",
        "go depth x",
        "go depth",
        "go sideways 3",
        "go perft 0",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
        "position nowhere",
        "setoption name Hash value huge",
        "setoption name Hash value 0",
        "setoption name Nonsense value 3",
        "setoption name OwnBook value maybe",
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
    for (const std::string& l : engine.lines)
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << "a bad go searched: " << l;
    EXPECT_TRUE(saw("info string unknown command: frobnicate"));
    EXPECT_TRUE(saw("info string go depth must be a number"));
    EXPECT_TRUE(saw("info string unknown option Nonsense"));

    // An illegal move ends the replay before it.
    send_line(engine, "position startpos moves e2e4 e7e5 e1e3 d7d5");
    send_line(engine, "d");
    ASSERT_TRUE(wait_for(engine, "Fen:", nullptr));
    EXPECT_TRUE(saw("info string position: e1e3 is not a legal move here"));
    EXPECT_TRUE(saw("Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"));
}

// Resident memory of a process in kB, from /proc.
long resident_kb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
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
        const long rss = resident_kb(engine.pid);
        ASSERT_GE(rss, 0) << "no /proc";
        EXPECT_GE(rss, table_kb) << megabytes << " MB: " << table_kb << " kB of tables, " << rss << " kB resident";
    }
}

TEST_F(Uci, QuitDuringASearchEndsTheEngine)
{
    send_line(engine, "position startpos");
    send_line(engine, "go infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 2", nullptr));
    // TearDown sends quit and expects a clean exit.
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
