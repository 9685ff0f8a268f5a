// SPDX-License-Identifier: GPL-3.0-or-later
// Searches with several threads: in-process (moves, counts, the bench, a
// table so small that the threads fight over every slot) and in real UCI
// protocol sessions with the Threads option.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "game/game.h"
#include "notation/notation.h"
#include "process_util.h"
#include "search/search.h"
#include "test_util.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

std::int64_t frozen_clock() { return 0; }

// A search that only its depth limit ends, from empty tables of the
// default size, with the given number of threads.
class ThreadedSearch : public testing::Test {
  protected:
    void SetUp() override
    {
        init_engine_for_tests();
        hash_size = 262144;
        pawn_size = 65536;
        alloc_tables();
        init_game();
        game.book_on = 0;
        game.post = 0;
        hooks = quiet_hooks;
        clock_ticks = frozen_clock;
        ticks_per_second = 1;
        poll_period = 12500;
        searcher->root_excluded_count = 0;
        std::memset(searcher->pv, 0, sizeof searcher->pv);
        searcher->order.hash_move = NULL_MOVE;
    }
    void TearDown() override
    {
        search_threads = 1;
        depth_limit = MAX_ITERATIONS;
        hash_size = 262144;
        pawn_size = 65536;
        alloc_tables();
    }
};

// Whether every move of pv[0] up to its end is legal in turn from p.
bool principal_line_is_legal(position p, std::string& shown)
{
    for (int i = 0; i < PV_LENGTH && searcher->pv[0][i] != NULL_MOVE; ++i) {
        shown += " " + coord_text(searcher->pv[0][i]);
        if (!is_legal_move(p, searcher->pv[0][i]))
            return false;
        make_move(p, searcher->pv[0][i]);
    }
    return true;
}

}  // namespace

TEST_F(ThreadedSearch, FindsTheMatesOneThreadFindsAndCountsEveryThreadsNodes)
{
    struct {
        const char* fen;
        const char* best;
    } const cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "d5f6"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "g2g1"},
    };
    search_threads = 4;
    for (const auto& c : cases) {
        const move m = think(fen_position(c.fen), 1000, 1);
        EXPECT_EQ(coord_text(m), c.best) << c.fen;
        EXPECT_TRUE(is_mate_score(search_score) && search_score > 0) << c.fen << ": " << search_score;
        // Each helper tries at least the one move of its first iteration.
        EXPECT_GE(searched_nodes(), std::uint64_t{searcher->node_count} + 3) << c.fen;
    }
}

TEST_F(ThreadedSearch, TheBenchSearchesWithOneThreadWhateverTheSetting)
{
    search_threads = 4;
    depth_limit = 5;
    think(fen_position(KIWIPETE), 1000, 1);
    // The first line of the pinned signatures is the built-in values'.
    std::string mode;
    int depth = 0;
    std::uint64_t pinned = 0;
    std::ifstream(test_data("bench.txt")) >> mode >> depth >> pinned;
    ASSERT_EQ(mode, "builtin");
    std::ostringstream out;
    EXPECT_EQ(run_bench(depth, out), pinned);
    EXPECT_EQ(search_threads, 4);
    EXPECT_EQ(depth_limit, 5);
}

// With two slots in the table every store of one thread overwrites what
// another is about to read, fields of different positions mixed in one
// entry included: the move chosen, the reply and the whole line must still
// be legal moves, each in its turn.
TEST_F(ThreadedSearch, RacesOnATinyTableNeverGiveAnIllegalMove)
{
    size_tables(0);
    ASSERT_EQ(hash_size, 2);
    search_threads = 4;
    depth_limit = 6;
    for (const std::string& fen :
         {START, KIWIPETE, std::string("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
          std::string("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4")}) {
        for (int run = 0; run < 3; ++run) {
            const position p = fen_position(fen);
            const move m = think(p, 1000, 1);
            ASSERT_TRUE(is_legal_move(p, m)) << fen << ": " << coord_text(m);
            EXPECT_EQ(searcher->pv[0][0], m) << fen;
            std::string shown;
            EXPECT_TRUE(principal_line_is_legal(p, shown)) << fen << ":" << shown;
        }
    }
}

// ---- The Threads option in protocol sessions ----------------------------

namespace {

// A started engine searching with four threads, its book off.
class UciThreads : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_process(engine, {QUORVEL_UCI}));
        send_line(engine, "uci");
        ASSERT_TRUE(wait_for(engine, "uciok", nullptr));
        send_line(engine, "setoption name OwnBook value false");
        send_line(engine, "setoption name Threads value 4");
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
    }
    void TearDown() override
    {
        send_line(engine, "quit");
        EXPECT_EQ(finish_process(engine), 0);
    }

    // Sends the lines and returns the words of the next bestmove line.
    std::vector<std::string> bestmove_after(const std::vector<std::string>& lines, int timeout_ms = 20000)
    {
        for (const std::string& l : lines)
            send_line(engine, l);
        std::string line;
        EXPECT_TRUE(wait_for(engine, "bestmove", &line, timeout_ms)) << "no bestmove";
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        return words;
    }

    bool saw(const std::string& part) const
    {
        for (const std::string& l : engine.lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    bool said(const std::string& whole) const
    {
        for (const std::string& l : engine.lines)
            if (l == whole)
                return true;
        return false;
    }

    int count_starting(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : engine.lines)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }

    child_process engine{};
};

// The position after the coordinate moves from the FEN; false when one of
// them is not legal in its turn.
bool play(const std::string& fen, const std::vector<std::string>& moves, position& p)
{
    p = fen_position(fen);
    for (const std::string& m : moves) {
        const move mv = parse_coordinate_move(p, m.c_str());
        if (mv == NULL_MOVE)
            return false;
        make_move(p, mv);
    }
    return true;
}

}  // namespace

TEST_F(UciThreads, TheOptionIsListedAndOutOfRangeValuesAreRefused)
{
    EXPECT_TRUE(saw("option name Threads type spin default 1 min 1 max 64"));
    for (const std::string value : {"0", "65", "-3", "four", "4x", ""}) {
        send_line(engine, "setoption name Threads value " + value);
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr)) << value;
        EXPECT_TRUE(said("info string Threads must be a number from 1 to 64, not " + value)) << value;
    }
    // The bounds themselves are taken, in any case of the name.
    for (const std::string value : {"1", "64", "4"}) {
        engine.lines.clear();
        send_line(engine, "setoption name threads value " + value);
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr)) << value;
        EXPECT_FALSE(saw("info string")) << value;
    }
    const std::vector<std::string> words = bestmove_after({"position startpos", "go depth 3"});
    ASSERT_GE(words.size(), 2u);
    position p;
    ASSERT_TRUE(play(START, {}, p));
    EXPECT_TRUE(is_legal_move(p, parse_coordinate_move(p, words[1].c_str()))) << words[1];
}

// One report per search, from one thread: a legal move, a legal expected
// reply, legal lines, and node counts that only grow.
TEST_F(UciThreads, DepthSearchesAnswerOnceWithLegalMovesAndLines)
{
    struct {
        std::string fen;
        std::vector<std::string> moves;
        std::string go;
    } const cases[] = {
        {START, {"e2e4", "e7e5", "g1f3"}, "go depth 7"},
        {KIWIPETE, {}, "go depth 6"},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {}, "go depth 9"},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {}, "go depth 4"},
        {START, {}, "go nodes 50000"},
    };
    for (const auto& c : cases) {
        std::string position_line = "position fen " + c.fen + " moves";
        for (const std::string& m : c.moves)
            position_line += " " + m;
        engine.lines.clear();
        const std::vector<std::string> words = bestmove_after({position_line, c.go});
        send_line(engine, "isready");
        ASSERT_TRUE(wait_for(engine, "readyok", nullptr)) << c.go;
        EXPECT_EQ(count_starting("bestmove"), 1) << c.go;
        EXPECT_GE(count_starting("info depth"), 1) << c.go;

        position p;
        ASSERT_TRUE(play(c.fen, c.moves, p));
        ASSERT_GE(words.size(), 2u);
        const move best = parse_coordinate_move(p, words[1].c_str());
        ASSERT_NE(best, NULL_MOVE) << c.go << ": bestmove " << words[1];
        if (words.size() >= 4) {
            EXPECT_EQ(words[2], "ponder");
            position after = p;
            make_move(after, best);
            EXPECT_NE(parse_coordinate_move(after, words[3].c_str()), NULL_MOVE) << "ponder " << words[3];
        }

        long long last_nodes = 0;
        for (const std::string& l : engine.lines) {
            if (l.rfind("info depth", 0) != 0)
                continue;
            std::istringstream in(l);
            std::vector<std::string> line;
            bool in_pv = false;
            for (std::string w; in >> w;) {
                if (in_pv) {
                    line.push_back(w);
                } else if (w == "pv") {
                    in_pv = true;
                } else if (w == "nodes") {
                    long long nodes = -1;
                    in >> nodes;
                    EXPECT_GE(nodes, last_nodes) << l;
                    last_nodes = nodes;
                }
            }
            std::vector<std::string> played = c.moves;
            position q;
            for (const std::string& m : line) {
                ASSERT_TRUE(play(c.fen, played, q));
                ASSERT_NE(parse_coordinate_move(q, m.c_str()), NULL_MOVE) << l;
                played.push_back(m);
            }
        }
    }
}

TEST_F(UciThreads, StopEndsAnInfiniteSearchWithOneBestmove)
{
    send_line(engine, "position startpos moves d2d4");
    send_line(engine, "go infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 4", nullptr));
    send_line(engine, "isready");
    EXPECT_TRUE(wait_for(engine, "readyok", nullptr, 5000));
    const std::vector<std::string> words = bestmove_after({"stop"}, 5000);
    ASSERT_GE(words.size(), 2u);
    position p;
    ASSERT_TRUE(play(START, {"d2d4"}, p));
    EXPECT_NE(parse_coordinate_move(p, words[1].c_str()), NULL_MOVE) << words[1];
    send_line(engine, "isready");
    ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
    EXPECT_EQ(count_starting("bestmove"), 1);

    // A stop that comes at once, and searches back to back.
    send_line(engine, "go infinite\nstop\ngo depth 5\ngo infinite\nstop\ngo movetime 100");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(wait_for(engine, "bestmove", nullptr)) << "bestmove " << i + 2;
    send_line(engine, "isready");
    ASSERT_TRUE(wait_for(engine, "readyok", nullptr));
    EXPECT_EQ(count_starting("bestmove"), 5);
}

TEST_F(UciThreads, SearchmovesMultiPVAndPonderhitWork)
{
    std::vector<std::string> words =
        bestmove_after({"position startpos", "go depth 6 searchmoves a2a3 h2h3"});
    ASSERT_GE(words.size(), 2u);
    EXPECT_TRUE(words[1] == "a2a3" || words[1] == "h2h3") << words[1];

    send_line(engine, "setoption name MultiPV value 3");
    engine.lines.clear();
    words = bestmove_after({"position startpos moves e2e4", "go depth 5"});
    EXPECT_TRUE(saw(" multipv 3 ")) << "no third line";
    send_line(engine, "setoption name MultiPV value 1");

    send_line(engine, "position startpos moves e2e4 e7e5");
    send_line(engine, "go ponder wtime 2000 btime 2000");
    ASSERT_TRUE(wait_for(engine, "info depth 3", nullptr));
    words = bestmove_after({"ponderhit"});
    position p;
    ASSERT_TRUE(play(START, {"e2e4", "e7e5"}, p));
    ASSERT_GE(words.size(), 2u);
    EXPECT_NE(parse_coordinate_move(p, words[1].c_str()), NULL_MOVE) << words[1];
}

TEST_F(UciThreads, QuitDuringASearchEndsTheEngine)
{
    send_line(engine, "position fen " + KIWIPETE);
    send_line(engine, "go infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 3", nullptr));
    // TearDown sends quit and expects a clean exit, with no bestmove first
    // needed; the end of the input ends the engine the same way.
}

TEST(UciThreadsInput, TheEndOfTheInputDuringASearchEndsTheEngine)
{
    child_process engine{};
    ASSERT_TRUE(start_process(engine, {QUORVEL_UCI}));
    send_line(engine, "setoption name Threads value 4\nposition startpos\ngo infinite");
    ASSERT_TRUE(wait_for(engine, "info depth 3", nullptr));
    EXPECT_EQ(finish_process(engine), 0);
}
