// SPDX-License-Identifier: GPL-3.0-or-later
// Games in PGN: the text written for a game, read back to the same moves;
// the reader's forms and its refusals; and Debian's pgn-extract reading
// every written game without a word and finding the same moves in it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "game/pgn.h"
#include "game/whole_file.h"
#include "notation/notation.h"
#include "test_util.h"

namespace {

// The helpers and replay loops below set up this position before playing moves, and the moves of a
// game mean something only when replayed from here in order.
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The moves, given in coordinates, played from the start.
std::vector<move> moves_of(const std::vector<const char*>& coords)
{
    std::vector<move> out;
    position p = fen_position(START);
    // Each coordinate pair is looked up in the position that the earlier ones led to, so p has to
    // advance inside the loop. EXPECT_EQ doesn't stop the helper: an entry that can't be played
    // marks the test as failed, yet is still appended.
    for (const char* c : coords) {
        const move m = find_move(p, c);
        EXPECT_EQ(make_move(p, m), 1) << c;
        out.push_back(m);
    }
    return out;
}

// White mates on f7 with the seventh half-move, so the list ends with a game that is over, with an
// odd number of half-moves.
const std::vector<const char*> SCHOLARS_MATE = {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"};

// Games of random legal moves from the start, each until it ends or has
// reached its length; with the mates and draws the random play reached.
std::vector<std::vector<move>> random_games(int count, std::mt19937& random)
{
    std::vector<std::vector<move>> games;
    for (int g = 0; g < count; ++g) {
        std::vector<move> moves;
        position p = fen_position(START);
        // The length is 20 to 419 half-moves, which stays below the limit of 1000 passed to
        // read_pgn when these games are read back.
        const int length = 20 + static_cast<int>(random() % 400);
        while (static_cast<int>(moves.size()) < length) {
            // An empty list means mate or stalemate, and a count of 100 half-moves means the
            // fifty-move rule. Repetition isn't tested, so a game may run on past a position's
            // third occurrence.
            const std::vector<move> legal = legal_moves(p);
            if (legal.empty() || p.fifty_count >= 100)
                break;
            // Lengths and moves draw from the same generator, so a fixed seed gives the same games
            // each run as long as the order of legal_moves and of these draws stays the same.
            const move m = legal[random() % legal.size()];
            make_move(p, m);
            moves.push_back(m);
        }
        games.push_back(moves);
    }
    return games;
}

// No result is set here: the tests expect pgn_text to work out the result and the closing comment
// from the moves.
pgn_game game_of(const std::vector<move>& moves, const std::string& white = "Quorvel",
                 const std::string& black = "Player")
{
    pgn_game g;
    g.event = "Chess Match";
    g.date = "2024.05.31";
    g.white = white;
    g.black = black;
    g.moves = moves;
    return g;
}

// Returns the first of the two paths that exists and may be executed, or an empty string, which
// the caller takes as the signal to skip its test.
std::string pgn_extract_program()
{
    for (const char* path : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

// Runs a shell command; its standard output and error together.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        // fread returns 0 at the end of the output, which ends the loop. A short last block is
        // appended with its real size n, not the size of the buffer.
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, which the caller notices by counting too few games.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Pgn, a_game_to_mate_is_written_in_export_form)
{
    init_engine_for_tests();
    // White's name holds both characters that need escaping in a tag: each quote and each
    // backslash must come out with a backslash before it, and reading back must remove exactly
    // those.
    pgn_game g = game_of(moves_of(SCHOLARS_MATE), "Ann \"the\" \\Rook", "Quorvel");
    EXPECT_EQ(pgn_text(g), "[Event \"Chess Match\"]\n"
                           "[Site \"?\"]\n"
                           "[Date \"2024.05.31\"]\n"
                           "[Round \"-\"]\n"
                           "[White \"Ann \\\"the\\\" \\\\Rook\"]\n"
                           "[Black \"Quorvel\"]\n"
                           "[Result \"1-0\"]\n"
                           "\n"
                           "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# {White Mates} 1-0\n");
    pgn_game back;
    std::string error;
    ASSERT_TRUE(read_pgn(pgn_text(g), back, &error, 1000)) << error;
    EXPECT_EQ(back.moves, g.moves);
    EXPECT_EQ(back.white, g.white);
    EXPECT_EQ(back.result, "1-0");
}

TEST(Pgn, every_ending_has_its_result_and_comment)
{
    init_engine_for_tests();
    struct ending_case {
        std::vector<const char*> moves;
        const char* result;
        const char* comment;
    };
    // The start position counts as the first occurrence: the knight moves bring it back after
    // half-moves 4 and 8, so eight make a draw and seven don't. After e2e4 the same position
    // stands after half-moves 1, 5 and 9. In the e5/d5 game it stands after 4, 8 and 12, but after
    // 4 White could take on d6, so only two of them are equal.
    const std::vector<ending_case> cases = {
        {{}, "*", "adjourned"},
        {{"e2e4"}, "*", "adjourned"},
        {{"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1", "Black Mates"},
        {{"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"}, "1-0", "White Mates"},
        // The start position a third time after the knights went out and back twice.
        {{"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, "1/2-1/2", "Draw by Rep"},
        {{"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}, "*", "adjourned"},
        // First reached right after a double push that no pawn can take en passant.
        {{"e2e4", "g8f6", "g1f3", "f6g8", "f3g1", "g8f6", "g1f3", "f6g8", "f3g1"}, "1/2-1/2", "Draw by Rep"},
        // ... and one that a pawn can take: that first position differs from the later ones.
        {{"e2e4", "g8f6", "e4e5", "d7d5", "g1f3", "b8c6", "f3g1", "c6b8", "g1f3", "b8c6", "f3g1", "c6b8"},
         "*",
         "adjourned"},
        // The shortest known stalemate.
        {{"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7", "f7f6", "c7d7", "e8f7",
          "d7b7", "d8d3", "b7b8", "d3h7", "b8c8", "f7g6", "c8e6"},
         "1/2-1/2",
         "Stalemate"},
    };
    for (const ending_case& c : cases) {
        std::vector<move> moves;
        position p = fen_position(START);
        for (const char* m : c.moves) {
            moves.push_back(find_move(p, m));
            ASSERT_EQ(make_move(p, moves.back()), 1) << m;
        }
        // The ending comes from the move list alone, so it must match the expectation before any
        // text is written. The number of moves in the failure message tells which case it was.
        const pgn_ending e = game_ending(moves);
        EXPECT_STREQ(e.result, c.result) << c.moves.size();
        EXPECT_STREQ(e.comment, c.comment) << c.moves.size();
        const std::string text = pgn_text(game_of(moves));
        // The result has to appear twice in the text, in the tag and after the closing comment,
        // and both must agree.
        EXPECT_NE(text.find(std::string("[Result \"") + c.result + "\"]"), std::string::npos);
        EXPECT_NE(text.find(std::string("{") + c.comment + "} " + c.result + "\n"), std::string::npos)
            << text;
    }
}

TEST(Pgn, random_games_round_trip_in_lines_of_at_most_79_characters)
{
    init_engine_for_tests();
    std::mt19937 random(77);
    int long_games = 0;
    for (const std::vector<move>& moves : random_games(60, random)) {
        const pgn_game g = game_of(moves);
        const std::string text = pgn_text(g);
        std::istringstream lines(text);
        // getline drops the newline, so the 79 characters don't include it.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << line;
        pgn_game back;
        std::string error;
        ASSERT_TRUE(read_pgn(text, back, &error, 1000)) << error << "\n" << text;
        EXPECT_EQ(back.moves, moves);
        EXPECT_EQ(back.result, game_ending(moves).result);
        EXPECT_EQ(back.date, g.date);
        long_games += moves.size() > 200;
    }
    // Guards the test itself: without enough games of more than 200 half-moves, the line breaking
    // would hardly be exercised.
    EXPECT_GT(long_games, 10);
}

TEST(Pgn, the_reader_takes_the_forms_of_other_programs)
{
    init_engine_for_tests();
    struct form_case {
        const char* text;
        std::vector<const char*> moves;
        const char* result;
    };
    // Variations leave no trace in the expected moves, even nested: after b8c6 the list goes
    // straight on to f1b5. The FEN tag is accepted because it gives the normal start position.
    const std::vector<form_case> cases = {
        {"1. e4 e5 *", {"e2e4", "e7e5"}, "*"},
        {"1.e4 e5 2.Nf3 1/2-1/2", {"e2e4", "e7e5", "g1f3"}, "1/2-1/2"},
        {"1. e4 {best by test} e5 ; a comment\n2. Nf3 $1 Nc6!? (2... d6 3. d4 (3. Bc4)) 3. Bb5 a6 *",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"},
         "*"},
        {"% an escaped line\n[Event \"x\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1",
         {"f2f3", "e7e5", "g2g4", "d8h4"},
         "0-1"},
        {"1. e4 e5 2. Nf3 Nf6 3. Bc4 Bc5 4. 0-0 0-0 *",
         {"e2e4", "e7e5", "g1f3", "g8f6", "f1c4", "f8c5", "e1g1", "e8g8"},
         "*"},
        {"[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n[SetUp \"1\"]\n1. d4 *",
         {"d2d4"},
         "*"},
        // Only the first game is read.
        {"1. e4 *\n\n[Event \"second\"]\n1. d4 *", {"e2e4"}, "*"},
        // Moves that name more of their origin than they need.
        {"1. e2e4 e7-e5 2. Ng1f3 Nb8c6?? 3. Bf1b5 Ng8f6 4. O-O Nf6xe4 5. Rf1e1 *",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "g8f6", "e1g1", "f6e4", "f1e1"},
         "*"},
        // A game without its result ends with the text; the tag gives it.
        {"[Result \"1-0\"]\n1. e4", {"e2e4"}, "1-0"},
    };
    for (const form_case& c : cases) {
        pgn_game g;
        std::string error;
        ASSERT_TRUE(read_pgn(c.text, g, &error, 1000)) << c.text << ": " << error;
        EXPECT_EQ(g.moves, moves_of(c.moves)) << c.text;
        EXPECT_EQ(g.result, c.result) << c.text;
    }
}

TEST(Pgn, the_reader_refuses_damaged_games_with_a_reason_and_keeps_the_game)
{
    init_engine_for_tests();
    struct refusal {
        std::string text;
        const char* reason;
    };
    // 30 rounds of four knight moves make 120 half-moves, over the limit of 100 used below. They
    // are all legal and repeat positions many times, so only the length gives a reason to refuse.
    std::string long_game;
    for (int i = 0; i < 30; ++i)
        long_game += "Nf3 Nf6 Ng1 Ng8 ";
    // A named origin is binding: Nb1f3 is refused although the knight on g1 could go to f3. A
    // capture sign on an empty square is let through: Ng1xf3 passes, and the refusal comes one
    // move later at Bf1a1. A SetUp tag without a FEN is refused as well, and a control character
    // is shown as '?' in the reason.
    const std::vector<refusal> cases = {
        {"", "no game"},
        {"   \n\n", "no game"},
        {"1. e4 e5 2. Nf9 *", "illegal move 2. Nf9"},
        {"1. e4 e5 2. Ke3 *", "illegal move 2. Ke3"},
        {"1. e4 d5 2. Nc3 Nf6 3. Nf3 c6 4. Nd4 Nbd7 5. Ne4 *",
         "illegal move 5. Ne4"},  // two knights can go there
        {"1. e4 e5 2. Ke2 Ke7 3. O-O *", "illegal move 3. O-O"},
        {"1. e4 e5 2. Qh5 Nc6 3. Qxf7+ Kxf7 4. Qh5 *", "illegal move 4. Qh5"},
        {"1. e4 e5 2. Nf6 *", "illegal move 2. Nf6"},
        {"1. e4 e5 2. Nb1f3 *", "illegal move 2. Nb1f3"},
        {"1. e4 e5 2. Ng1xf3 Nb8c6 3. Bf1a1 *", "illegal move 3. Bf1a1"},
        {"1. e4 {no end", "a comment without its end"},
        {"1. e4 (1. d4 *", "a variation without its end"},
        {"1. e4 ) *", "a ')' without its '('"},
        {"[White \"x]\n1. e4 *", "a damaged tag"},
        {"[White \"x \\\n0\"]\n1. e4 *", "a damaged tag"},
        {"[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n[SetUp \"1\"]\n*", "a game from another start position"},
        {"[SetUp \"1\"]\n1. e4 *", "a game from another start position"},
        {"1. e4 \x01 *", "an unexpected character '?'"},
        {long_game + "*", "the game is too long"},
    };
    for (const refusal& c : cases) {
        // The game is filled in beforehand, so a reader that stored a tag or a move before it
        // found the damage would be caught by the two checks at the end of the loop.
        pgn_game g = game_of(moves_of({"d2d4"}), "kept", "kept");
        std::string error;
        EXPECT_FALSE(read_pgn(c.text, g, &error, 100)) << c.text;
        EXPECT_EQ(error, c.reason) << c.text;
        EXPECT_EQ(g.white, "kept");
        EXPECT_EQ(g.moves, moves_of({"d2d4"}));
    }
    // Random bytes never pass as a game with moves that are not legal.
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        std::string text(random() % 200, ' ');
        // The literal has 53 characters, and index 53 is its terminating null, so null bytes get
        // into the text too. The modulus must change along with the alphabet to stay within the
        // array.
        for (char& ch : text)
            ch = "1. e4Nf3xO-0=Q+#{}();[]\"\\*/ \nabcdefgh12345678KQRBN$!?"[random() % 54];
        pgn_game g;
        std::string error;
        // Either outcome is fine, but each has its duty: accepted moves must replay from the start
        // position, and a refusal must give a reason that fits on one line, even when the damaged
        // text contains newlines.
        if (read_pgn(text, g, &error, 1000)) {
            position p = fen_position(START);
            for (move m : g.moves)
                ASSERT_EQ(make_move(p, m), 1) << text;
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

TEST(Pgn, pgn_extract_reads_every_written_game_without_a_word_and_finds_the_same_moves)
{
    init_engine_for_tests();
    const std::string program = pgn_extract_program();
    if (program.empty())
        GTEST_SKIP() << "pgn-extract is needed (Debian package pgn-extract)";
    std::mt19937 random(99);
    std::vector<std::vector<move>> games = random_games(40, random);
    games.push_back(moves_of(SCHOLARS_MATE));
    games.push_back(moves_of({"f2f3", "e7e5", "g2g4", "d8h4"}));
    // A game without moves is the edge case that needs its own handling when the output is
    // compared below.
    games.push_back({});
    std::string all;
    for (const std::vector<move>& moves : games)
        all += pgn_text(game_of(moves, "Quorvel", "A \"quoted\" \\ name")) + "\n";
    // The process id keeps test processes running at the same time in one folder from overwriting
    // each other's files.
    const std::string folder = "pgn_test_" + std::to_string(getpid());
    const std::string file = folder + ".pgn", out = folder + ".out";
    ASSERT_TRUE(write_file_whole(file, all));

    // run joins standard error to the output, so a complaint on either stream makes this
    // comparison fail.
    EXPECT_EQ(run(program + " -r -s " + file), "");
    // pgn-extract's own writing of the moves, one game a line.
    EXPECT_EQ(
        run(program + " -s -C -N -V -w 10000 --nomovenumbers --noresults --notags -o " + out + " " + file),
        "");
    // The width of 10000 keeps a game on one line: 419 half-moves of at most seven characters and
    // a space take 3352.
    std::istringstream lines(read_text(out));
    std::size_t g = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank lines are skipped before a lone "*" is emptied. In the other order the game
        // without moves would be skipped too, and the later games would be compared with the wrong
        // ones.
        if (line.empty())
            continue;
        if (line == "*")
            line.clear();  // a game without moves
        // Stops before games[g] could be read past its end, should the program write more lines
        // than there are games. Too few lines show up in the count after the loop.
        ASSERT_LT(g, games.size());
        std::string ours;
        position p = fen_position(START);
        for (move m : games[g]) {
            // The notation depends on the position before the move, so san_text has to run before
            // make_move changes p.
            ours += (ours.empty() ? "" : " ") + san_text(p, m);
            make_move(p, m);
        }
        EXPECT_EQ(line, ours) << "game " << g;
        ++g;
    }
    EXPECT_EQ(g, games.size());
    std::remove(file.c_str());
    std::remove(out.c_str());
}

TEST(WholeFile, small_files_are_read_whole_up_to_their_limit_and_written_whole)
{
    const std::string path = "whole_file_test_" + std::to_string(getpid());
    const std::string text(70000, 'x');  // more than one read of the reader's buffer
    ASSERT_TRUE(write_file_whole(path, text));
    std::string read, error;
    // The limit is inclusive: a file of exactly 70000 bytes is read, while a limit of 69999 is
    // refused below and leaves the output string alone.
    EXPECT_TRUE(read_small_file(path, text.size(), read, &error)) << error;
    EXPECT_EQ(read, text);
    read = "kept";
    EXPECT_FALSE(read_small_file(path, text.size() - 1, read, &error));
    EXPECT_EQ(error, "too large");
    EXPECT_EQ(read, "kept");
    EXPECT_FALSE(read_small_file(".", 100, read, &error));
    EXPECT_EQ(error, "not a regular file");
    // A folder in the temporary file's place: nothing is written, the file stays.
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
    // The write fails because its temporary file can't be created where a folder has that name.
    // The target is therefore never touched, and the read that follows still finds the old text.
    EXPECT_FALSE(write_file_whole(path, "new"));
    EXPECT_TRUE(read_small_file(path, text.size(), read, &error));
    EXPECT_EQ(read, text);
    rmdir((path + ".tmp").c_str());
    std::remove(path.c_str());
}

TEST(Pgn, a_result_the_moves_do_not_give_is_kept_only_when_it_is_a_result)
{
    init_engine_for_tests();
    // A result is recorded as decided only when the moves don't give one. After the mate in the
    // last case the moves themselves yield 0-1, so decided stays empty. A comment that explains
    // the result is written back, and a result known only from its tag is written without one.
    const struct {
        const char* text;
        const char* decided;
        const char* written;  // the result pgn_text ends with
    } cases[] = {
        {"1. e4 e5 {White forfeits on time} 0-1", "0-1", "{White forfeits on time} 0-1\n"},
        {"[Result \"1-0\"]\n1. e4", "1-0", " 1-0\n"},
        // "0-0" is no result (as a move it is castling): the game goes on.
        {"[Result \"0-0\"]\n1. e4 e5 2. Bc4 Nc6", "", " *\n"},
        {"1. f3 e5 2. g4 Qh4# 0-1", "", "{Black Mates} 0-1\n"},
    };
    for (const auto& c : cases) {
        pgn_game g;
        std::string error;
        ASSERT_TRUE(read_pgn(c.text, g, &error, 1000)) << c.text << ": " << error;
        EXPECT_EQ(g.decided_result, c.decided) << c.text;
        const std::string text = pgn_text(g);
        // Only the end of the text is compared. The tags before the moves make it longer than the
        // expected ending, so the subtraction can't wrap around.
        EXPECT_EQ(text.substr(text.size() - std::string(c.written).size()), c.written) << text;
        pgn_game again;
        ASSERT_TRUE(read_pgn(text, again, &error, 1000)) << text << ": " << error;
        EXPECT_EQ(again.moves, g.moves) << text;
    }
}
