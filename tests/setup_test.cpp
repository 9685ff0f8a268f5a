// SPDX-License-Identifier: GPL-3.0-or-later
// Setting up positions: the board-text setup of the game (side letters, the
// 60-character limit, malformed text) and the full FEN reader with its
// refusals, round trips and castling rights.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "game/game.h"
#include "test_util.h"

namespace {

// Checks two ways of filling a position from text against values written out by hand. The
// board-text tests call setup_board or setup_position, where side and castling come from arguments
// and odd text is tolerated; the FEN tests call setup_fen, which takes everything from the record
// and may refuse it. Results are mostly read back through position_to_fen, so the writer is tested
// along with the readers. Several tests fill a position with leftovers first, because what a setup
// leaves untouched matters as much as what it writes.
const char* const START_TEXT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Starts from a zeroed position because setup_board leaves the king square alone when the text has
// no king. With zeros underneath, the result depends on the arguments alone.
position board_of(const char* text, char side_letter = 'w', int castling_allowed = 1)
{
    init_engine_for_tests();
    position p{};
    setup_board(p, text, side_letter, castling_allowed);
    return p;
}

// The placement field of p's FEN record.
std::string placement(const position& p)
{
    // The fields of the record are separated by blanks, so cutting at the first one leaves the
    // eight ranks.
    const std::string fen = position_to_fen(p);
    return fen.substr(0, fen.find(' '));
}

// Every field of two positions is equal.
void expect_same(const position& a, const position& b, const std::string& what)
{
    // Compares raw bytes, so any padding inside a square would count too. The fields are compared
    // one by one with EXPECT so that a failure names each field that differs.
    EXPECT_EQ(0, std::memcmp(a.board.data(), b.board.data(), sizeof a.board)) << what;
    EXPECT_EQ(a.side_to_move, b.side_to_move) << what;
    EXPECT_EQ(a.castle_rights, b.castle_rights) << what;
    EXPECT_EQ(a.ep_square, b.ep_square) << what;
    EXPECT_EQ(a.fifty_count, b.fifty_count) << what;
    EXPECT_EQ(a.has_castled, b.has_castled) << what;
    EXPECT_EQ(a.king_sq, b.king_sq) << what;
    EXPECT_EQ(a.in_check, b.in_check) << what;
    EXPECT_EQ(a.piece_count, b.piece_count) << what;
    EXPECT_EQ(a.material, b.material) << what;
    EXPECT_EQ(a.last_move, b.last_move) << what;
    EXPECT_EQ(a.key, b.key) << what;
}

}  // namespace

// ---- Board text -----------------------------------------------------------

TEST(SetupBoard, StandardTextForTheGame)
{
    init_engine_for_tests();
    init_game();
    // These leftovers of a game in progress must all be gone after setup_position; the zeros and
    // NULL_MOVE expected below would fail if any of them survived.
    game.game_over = 1;
    game.pos.has_castled = {1, 1};
    game.pos.last_move = make_move_value(E2, E4, DOUBLE_PUSH);
    game.pos.fifty_count = 40;
    game.pos.ep_square = E3;
    setup_position(game.start_fen, 'w', 1);
    const position& p = game.pos;
    EXPECT_EQ(game.game_over, 0);
    // The ply starts at 1 with White to move and at 2 with Black to move, as the second setup
    // below shows. The human side follows the same letter.
    EXPECT_EQ(game.game_ply, 1);
    EXPECT_EQ(game.human_side, WHITE);
    EXPECT_EQ(p.side_to_move, WHITE);
    // All four rights are set, which the KQkq in the record below spells out.
    EXPECT_EQ(p.castle_rights, 15);
    EXPECT_EQ(p.ep_square, 0);
    EXPECT_EQ(p.fifty_count, 0);
    EXPECT_EQ(p.king_sq[BLACK], E8);
    EXPECT_EQ(p.king_sq[WHITE], E1);
    EXPECT_EQ(p.in_check, 0);
    // Each side has sixteen men here but the count is 8, so pawns are left out. The king is
    // included, since KingsOnly expects 1.
    EXPECT_EQ(p.piece_count[BLACK], 8);
    EXPECT_EQ(p.piece_count[WHITE], 8);
    EXPECT_EQ(p.material, 0);
    EXPECT_EQ(p.last_move, NULL_MOVE);
    EXPECT_EQ(p.has_castled[BLACK], 0);
    EXPECT_EQ(p.has_castled[WHITE], 0);
    EXPECT_EQ(position_to_fen(p), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    std::string why;
    EXPECT_TRUE(position_is_ok(p, &why)) << why;

    // A second setup on the same game must replace the side, the ply and the human side left by
    // the first.
    setup_position(game.start_fen, 'b', 1);
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.human_side, BLACK);
    EXPECT_EQ(game.pos.side_to_move, BLACK);
}

TEST(SetupBoard, SideLetters)
{
    const struct {
        char letter;
        // Only a lower-case b gives Black. Every other letter here, even B and the zero character,
        // falls back to White.
        int side;
    } cases[] = {{'w', WHITE}, {'b', BLACK}, {'W', WHITE}, {'B', WHITE}, {'x', WHITE}, {'\0', WHITE}};
    const position white = board_of(START_TEXT, 'w');
    for (const auto& c : cases) {
        const position p = board_of(START_TEXT, c.letter);
        EXPECT_EQ(p.side_to_move, c.side) << int(c.letter);
        if (c.side == WHITE) {
            EXPECT_EQ(p.key, white.key) << int(c.letter);
        } else {
            // Both keys cover the same men and rights, so XOR cancels those parts. What remains is
            // the white-to-move key combined with the black-to-move key; any other difference
            // would mean the side letter changed more than the side.
            EXPECT_EQ(p.key ^ white.key, white_key ^ black_key);
        }
    }
}

TEST(SetupBoard, CastlingIsGrantedWithoutLookingAtTheBoard)
{
    EXPECT_EQ(board_of(START_TEXT, 'w', 0).castle_rights, 0);
    // The argument is a yes or no, not a mask: 7 grants all four rights, giving 15 and not 7.
    EXPECT_EQ(board_of(START_TEXT, 'w', 7).castle_rights, 15);
    // Kings on a1 and h1 with no rook at all still get every right. setup_fen differs here,
    // dropping rights that lack their king or rook.
    EXPECT_EQ(board_of("8/8/8/8/8/8/8/K6k", 'w', 1).castle_rights, 15);
}

TEST(SetupBoard, KingsOnly)
{
    const position p = board_of("8/8/8/8/8/8/8/K6k", 'w', 0);
    // The last rank in the text is rank 1, read from the a-file: K on a1, six empty squares, k on
    // h1.
    EXPECT_EQ(p.king_sq[WHITE], A1);
    EXPECT_EQ(p.king_sq[BLACK], H1);
    EXPECT_EQ(p.piece_count[WHITE], 1);
    EXPECT_EQ(p.piece_count[BLACK], 1);
    EXPECT_EQ(p.material, 0);
    EXPECT_EQ(p.in_check, 0);
    int pieces = 0;
    for (const square s : p.board)
        pieces += s.type != EMPTY;
    EXPECT_EQ(pieces, 2);
    std::string why;
    EXPECT_TRUE(position_is_ok(p, &why)) << why;
}

TEST(SetupBoard, OnlyThePlacementOfAFullRecordIsRead)
{
    // The record is 59 characters long, 43 for the placement and 16 for the rest, so the
    // sixty-character limit does not hide the tail. Its b, K, Q, k and q are piece letters too,
    // yet they must not change the board, and the side and castling arguments win over the fields.
    const position full = board_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3 12 40", 'w', 0);
    const position plain = board_of(START_TEXT, 'w', 0);
    expect_same(full, plain, "full record");
    EXPECT_EQ(full.side_to_move, WHITE);
    EXPECT_EQ(full.castle_rights, 0);
    EXPECT_EQ(full.ep_square, 0);
    EXPECT_EQ(full.fifty_count, 0);
}

TEST(SetupBoard, ReadsAtMostSixtyCharacters)
{
    // Blanks, which are skipped, fill the text up to index 58; the king at
    // index 59 is read, the queen at index 60 is not.
    std::string text = "4k3/8/8/8/8/8/8/";
    // The ranks take 16 characters, so 43 blanks fill indexes 16 to 58 and put K at 59 and q at
    // 60.
    text += std::string(59 - text.size(), ' ');
    text += "Kq";
    ASSERT_EQ(text.size(), 61u);
    ASSERT_EQ(text[59], 'K');
    const position p = board_of(text.c_str());
    // The blanks do not advance the square, so K lands on a1. Had the queen been read as well, the
    // rank would be Kq6 and Black's count 2.
    EXPECT_EQ(placement(p), "4k3/8/8/8/8/8/8/K7");
    EXPECT_EQ(p.king_sq[WHITE], A1);
    EXPECT_EQ(p.piece_count[BLACK], 1);
}

TEST(SetupBoard, UnknownCharactersAreSkipped)
{
    // In the fourth rank x, 9, the blank, 0 and ? all vanish and the 8 alone fills it. So 9 and 0
    // are not taken as runs of empty squares.
    const position junk = board_of("4k3/8/8/x9 0?8/8/8/8/4K3");
    const position clean = board_of("4k3/8/8/8/8/8/8/4K3");
    expect_same(junk, clean, "junk");
}

TEST(SetupBoard, MissingKingKeepsItsSquare)
{
    init_engine_for_tests();
    position p{};
    setup_board(p, START_TEXT, 'w', 1);
    // The board, counts and material are rebuilt from the new text, but the king squares are
    // written only when a king is met, so e1 and e8 remain from the first setup.
    setup_board(p, "8/8/8/8/8/8/8/8", 'w', 1);
    EXPECT_EQ(p.king_sq[WHITE], E1);
    EXPECT_EQ(p.king_sq[BLACK], E8);
    EXPECT_EQ(p.piece_count[WHITE], 0);
    EXPECT_EQ(p.material, 0);
    EXPECT_EQ(p.in_check, 0);
    EXPECT_EQ(placement(p), "8/8/8/8/8/8/8/8");

    // A short text leaves the rest of the board empty.
    setup_board(p, "K", 'w', 0);
    EXPECT_EQ(placement(p), "K7/8/8/8/8/8/8/8");
    // Reading begins at a8, so the lone K lands there. Black's king square is still e8, carried
    // over through two setups without a black king.
    EXPECT_EQ(p.king_sq[WHITE], A8);
    EXPECT_EQ(p.king_sq[BLACK], E8);
}

TEST(SetupBoard, MalformedTextStaysOnTheBoard)
{
    // Men beyond the eighth file are dropped and do not spill into the next rank: sixteen queens
    // fill rank 8 only. Each slash moves on one rank, and whatever follows the eighth is ignored,
    // so after sixteen slashes the board stays empty. In 8/8/8/8/8/8/8/1/Q/q/K the 1 is already
    // the eighth rank, so the three men are lost.
    const struct {
        const char* text;
        const char* placement;
    } cases[] = {
        {"QQQQQQQQQQQQQQQQ/8/8/8/8/8/8/K6k", "QQQQQQQQ/8/8/8/8/8/8/K6k"},
        {"88888888/8/8/8/8/8/8/K6k", "8/8/8/8/8/8/8/K6k"},
        {"4k3/8/8/8/8/8/8/8/8/8/8/QQQQQQQQ", "4k3/8/8/8/8/8/8/8"},
        {"////////////////QQQQkK", "8/8/8/8/8/8/8/8"},
        {"8/8/8/8/8/8/8/1/Q/q/K", "8/8/8/8/8/8/8/8"},
        {"k7/8/8/8/8/8/8/7K7QQQQQQ", "k7/8/8/8/8/8/8/7K"},
        {"k7/8/8/8/8/8/8/6K/QQQQ", "k7/8/8/8/8/8/8/6K1"},
        {"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", "KKKKKKKK/8/8/8/8/8/8/8"},
        {"7kkkkkkkkkk/8/8/8/8/8/8/7K9999999999999999999999999999999999999", "7k/8/8/8/8/8/8/7K"},
    };
    for (const auto& c : cases) {
        init_engine_for_tests();
        // Guards on both sides of the position show any write outside it.
        struct {
            unsigned char before[256];
            position p;
            unsigned char after[256];
        } fixture;
        std::memset(&fixture, 0xA5, sizeof fixture);
        // Cleared after the fill because a text may place no king. The fill bytes would then
        // remain as the king squares and fail the range checks below.
        fixture.p = position{};
        setup_board(fixture.p, c.text, 'w', 0);
        // ASSERT ends the test at the first damaged byte instead of reporting up to 256 of them.
        for (unsigned char g : fixture.before)
            ASSERT_EQ(g, 0xA5) << c.text;
        for (unsigned char g : fixture.after)
            ASSERT_EQ(g, 0xA5) << c.text;
        EXPECT_EQ(placement(fixture.p), c.placement) << c.text;
        for (int side : {BLACK, WHITE}) {
            // Must hold even for texts whose kings were dropped, so that the square can still
            // index the board.
            EXPECT_GE(fixture.p.king_sq[side], 0) << c.text;
            EXPECT_LT(fixture.p.king_sq[side], 64) << c.text;
        }
    }
}

// ---- Full FEN records -------------------------------------------------------

TEST(SetupFen, RefusedRecordsLeaveThePositionAlone)
{
    // Most entries spoil one thing in an otherwise acceptable record. Castling letters must be
    // known, unrepeated and not mixed with a dash. The en passant entries work around 3pP3 with
    // White to move, where d6 would be right: Black's pawn stands on d5 and has passed over d6. A
    // counter must be plain digits, and seven of them are too many although 999999 is accepted
    // below. Side letters are exact, so W fails here while the board-text setup takes it for
    // White.
    const char* const refused[] = {
        "",
        "   ",
        "4k3/8/8/8/8/8/8/4K3",                          // no side to move
        "8/8/8/8/8/8/8/4K3 w - - 0 1",                  // no black king
        "4k3/8/8/8/8/8/8/8 w - - 0 1",                  // no white king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",               // two white kings
        "3kk3/8/8/8/8/8/8/4K3 w - - 0 1",               // two black kings
        "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",               // pawn on the first rank
        "p3k3/8/8/8/8/8/8/4K3 w - - 0 1",               // pawn on the last rank
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",        // nine white pawns
        "4k3/8/8/8/QQQQQQQQ/8/PPPPPPPP/4K3 w - - 0 1",  // seventeen white men
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 W - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 white - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 - - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkx - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w -K - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w A - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - e9 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - i6 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d66 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - D6 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d5 0 1",    // not the square passed over
        "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1",    // wrong side's rank
        "4k3/8/8/3pP3/8/8/8/4K3 w - e6 0 1",    // no pawn on e5 of Black
        "4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1",  // d7 is not empty
        "4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1",    // Black cannot take on its own rank
        "4k3/8/8/8/8/8/8/4K3 w - - x 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 y",
        "4k3/8/8/8/8/8/8/4K3 w - - -1 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 1.5 1",
        "4k3/8/8/8/8/8/8/4K3 w - - +3 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1234567",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1 0",
        "4k4/8/8/8/8/8/8/4K3 w - - 0 1",  // nine squares in a rank
        "4k2/8/8/8/8/8/8/4K3 w - - 0 1",  // seven squares in a rank
        "4k3/ppppppppp/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3/8 w - - 0 1",  // nine ranks
        "4k3/8/8/8/8/8/4K3 w - - 0 1",      // seven ranks
        "4k3/8/8/8/8/8/8/4K3/ w - - 0 1",
        "4k3/9/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/08/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K2X w - - 0 1",
        "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",  // the side not to move is in check
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1 \xff",
    };
    // A busy position with all four rights, so that a partial write by a refused record shows up
    // in the comparison.
    const position sentinel = fen_position(KIWIPETE);
    for (const char* fen : refused) {
        // A fresh copy for each record keeps one failure from spoiling the next comparison.
        position p = sentinel;
        std::string error;
        // A value the reader would not produce by default, to show that a refusal leaves the move
        // number alone.
        int number = 77;
        EXPECT_FALSE(setup_fen(p, fen, &error, &number)) << '"' << fen << '"';
        EXPECT_FALSE(error.empty()) << '"' << fen << '"';
        EXPECT_EQ(number, 77) << '"' << fen << '"';
        expect_same(p, sentinel, fen);
        // The reason may be left out.
        EXPECT_FALSE(setup_fen(p, fen, nullptr));
    }
}

TEST(SetupFen, AcceptedRecordsRoundTrip)
{
    // These records are already in the form the writer uses, so they must come back character for
    // character. The e3 record keeps its square although no black pawn can take there. The rook on
    // e1 gives check to the side to move, which is allowed; the same board with White to move is
    // refused above.
    const struct {
        const char* fen;
        int number;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1},
        {KIWIPETE, 1},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", 3},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 37 52", 52},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 5 20", 20},
        {"4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 127 999999", 999999},
    };
    for (const auto& c : cases) {
        init_engine_for_tests();
        position p{};
        std::string error;
        int number = 0;
        ASSERT_TRUE(setup_fen(p, c.fen, &error, &number)) << c.fen << ": " << error;
        EXPECT_EQ(number, c.number) << c.fen;
        // The move number comes out of setup_fen separately and has to be handed back to the
        // writer.
        EXPECT_EQ(position_to_fen(p, number), c.fen);
        EXPECT_EQ(p.last_move, NULL_MOVE);
        EXPECT_EQ(p.has_castled[BLACK] + p.has_castled[WHITE], 0);
        std::string why;
        EXPECT_TRUE(position_is_ok(p, &why)) << c.fen << ": " << why;
    }
    // The e-file is open between the rook on e1 and the king on e8, so the reader must set the
    // check flag itself.
    EXPECT_EQ(fen_position("4k3/8/8/8/8/8/8/4R1K1 b - - 0 1").in_check, 1);
}

TEST(SetupFen, OptionalFieldsAndCounters)
{
    // Missing fields become -, -, 0 and 1. A half-move count of 200 is capped at 127 and a move
    // number of 0 is raised to 1. Adjacent digits in a rank add up, so 3K22 covers 3 + 1 + 2 + 2 =
    // 8 squares and is written back as 3K4.
    const struct {
        const char* fen;
        const char* written;
        int number;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4K3 b -", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7", "4k3/8/8/8/8/8/8/4K3 w - - 7 1", 1},
        {"  4k3/8/8/8/8/8/8/4K3 \t w  -  -  3  9  ", "4k3/8/8/8/8/8/8/4K3 w - - 3 9", 9},
        {"4k3/8/8/8/8/8/8/4K3 w - - 200 5", "4k3/8/8/8/8/8/8/4K3 w - - 127 5", 5},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 000012 000034", "4k3/8/8/8/8/8/8/4K3 w - - 12 34", 34},
        {"4k3/8/8/8/8/8/8/3K22 w - - 0 1", "4k3/8/8/8/8/8/8/3K4 w - - 0 1", 1},
    };
    for (const auto& c : cases) {
        init_engine_for_tests();
        position p{};
        std::string error;
        // No case expects -5, so the number must be written even when the record leaves it out.
        int number = -5;
        ASSERT_TRUE(setup_fen(p, c.fen, &error, &number)) << c.fen << ": " << error;
        EXPECT_EQ(position_to_fen(p, number), c.written) << c.fen;
        EXPECT_EQ(number, c.number) << c.fen;
    }
}

TEST(SetupFen, RightsWithoutTheirKingOrRookAreDropped)
{
    // A right survives only with its own king and rook at home. In the third record White's king
    // is on d1, so both white rights go; in the fourth a rook stands near the corner but is black
    // and on g1, so only the queenside right is left to White. Rights are never added: Kk stays Kk
    // with rooks on a1 and a8, and a dash stays empty with everything at home.
    const struct {
        const char* fen;
        int rights;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 0},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", WHITE_KINGSIDE | BLACK_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", BLACK_KINGSIDE | BLACK_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K1r1 w KQkq - 0 1", WHITE_QUEENSIDE | BLACK_KINGSIDE | BLACK_QUEENSIDE},
        {"r3k2R/8/8/8/8/8/8/R3K3 b KQkq - 0 1", WHITE_QUEENSIDE | BLACK_QUEENSIDE},
        {"rn2k2r/8/8/8/8/8/8/R3K2R w Kk - 0 1", WHITE_KINGSIDE | BLACK_KINGSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        EXPECT_EQ(p.castle_rights, c.rights) << c.fen;
        std::string why;
        EXPECT_TRUE(position_is_ok(p, &why)) << c.fen << ": " << why;
    }
}
