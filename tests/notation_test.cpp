// SPDX-License-Identifier: GPL-3.0-or-later
// Move notation: the lenient reader, the long algebraic writer and the UCI
// coordinate form, by tables of cases and by round trips over positions
// reached in random play.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "test_util.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// One text read in one position: the expected move in coordinates, "" for the null move.
struct read_case {
    const char* fen;
    const char* text;
    const char* expected;
};

// One move written in one position.
struct write_case {
    const char* fen;
    const char* coords;
    const char* expected;
};

bool contains(const std::vector<move>& moves, move m)
{
    for (move x : moves)
        if (x == m)
            return true;
    return false;
}

// Checks that write gives each case's text.
void check_writes(const std::vector<write_case>& cases, std::string (*write)(const position&, move))
{
    for (const write_case& c : cases) {
        const position p = fen_position(c.fen);
        const move m = find_move(p, c.coords);
        ASSERT_NE(m, NULL_MOVE) << c.coords;
        EXPECT_EQ(write(p, m), c.expected) << c.fen << " " << c.coords;
    }
}

void check_reads(const std::vector<read_case>& cases)
{
    for (const read_case& c : cases) {
        const position p = fen_position(c.fen);
        const move expected = *c.expected ? find_move(p, c.expected) : NULL_MOVE;
        ASSERT_TRUE(!*c.expected || expected != NULL_MOVE) << "bad case " << c.expected;
        const move got = parse_move(p, c.text);
        EXPECT_EQ(got, expected) << c.fen << " \"" << c.text << "\" gave " << coord_text(got);
    }
}

}  // namespace

// ---- Reading -------------------------------------------------------------

TEST(ParseMove, FormsInTheInitialPosition)
{
    init_engine_for_tests();
    check_reads({
        {START, "e2e4", "e2e4"},
        {START, "e2-e4", "e2e4"},
        {START, "e2xe4", "e2e4"},
        {START, "e4", "e2e4"},
        {START, "e4+", "e2e4"},
        {START, "e3", "e2e3"},
        {START, "g1f3", "g1f3"},
        {START, "Ng1f3", "g1f3"},
        {START, "Ng1-f3", "g1f3"},
        {START, "Nf3", "g1f3"},
        {START, "Ngf3", "g1f3"},
        {START, "N1f3", "g1f3"},
        {START, "Nc3", "b1c3"},
        // The from-square alone decides: the letter is not compared.
        {START, "Bg1f3", "g1f3"},
        // Only ten characters are looked at.
        {START, "e2e4zzzzzzzzzzzzzzzzzz", "e2e4"},
        // "P" and "#" are rank hints no square has.
        {START, "Pe4", ""},
        {START, "Nf3#", ""},
        {START, "e4!", ""},
        // "0" is no rank either, not "no hint".
        {START, "Nf30", ""},
        {START, "e40", ""},
        {START, "", ""},
        {START, "e5", ""},
        {START, "e2e5", ""},
        {START, "Nf4", ""},
        {START, "Ke2", ""},
        {START, "nf3", ""},
        {START, "e2-", ""},
        {START, "-", ""},
        {START, "x", ""},
        {START, "=Q", ""},
        {START, "+", ""},
        {START, "N", ""},
        // Castling is generated on the rights but its path is blocked.
        {START, "O-O", ""},
        {START, "e1g1", ""},
    });
}

TEST(ParseMove, CapturesAndDisambiguation)
{
    init_engine_for_tests();
    const char* exd5 = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
    const char* knights_d2 = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";       // b1 and f3 reach d2
    const char* knights_f3 = "4k3/8/8/4N3/8/8/8/4K1N1 w - - 0 1";       // g1 and e5 reach f3
    const char* three_knights = "4k3/8/8/8/8/1N3N2/8/1N2K3 w - - 0 1";  // b1, b3 and f3 reach d2
    check_reads({
        {exd5, "exd5", "e4d5"},
        {exd5, "ed5", "e4d5"},
        {exd5, "e4xd5", "e4d5"},
        {exd5, "e4-d5", "e4d5"},
        {exd5, "xd5", "e4d5"},
        {exd5, "Pxd5", ""},
        {knights_d2, "Nbd2", "b1d2"},
        {knights_d2, "Nfd2", "f3d2"},
        {knights_d2, "N3d2", "f3d2"},
        {knights_d2, "Nf3d2", "f3d2"},
        {knights_d2, "Nd2", ""},
        {knights_d2, "Ncd2", ""},
        {knights_f3, "N1f3", "g1f3"},
        {knights_f3, "N5f3", "e5f3"},
        {knights_f3, "Ngf3", "g1f3"},
        {knights_f3, "Nef3", "e5f3"},
        {knights_f3, "Nf3", ""},
        // Three candidates are too many even when a hint would narrow them.
        {three_knights, "Nd2", ""},
        {three_knights, "N1d2", "b1d2"},
        {three_knights, "Nbd2", ""},
        {three_knights, "Nb3d2", "b3d2"},
    });
}

TEST(ParseMove, AmbiguityIsResolvedByLegality)
{
    init_engine_for_tests();
    check_reads({
        // Knights on b1 and e4 reach d2; with the e-file rook the e4 knight is pinned.
        {"4r1k1/8/8/8/4N3/8/8/1N2K3 w - - 0 1", "Nd2", "b1d2"},
        {"r5k1/8/8/8/4N3/8/8/1N2K3 w - - 0 1", "Nd2", ""},
        // The pinned knight comes first in generation order.
        {"k7/8/8/8/4N3/8/8/KN5r w - - 0 1", "Nd2", "e4d2"},
        // In check from a rook neither knight can block: both illegal.
        {"r3k3/8/8/8/8/5N2/8/KN6 w - - 0 1", "Nd2", ""},
        // A single candidate that is illegal.
        {"4r1k1/8/8/8/4N3/8/8/4K3 w - - 0 1", "Nd2", ""},
    });
}

TEST(ParseMove, Promotions)
{
    init_engine_for_tests();
    const char* e7 = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    const char* exd8 = "3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    check_reads({
        {e7, "e7e8", "e7e8q"},
        {e7, "e8", "e7e8q"},
        {e7, "e7e8q", "e7e8q"},
        {e7, "e7e8n", "e7e8n"},
        {e7, "e7e8b", "e7e8b"},
        {e7, "e7e8r", "e7e8r"},
        {e7, "e8=N", "e7e8n"},
        {e7, "e8=B", "e7e8b"},
        {e7, "e8=R", "e7e8r"},
        {e7, "e8=Q", "e7e8q"},
        {e7, "e7-e8=N", "e7e8n"},
        {e7, "e7e8=N", "e7e8n"},
        {e7, "e7-e8=Q+", "e7e8q"},
        // Anything but N, B, R or Q after "=" leaves the queen.
        {e7, "e8=K", "e7e8q"},
        {e7, "e8=", "e7e8q"},
        {e7, "e8=n", "e7e8q"},
        // A letter after a lone square is a rank hint.
        {e7, "e8q", ""},
        {e7, "e8n", ""},
        // After a square written behind a separator it is a rank hint too,
        // and the from-square already fits the queen promotion.
        {e7, "e7-e8n", "e7e8q"},
        {exd8, "exd8=Q", "e7d8q"},
        {exd8, "exd8=N", "e7d8n"},
        {exd8, "e7xd8=R", "e7d8r"},
        {exd8, "e7d8b", "e7d8b"},
        {exd8, "exd8", "e7d8q"},
        // The file hint fits, so a rank hint beside it changes nothing: the
        // letter names no promotion here.
        {exd8, "exd8q", "e7d8q"},
        {exd8, "exd8n", "e7d8q"},
        {exd8, "ed8n", "e7d8q"},
        {e7, "8q", ""},
    });
}

TEST(ParseMove, Castling)
{
    init_engine_for_tests();
    const char* white = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* black = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* no_kingside = "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1";
    const char* through_check = "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1";
    std::vector<read_case> cases;
    for (const char* form : {"O-O", "0-0", "o-o", "O-O+", "0-0+", "o-o+"}) {
        cases.push_back({white, form, "e1g1"});
        cases.push_back({black, form, "e8g8"});
        cases.push_back({no_kingside, form, ""});
        cases.push_back({through_check, form, ""});
    }
    for (const char* form : {"O-O-O", "0-0-0", "o-o-o", "O-O-O+", "0-0-0+", "o-o-o+"}) {
        cases.push_back({white, form, "e1c1"});
        cases.push_back({black, form, "e8c8"});
        cases.push_back({no_kingside, form, "e1c1"});
    }
    for (const char* form : {"O-O#", "O-O-O#", "0-1", "1-0", "O-O ", "O-O++", "O-O-O-O", "o-O", "O", "OO",
                             "O-O-", "0", "o", "Oe1g1"})
        cases.push_back({white, form, ""});
    // Clicking the king's squares castles too.
    cases.push_back({white, "e1g1", "e1g1"});
    cases.push_back({white, "e1-c1", "e1c1"});
    check_reads(cases);

    const position p = fen_position(white);
    EXPECT_TRUE(move_has(parse_move(p, "O-O"), CASTLE));
    EXPECT_TRUE(move_has(parse_move(p, "e1g1"), CASTLE));
}

TEST(ParseMove, CastlingTextNeverMovesAnotherPiece)
{
    // King on f1, rook on e1 that can reach c1: O-O-O names no move here.
    init_engine_for_tests();
    check_reads({
        {"7k/8/8/8/8/8/8/4RK2 w - - 0 1", "O-O-O", ""},
        {"7k/8/8/8/8/8/8/4RK2 w - - 0 1", "e1c1", "e1c1"},
        {"7k/8/8/8/8/8/8/4QK2 w - - 0 1", "O-O-O", ""},
    });
}

TEST(ParseMove, ShortAlgebraicGame)
{
    init_engine_for_tests();
    position p = fen_position(START);
    const char* line[] = {"e4",  "e5", "Nf3", "Nc6", "Bb5", "a6",  "Ba4", "Nf6", "O-O", "Be7",
                          "Re1", "b5", "Bb3", "d6",  "c3",  "O-O", "h3",  "Nb8", "d4",  "Nbd7"};
    for (const char* text : line) {
        const move m = parse_move(p, text);
        ASSERT_NE(m, NULL_MOVE) << text;
        ASSERT_TRUE(make_move(p, m)) << text;
    }
    EXPECT_EQ(position_to_fen(p, 11),
              "r1bq1rk1/2pnbppp/p2p1n2/1p2p3/3PP3/1BP2N1P/PP3PP1/RNBQR1K1 w - - 1 11");
}

// ---- Writing -------------------------------------------------------------

TEST(PrintMove, Forms)
{
    init_engine_for_tests();
    const std::vector<write_case> cases = {
        {START, "e2e4", "e2-e4"},
        {START, "g1f3", "Ng1-f3"},
        {START, "b1a3", "Nb1-a3"},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "e1e2", "Ke1-e2"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "e7e5", "e7-e5"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", "e4xd5"},
        {"rn1qkbnr/pppbpppp/8/8/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1", "d1d7", "Qd1xd7+"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", "Qh5xf7#"},
        // En passant and capturing promotions carry no capture bit.
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", "e5-d6"},
        {"3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7d8q", "e7-d8=Q"},
        {"3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7d8n", "e7-d8=N"},
        {"3r3k/4P1pp/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "e7-d8=Q#"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", "e7-e8=Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8r", "e7-e8=R"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e7-e8=Q+"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", "e7-e8=B"},
        {"8/8/8/8/8/8/k3p3/7K b - - 0 1", "e2e1n", "e2-e1=N"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O#"},
        // A stalemating move has no mark.
        {"k7/8/8/2Q5/8/8/8/4K3 w - - 0 1", "c5b6", "Qc5-b6"},
    };
    for (const write_case& c : cases) {
        const position p = fen_position(c.fen);
        const move m = find_move(p, c.coords);
        ASSERT_NE(m, NULL_MOVE) << c.coords;
        char out[MOVE_TEXT_SIZE];
        print_move(p, m, out);
        EXPECT_STREQ(out, c.expected) << c.fen;
        EXPECT_EQ(move_text(p, m), c.expected);
    }
}

TEST(SanText, Forms)
{
    init_engine_for_tests();
    const std::vector<write_case> cases = {
        {START, "e2e4", "e4"},
        {START, "g1f3", "Nf3"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", "exd5"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", "exd6"},
        {"rn1qkbnr/pppbpppp/8/8/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1", "d1d7", "Qxd7+"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", "Qxf7#"},
        {"3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7d8q", "exd8=Q"},
        {"3r3k/4P1pp/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N"},
        {"7k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
        {"8/8/8/8/8/8/k3p3/7K b - - 0 1", "e2e1r", "e1=R+"},
        {"8/8/8/8/8/8/k3p3/7K b - - 0 1", "e2e1n", "e1=N"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O#"},
        // Knights on b1 and f3 can both go to d2: the file tells them apart.
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        // Rooks on e1 and e5: the rank. A pinned second rook does not count.
        {"k7/8/8/4R3/8/8/8/4R1K1 w - - 0 1", "e1e3", "R1e3"},
        {"k7/8/8/4R3/8/8/8/r3R1K1 w - - 0 1", "e5e3", "Re3"},
        // Queens on h4, e1 and h1 can all take on e4: the rank, both, the file.
        {"4k3/8/8/8/4b2Q/8/8/4Q1KQ w - - 0 1", "h4e4", "Q4xe4+"},
        {"4k3/8/8/8/4b2Q/8/8/4Q1KQ w - - 0 1", "h1e4", "Qh1xe4+"},
        {"4k3/8/8/8/4b2Q/8/8/4Q1KQ w - - 0 1", "e1e4", "Qexe4+"},
        // A stalemating move has no mark.
        {"k7/8/8/2Q5/8/8/8/4K3 w - - 0 1", "c5b6", "Qb6"},
    };
    check_writes(cases, san_text);
    // Anything but a legal move is written empty.
    const position pinned = fen_position("k7/8/8/4R3/8/8/8/r3R1K1 w - - 0 1");
    EXPECT_EQ(san_text(pinned, find_move(pinned, "e1e3")), "");
    EXPECT_EQ(san_text(pinned, NULL_MOVE), "");
}

TEST(PrintMove, FoolsMate)
{
    init_engine_for_tests();
    position p = fen_position(START);
    std::string last;
    for (const char* text : {"f3", "e5", "g4", "Qh4"}) {
        const move m = parse_move(p, text);
        ASSERT_NE(m, NULL_MOVE) << text;
        last = move_text(p, m);
        ASSERT_TRUE(make_move(p, m));
    }
    EXPECT_EQ(last, "Qd8-h4#");
    EXPECT_EQ(mate_status(p), 1);
}

TEST(PrintMove, MovesThePositionDoesNotHaveAreWrittenEmpty)
{
    init_engine_for_tests();
    const position p = fen_position(START);
    const move odd[] = {NULL_MOVE,
                        make_move_value(E2, E5, DOUBLE_PUSH),
                        make_move_value(E2, E4),  // right squares, missing flag
                        make_move_value(G1, F3, PROMOTION, QUEEN),
                        make_move_value(B1, C3, 0, 200),
                        make_move_value(200, 250, 0xFF, 0xFF),
                        0xFFFFFFFFu};
    for (move m : odd) {
        char out[MOVE_TEXT_SIZE + 4];
        std::memset(out, 'z', sizeof out);
        print_move(p, m, out);
        EXPECT_STREQ(out, "") << std::hex << m;
        // Nothing beyond the text's own size is touched.
        for (int i = MOVE_TEXT_SIZE; i < MOVE_TEXT_SIZE + 4; ++i)
            EXPECT_EQ(out[i], 'z');
    }
}

// ---- Coordinates ---------------------------------------------------------

TEST(CoordinateText, Forms)
{
    EXPECT_EQ(coordinate_text(NULL_MOVE), "0000");
    EXPECT_EQ(coordinate_text(make_move_value(E2, E4, DOUBLE_PUSH)), "e2e4");
    EXPECT_EQ(coordinate_text(make_move_value(E7, E8, PROMOTION, QUEEN)), "e7e8q");
    EXPECT_EQ(coordinate_text(make_move_value(E7, D8, PROMOTION, KNIGHT)), "e7d8n");
    EXPECT_EQ(coordinate_text(make_move_value(E2, E1, PROMOTION, ROOK)), "e2e1r");
    EXPECT_EQ(coordinate_text(make_move_value(B2, B1, PROMOTION, BISHOP)), "b2b1b");
    EXPECT_EQ(coordinate_text(make_move_value(E1, G1, CASTLE)), "e1g1");
    EXPECT_EQ(coordinate_text(make_move_value(E8, C8, CASTLE)), "e8c8");
    EXPECT_EQ(coordinate_text(make_move_value(A1, H8)), "a1h8");
    EXPECT_EQ(coordinate_text(make_move_value(64, 3)), "0000");
    EXPECT_EQ(coordinate_text(0xFFFFFFFFu), "0000");
}

TEST(ParseCoordinateMove, StrictForm)
{
    init_engine_for_tests();
    const char* e7 = "3r4/4P3/8/8/8/8/k7/4K2R w K - 0 1";
    const char* pinned = "4r1k1/8/8/8/4N3/8/8/4K3 w - - 0 1";
    const read_case cases[] = {
        {START, "e2e4", "e2e4"},
        {START, "g1f3", "g1f3"},
        {START, "b1a3", "b1a3"},
        {START, "e2e5", ""},
        {START, "e2-e4", ""},
        {START, "E2E4", ""},
        {START, "e2e4 ", ""},
        {START, " e2e4", ""},
        {START, "e2e4q", ""},
        {START, "e2e", ""},
        {START, "e2", ""},
        {START, "", ""},
        {START, "0000", ""},
        {START, "Nf3", ""},
        {START, "e1g1", ""},
        {e7, "e7e8q", "e7e8q"},
        {e7, "e7e8n", "e7e8n"},
        {e7, "e7e8b", "e7e8b"},
        {e7, "e7e8r", "e7e8r"},
        {e7, "e7d8q", "e7d8q"},
        {e7, "e7d8n", "e7d8n"},
        // A promotion needs its letter, in lower case.
        {e7, "e7e8", ""},
        {e7, "e7d8", ""},
        {e7, "e7e8Q", ""},
        {e7, "e7e8k", ""},
        {e7, "e7e8p", ""},
        {e7, "e7e8qq", ""},
        {e7, "e1g1", "e1g1"},
        {e7, "e1g1q", ""},
        {e7, "e1f1", "e1f1"},
        {pinned, "e4d2", ""},
        {pinned, "e1d1", "e1d1"},
    };
    for (const read_case& c : cases) {
        const position p = fen_position(c.fen);
        const move expected = *c.expected ? find_move(p, c.expected) : NULL_MOVE;
        EXPECT_EQ(parse_coordinate_move(p, c.text), expected) << c.fen << " \"" << c.text << "\"";
    }
    const position p = fen_position(e7);
    EXPECT_TRUE(move_has(parse_coordinate_move(p, "e1g1"), CASTLE));
    EXPECT_EQ(parse_coordinate_move(p, nullptr), NULL_MOVE);
    EXPECT_EQ(parse_move(p, nullptr), NULL_MOVE);
}

// ---- Round trips and bad input ---------------------------------------------

namespace {

// Positions reached by random legal play from several starts, with both
// castlings, en passant, promotions of every kind and mates along the way.
std::vector<position> random_positions(int wanted)
{
    const char* starts[] = {
        START,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
    };
    std::mt19937 rng(20240611);
    std::vector<position> out;
    while (static_cast<int>(out.size()) < wanted) {
        for (const char* fen : starts) {
            position p = fen_position(fen);
            for (int ply = 0; ply < 60; ++ply) {
                out.push_back(p);
                const std::vector<move> legal = legal_moves(p);
                if (legal.empty())
                    break;
                const move m = legal[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(rng)];
                make_move(p, m);
            }
        }
    }
    return out;
}

}  // namespace

TEST(NotationRoundTrip, EveryLegalMoveOfRandomPositions)
{
    init_engine_for_tests();
    int moves = 0, promotions = 0, castlings = 0, en_passants = 0;
    for (const position& p : random_positions(3000)) {
        move_list list;
        gen_moves(p, list);
        std::set<std::string> san_seen;  // the standard algebraic texts of the legal moves so far
        for (int i = 0; i < list.count; ++i) {
            const move m = list.entries[i].move;
            position copy = p;
            if (!make_move(copy, m)) {
                // Illegal moves are never read back, in any form.
                EXPECT_EQ(parse_coordinate_move(p, coordinate_text(m).c_str()), NULL_MOVE);
                EXPECT_EQ(parse_move(p, coordinate_text(m).c_str()), NULL_MOVE);
                continue;
            }
            ++moves;
            promotions += move_has(m, PROMOTION);
            castlings += move_has(m, CASTLE);
            en_passants += move_has(m, EN_PASSANT);
            const std::string text = move_text(p, m);
            ASSERT_FALSE(text.empty());
            ASSERT_LT(text.size(), static_cast<std::size_t>(MOVE_TEXT_SIZE));
            const char mark = text.back();
            EXPECT_EQ(mark == '+' || mark == '#', copy.in_check != 0) << text;
            // A mating castle is written O-O#, a form the reader refuses.
            if (move_has(m, CASTLE) && mark == '#') {
                EXPECT_EQ(parse_move(p, text.c_str()), NULL_MOVE);
            } else {
                EXPECT_EQ(parse_move(p, text.c_str()), m) << position_to_fen(p) << " " << text << " read as "
                                                          << coord_text(parse_move(p, text.c_str()));
            }
            // The standard algebraic form names this move and no other.
            const std::string san = san_text(p, m);
            EXPECT_EQ(san.back() == '+' || san.back() == '#', copy.in_check != 0) << san;
            // The reader takes it back; a mate mark is not among its forms.
            const std::string readable = san.back() == '#' ? san.substr(0, san.size() - 1) : san;
            EXPECT_EQ(parse_move(p, readable.c_str()), m) << position_to_fen(p) << " " << san;
            EXPECT_TRUE(san_seen.insert(san).second) << position_to_fen(p) << " " << san << " twice";
            const std::string coords = coordinate_text(m);
            EXPECT_EQ(parse_coordinate_move(p, coords.c_str()), m) << position_to_fen(p) << " " << coords;
            EXPECT_EQ(parse_move(p, coords.c_str()), m) << position_to_fen(p) << " " << coords;
        }
    }
    EXPECT_GT(moves, 50000);
    EXPECT_GT(promotions, 100);
    EXPECT_GT(castlings, 100);
    EXPECT_GT(en_passants, 10);
}

TEST(NotationBadInput, RandomTextGivesNullOrALegalMove)
{
    init_engine_for_tests();
    const std::vector<position> positions = random_positions(200);
    std::mt19937 rng(7);
    // Mostly characters the reader gives meaning to, some arbitrary bytes.
    const std::string alphabet = "abcdefgh12345678NBRQKPOo0-x=+#nbrq ";
    std::uniform_int_distribution<int> byte(1, 255), pick(0, static_cast<int>(alphabet.size()) - 1),
        coin(0, 9), length(0, 16);
    int found = 0;
    for (int round = 0; round < 40000; ++round) {
        const position& p = positions[static_cast<std::size_t>(round) % positions.size()];
        const std::vector<move> legal = legal_moves(p);
        const int n = length(rng);
        // The text lives in a block of exactly its own size, so that the
        // address sanitizer sees any read past the terminator.
        std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(n) + 1]);
        for (int i = 0; i < n; ++i)
            text[i] =
                coin(rng) == 0 ? static_cast<char>(byte(rng)) : alphabet[static_cast<std::size_t>(pick(rng))];
        text[n] = '\0';
        const move m = parse_move(p, text.get());
        EXPECT_TRUE(m == NULL_MOVE || contains(legal, m)) << text.get();
        found += m != NULL_MOVE;
        const move c = parse_coordinate_move(p, text.get());
        EXPECT_TRUE(c == NULL_MOVE || contains(legal, c)) << text.get();
    }
    EXPECT_GT(found, 100);  // the texts do reach real moves
}

TEST(NotationBadInput, UnterminatedTextIsReadOnlyTwelveCharacters)
{
    init_engine_for_tests();
    const position p = fen_position(START);
    const char* bodies[] = {"e2e4e2e4e2e4", "a1a1a1a1a1a1", "Nxxxxxxxxxxx", "e-e-e-e-e-e-",
                            "O-O-O-O-O-O-", "0-0+++++++++", "Ng1-f3######", "e7e8qe7e8qe7",
                            "hhhhhhhhhhhh", "x-x-x-x-x-x-", "============", "e2e4qqqqqqqq"};
    for (const char* body : bodies) {
        // Exactly twelve bytes, no terminator: any thirteenth read is caught.
        std::unique_ptr<char[]> text(new char[12]);
        std::memcpy(text.get(), body, 12);
        const move m = parse_move(p, text.get());
        EXPECT_TRUE(m == NULL_MOVE || contains(legal_moves(p), m)) << body;
    }
    // Coordinates are read at most six characters deep.
    std::unique_ptr<char[]> text(new char[6]);
    std::memcpy(text.get(), "e2e4qq", 6);
    EXPECT_EQ(parse_coordinate_move(p, text.get()), NULL_MOVE);
}
