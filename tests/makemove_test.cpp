// SPDX-License-Identifier: GPL-3.0-or-later
// Making moves: the incremental fields, castling and its refusals, rights,
// promotions, en passant, pins, checks given and discovered, and the mate test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/board.h"
#include "eval/eval.h"
#include "test_util.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Every field of two positions is equal.
void expect_same(const position& a, const position& b, const std::string& what)
{
    for (int sq = 0; sq < 64; ++sq) {
        EXPECT_EQ(a.board[sq].type, b.board[sq].type) << what << " square " << sq;
        EXPECT_EQ(a.board[sq].side, b.board[sq].side) << what << " square " << sq;
    }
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

// Plays the generated move written in coordinates on p; returns make_move's
// answer, which the legality test without playing must foresee.
int play(position& p, const std::string& coords)
{
    const move m = find_move(p, coords);
    EXPECT_NE(m, NULL_MOVE) << coords << " is not generated in " << position_to_fen(p);
    if (m == NULL_MOVE)
        return -1;
    const std::string fen = position_to_fen(p);
    const bool foreseen = is_legal(p, legality_of(p), m);
    const int legal = make_move(p, m);
    EXPECT_EQ(foreseen, legal == 1) << fen << " " << coords;
    return legal;
}

// Plays a move that must be legal and checks the derived fields afterwards.
position after(const std::string& fen, const std::string& coords)
{
    position p = fen_position(fen);
    EXPECT_EQ(play(p, coords), 1) << fen << " " << coords;
    std::string why;
    EXPECT_TRUE(position_is_ok(p, &why)) << fen << " " << coords << ": " << why;
    return p;
}

bool is_piece(const position& p, int sq, int type, int side)
{
    return p.board[sq].type == type && p.board[sq].side == side;
}

bool is_empty(const position& p, int sq) { return p.board[sq].type == EMPTY && p.board[sq].side == NO_SIDE; }

}  // namespace

TEST(MakeMove, DoublePushFromTheInitialPosition)
{
    const position before = fen_position(START_FEN);
    position p = before;
    const move m = find_move(p, "e2e4");
    ASSERT_EQ(m, make_move_value(E2, E4, DOUBLE_PUSH));
    ASSERT_EQ(make_move(p, m), 1);
    EXPECT_EQ(p.side_to_move, BLACK);
    EXPECT_EQ(p.ep_square, E3);
    EXPECT_EQ(p.fifty_count, 0);
    EXPECT_EQ(p.castle_rights, 15);
    EXPECT_EQ(p.in_check, 0);
    EXPECT_EQ(p.last_move, m);
    EXPECT_EQ(p.material, 0);
    EXPECT_TRUE(is_piece(p, E4, PAWN, WHITE));
    EXPECT_TRUE(is_empty(p, E2));
    position recomputed = p;
    EXPECT_EQ(p.key, compute_key(recomputed));
    EXPECT_NE(p.key, before.key);

    // The next move clears the en-passant square again.
    ASSERT_EQ(play(p, "g8f6"), 1);
    EXPECT_EQ(p.ep_square, 0);
    EXPECT_EQ(p.fifty_count, 1);
    std::string why;
    EXPECT_TRUE(position_is_ok(p, &why)) << why;
}

TEST(MakeMove, KnightMoveCountsTheFiftyMoveClockUp)
{
    const position p = after(START_FEN, "g1f3");
    EXPECT_EQ(p.fifty_count, 1);
    EXPECT_EQ(p.ep_square, 0);
    EXPECT_EQ(p.castle_rights, 15);
}

TEST(MakeMove, FiftyMoveClock)
{
    const struct {
        const char* fen;
        const char* move;
        int fifty;
    } cases[] = {
        {"r3k2r/8/8/8/8/2n5/1P6/R3K2R w KQkq - 10 9", "a1a7", 11},  // rook, quiet
        {"r3k2r/8/8/8/8/2n5/1P6/R3K2R w KQkq - 10 9", "e1f1", 11},  // king, quiet
        {"r3k2r/8/8/8/8/2n5/1P6/R3K2R w KQkq - 10 9", "e1g1", 11},  // castling
        {"r3k2r/8/8/8/8/2n5/1P6/R3K2R w KQkq - 10 9", "a1a8", 0},   // capture
        {"r3k2r/8/8/8/8/2n5/1P6/R3K2R w KQkq - 10 9", "b2c3", 0},   // pawn capture
        {"r3k2r/8/8/8/8/2n5/1P6/R3K2R w KQkq - 10 9", "b2b3", 0},   // push
        {"r3k2r/8/8/8/8/2n5/1P6/R3K2R w KQkq - 10 9", "b2b4", 0},   // double push
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 10 9", "e5d6", 0},          // en passant
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 10 9", "b7b8n", 0},           // promotion
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 126 99", "g1f3", 127},
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 127 99", "g1f3", 127},  // stays at its top
    };
    for (const auto& c : cases)
        EXPECT_EQ(after(c.fen, c.move).fifty_count, c.fifty) << c.fen << " " << c.move;
}

TEST(MakeMove, CastlingMovesKingAndRook)
{
    const struct {
        const char* fen;
        const char* move;
        int king_to, rook_from, rook_to, side, rights_after;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "e1g1", G1, H1, F1, WHITE, 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", "e1c1", C1, A1, D1, WHITE, 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", "e8g8", G8, H8, F8, BLACK, 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", "e8c8", C8, A8, D8, BLACK, 3},
        // The square next to the rook on the queen side may be attacked.
        {"4k3/8/8/8/8/n7/8/R3K3 w Q - 3 1", "e1c1", C1, A1, D1, WHITE, 0},
        {"r3k3/8/8/8/8/8/8/1Q2K3 b q - 3 1", "e8c8", C8, A8, D8, BLACK, 0},
    };
    for (const auto& c : cases) {
        const position p = after(c.fen, c.move);
        const int king_from = c.side == WHITE ? E1 : E8;
        EXPECT_TRUE(is_piece(p, c.king_to, KING, c.side)) << c.move;
        EXPECT_TRUE(is_piece(p, c.rook_to, ROOK, c.side)) << c.move;
        EXPECT_TRUE(is_empty(p, c.rook_from)) << c.move;
        EXPECT_TRUE(is_empty(p, king_from)) << c.move;
        EXPECT_EQ(p.king_sq[c.side], c.king_to) << c.move;
        EXPECT_EQ(p.has_castled[c.side], 1) << c.move;
        EXPECT_EQ(p.has_castled[c.side ^ 1], 0) << c.move;
        EXPECT_EQ(p.castle_rights, c.rights_after) << c.move;
        EXPECT_EQ(p.fifty_count, 4) << c.move;
        EXPECT_EQ(p.in_check, 0) << c.move;
        EXPECT_TRUE(move_has(p.last_move, CASTLE)) << c.move;
    }
}

TEST(MakeMove, CastlingRefusedBeforeAnythingChanges)
{
    const struct {
        const char* fen;
        const char* move;
        const char* why;
    } cases[] = {
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "f1 attacked by the f8 rook"},
        {"4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "king in check"},
        {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", "e1g1", "f1 occupied"},
        {"4k3/8/8/8/8/8/8/4K1nR w K - 0 1", "e1g1", "g1 occupied by an enemy"},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", "b1 occupied"},
        {"4k3/8/8/8/8/8/8/R1B1K3 w Q - 0 1", "e1c1", "c1 occupied"},
        {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "d1 attacked"},
        {"4k2r/8/8/8/8/8/8/4KR2 b k - 0 1", "e8g8", "f8 attacked"},
        {"r3k3/8/8/8/8/8/8/3RK3 b q - 0 1", "e8c8", "d8 attacked"},
    };
    for (const auto& c : cases) {
        const position before = fen_position(c.fen);
        position p = before;
        EXPECT_EQ(play(p, c.move), 0) << c.fen << ": " << c.why;
        expect_same(p, before, std::string(c.fen) + ": " + c.why);
    }
}

TEST(MakeMove, CastlingNeedsTheKingAndRookAtHome)
{
    // A board-text setup grants the rights whatever stands on the board;
    // castling without the king or the rook at home is refused untouched.
    const struct {
        const char* text;
        char side;
        const char* move;
        int legal;
    } cases[] = {
        {"8/8/8/8/8/8/8/K6k", 'w', "e1g1", 0},  // no king on e1, a black king on h1
        {"8/8/8/8/8/8/8/K6k", 'w', "e1c1", 0},
        {"r3k2r/8/8/8/8/8/8/4K2R", 'w', "e1c1", 0},  // no rook on a1
        {"r3k2r/8/8/8/8/8/8/4K2R", 'w', "e1g1", 1},
        {"r3k2r/8/8/8/8/8/8/R3K2n", 'w', "e1g1", 0},  // an enemy knight in the corner
        {"r3k2B/8/8/8/8/8/8/R3K2R", 'b', "e8g8", 0},  // an enemy bishop in the corner
        {"4k2r/8/8/8/8/8/8/R3K2R", 'b', "e8c8", 0},   // no rook on a8
        {"r6r/4k3/8/8/8/8/8/R3K2R", 'b', "e8g8", 0},  // the king has left e8
    };
    for (const auto& c : cases) {
        init_engine_for_tests();
        position before{};
        setup_board(before, c.text, c.side, 1);
        position p = before;
        const int legal = play(p, c.move);
        EXPECT_EQ(legal, c.legal) << c.text << " " << c.move;
        std::string why;
        if (legal == 1) {
            EXPECT_TRUE(position_is_ok(p, &why)) << c.text << " " << c.move << ": " << why;
        } else {
            expect_same(p, before, std::string(c.text) + " " + c.move);
        }
    }
}

TEST(MakeMove, CastlingOntoAnAttackedSquareIsIllegal)
{
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"4k3/8/8/2b5/8/8/8/4K2R w K - 0 1", "e1g1"},  // the c5 bishop sees g1 only
        {"4k3/8/8/8/8/b7/8/R3K3 w Q - 0 1", "e1c1"},   // the a3 bishop sees c1 only
        {"4k2r/8/8/8/8/8/6Q1/4K3 b k - 0 1", "e8g8"},  // the g2 queen sees g8
    };
    for (const auto& c : cases) {
        position p = fen_position(c.fen);
        EXPECT_EQ(play(p, c.move), 0) << c.fen;
    }
}

TEST(MakeMove, CastlingRookGivesCheck)
{
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1"},
        {"4k2r/8/8/8/8/8/8/5K2 b k - 0 1", "e8g8"},
        {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", "e8c8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(after(c.fen, c.move).in_check, 1) << c.fen;
}

TEST(MakeMove, RightsLostByKingAndRookMovesAndRookCaptures)
{
    const char* const both = "r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1";
    const char* const black = "r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1";
    const struct {
        const char* fen;
        const char* move;
        int rights;
    } cases[] = {
        {both, "e1d1", BLACK_KINGSIDE | BLACK_QUEENSIDE},
        {both, "e1f2", BLACK_KINGSIDE | BLACK_QUEENSIDE},
        {both, "a1b1", WHITE_KINGSIDE | BLACK_KINGSIDE | BLACK_QUEENSIDE},
        {both, "h1g1", WHITE_QUEENSIDE | BLACK_KINGSIDE | BLACK_QUEENSIDE},
        {both, "a1a8", WHITE_KINGSIDE | BLACK_KINGSIDE},
        {both, "h1h8", WHITE_QUEENSIDE | BLACK_QUEENSIDE},
        {black, "e8d8", WHITE_KINGSIDE | WHITE_QUEENSIDE},
        {black, "a8a1", WHITE_KINGSIDE | BLACK_KINGSIDE},
        {black, "g2h1", WHITE_QUEENSIDE | BLACK_KINGSIDE | BLACK_QUEENSIDE},  // bishop takes the rook
        {black, "g2f3", 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(after(c.fen, c.move).castle_rights, c.rights) << c.fen << " " << c.move;
}

TEST(MakeMove, RookTakesRookInTheCorner)
{
    const position before = fen_position("r3k2r/8/8/7R/8/8/8/4K3 w kq - 0 1");
    const position p = after("r3k2r/8/8/7R/8/8/8/4K3 w kq - 0 1", "h5h8");
    EXPECT_EQ(p.castle_rights, BLACK_QUEENSIDE);
    EXPECT_EQ(p.piece_count[BLACK], before.piece_count[BLACK] - 1);
    EXPECT_EQ(p.piece_count[WHITE], before.piece_count[WHITE]);
    // Material is now Black's view: 550 less than Black's balance before.
    EXPECT_EQ(p.material, -before.material - 550);
    EXPECT_EQ(p.in_check, 1);  // along the eighth rank
    EXPECT_EQ(p.fifty_count, 0);
}

TEST(MakeMove, PromotionUpdatesMaterialAndCounts)
{
    const struct {
        const char* fen;
        const char* move;
        int check;
        int mover_pieces, opponent_pieces;  // change of piece_count
        int material_change;                // of the opponent's balance
    } cases[] = {
        // A knight that checks at once: 330 - 100 lower.
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", 1, 1, 0, -230},
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", 0, 1, 0, -900},
        {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7e8r", 0, 1, 0, -450},
        {"4k3/8/8/8/8/8/4p3/7K b - - 0 1", "e2e1q", 1, 1, 0, -900},
        {"4k3/8/8/8/8/2K5/1p6/8 b - - 0 1", "b2b1n", 1, 1, 0, -230},
        // Taking a rook while promoting.
        {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", 1, 1, -1, -550 - 900},
        {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8b", 0, 1, -1, -550 - 230},
        {"3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", 1, 1, 0, -450},
    };
    for (const auto& c : cases) {
        const position before = fen_position(c.fen);
        const position p = after(c.fen, c.move);
        const int mover = before.side_to_move;
        const std::string what = std::string(c.fen) + " " + c.move;
        EXPECT_EQ(p.in_check, c.check) << what;
        EXPECT_EQ(p.piece_count[mover], before.piece_count[mover] + c.mover_pieces) << what;
        EXPECT_EQ(p.piece_count[mover ^ 1], before.piece_count[mover ^ 1] + c.opponent_pieces) << what;
        EXPECT_EQ(p.material, -before.material + c.material_change) << what;
        EXPECT_EQ(p.board[move_to(p.last_move)].type, move_promote(p.last_move)) << what;
        EXPECT_TRUE(is_empty(p, move_from(p.last_move))) << what;
        EXPECT_EQ(p.fifty_count, 0) << what;
    }
}

TEST(MakeMove, EnPassantRemovesThePawnBehind)
{
    const struct {
        const char* fen;
        const char* move;
        int captured_sq;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 1", "e5d6", D5},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 1", "d4e3", E4},
    };
    for (const auto& c : cases) {
        const position before = fen_position(c.fen);
        const position p = after(c.fen, c.move);
        EXPECT_TRUE(is_empty(p, c.captured_sq)) << c.fen;
        EXPECT_TRUE(is_piece(p, move_to(p.last_move), PAWN, before.side_to_move)) << c.fen;
        EXPECT_EQ(p.fifty_count, 0) << c.fen;
        EXPECT_EQ(p.ep_square, 0) << c.fen;
        EXPECT_EQ(p.material, -before.material - 100) << c.fen;
        EXPECT_EQ(p.in_check, 0) << c.fen;
    }
}

TEST(MakeMove, EnPassantChecksAndPinsAlongTheRank)
{
    // Both pawns leave the fifth rank: the h5 rook now checks the a5 king.
    EXPECT_EQ(after("8/8/8/k2pP2R/8/8/8/4K3 w - d6 0 1", "e5d6").in_check, 1);
    // The captured pawn alone uncovers the h1 bishop's diagonal to a8.
    EXPECT_EQ(after("k7/8/8/3pP3/8/8/8/4K2B w - d6 0 1", "e5d6").in_check, 1);
    // The same removal exposes the mover's own king: illegal.
    position own = fen_position("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1");
    EXPECT_EQ(play(own, "e5d6"), 0);
    position own_black = fen_position("8/8/8/8/k2pP2R/8/8/7K b - e3 0 1");
    EXPECT_EQ(play(own_black, "d4e3"), 0);
    // Only the captured pawn shielded the mover's king along a diagonal.
    position diagonal = fen_position("6b1/8/8/3pP3/8/1K6/8/7k w - d6 0 1");
    EXPECT_EQ(play(diagonal, "e5d6"), 0);
    position off_diagonal = fen_position("6b1/8/8/3pP3/8/2K5/8/7k w - d6 0 1");
    EXPECT_EQ(play(off_diagonal, "e5d6"), 1);
}

TEST(MakeMove, Legality)
{
    const struct {
        const char* fen;
        const char* move;
        int legal;
    } cases[] = {
        // A bishop pinned on the a5-e1 diagonal moves along it only.
        {"4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2e3", 0},
        {"4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2c1", 0},
        {"4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2c3", 1},
        {"4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2b4", 1},
        {"4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "d2a5", 1},
        // Rook, knight and pawn pinned on the e-file.
        {"4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", 0},
        {"4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", 1},
        {"4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e8", 1},
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", 0},
        {"4r1k1/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", 1},
        {"4k3/8/8/b7/8/8/3P4/4K3 w - - 0 1", "d2d3", 0},
        {"4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1", "d2c3", 1},
        {"4k3/4r3/8/8/8/8/8/4R1K1 b - - 0 1", "e7d7", 0},
        {"4k3/4r3/8/8/8/8/8/4R1K1 b - - 0 1", "e7e1", 1},
        // Two pieces between the rook and the king: neither is pinned.
        {"4r1k1/8/8/8/4P3/8/4N3/4K3 w - - 0 1", "e2c3", 1},
        // In check from the h1 rook: the king may not stay on the rank,
        // not even on the square it hides from the rook.
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1f1", 0},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1d1", 0},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1e2", 1},
        {"4k3/8/8/8/8/8/5R2/4K2r w - - 0 1", "f2f1", 1},
        {"4k3/8/8/8/8/8/5R2/4K2r w - - 0 1", "f2g2", 0},
        {"4k3/8/8/8/8/8/7R/4K2r w - - 0 1", "h2h1", 1},
        // Double check: taking one checker is not enough.
        {"4k3/7R/8/8/1b6/8/8/4K2r w - - 0 1", "h7h1", 0},
        {"4k3/7R/8/8/1b6/8/8/4K2r w - - 0 1", "e1e2", 1},
        {"4k3/7R/8/8/1b6/8/8/4K2r w - - 0 1", "e1d2", 0},
        // The king takes a checking pawn unless it is defended.
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 1},
        {"3rk3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 0},
        // Taking en passant removes the pawn that gives check.
        {"8/8/8/2k5/3Pp3/8/8/K7 b - d3 0 1", "e4d3", 1},
        // Kings never stand next to each other.
        {"8/8/8/3k4/8/4K3/8/8 w - - 0 1", "e3e4", 0},
        {"8/8/8/3k4/8/4K3/8/8 w - - 0 1", "e3f4", 1},
    };
    for (const auto& c : cases) {
        position p = fen_position(c.fen);
        const int legal = play(p, c.move);
        EXPECT_EQ(legal, c.legal) << c.fen << " " << c.move;
        std::string why;
        if (legal == 1) {
            EXPECT_TRUE(position_is_ok(p, &why)) << c.fen << " " << c.move << ": " << why;
        }
    }
}

TEST(MakeMove, ChecksGivenDirectlyAndDiscovered)
{
    const struct {
        const char* fen;
        const char* move;
        int check;
    } cases[] = {
        // A knight move uncovers the rook's check along the e-file.
        {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c5", 1},
        {"4k3/8/8/8/4B3/8/8/4R1K1 w - - 0 1", "e4d5", 1},
        {"8/8/5k2/8/3P4/8/1B6/4K3 w - - 0 1", "d4d5", 1},  // pawn push uncovers a bishop
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", "e2d2", 1},    // king step uncovers a rook
        {"4k3/8/8/8/8/8/4K3/4R3 w - - 0 1", "e2e3", 0},    // along the file: still covered
        // Direct checks by each piece.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 1},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", 0},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1b5", 1},
        {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1c4", 0},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1h5", 1},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1e2", 1},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d2", 0},
        {"4k3/5p2/8/8/8/8/8/3QK3 w - - 0 1", "d1h5", 0},  // blocked by f7
        {"4k3/8/8/7N/8/8/8/4K3 w - - 0 1", "h5f6", 1},
        {"4k3/8/8/7N/8/8/8/4K3 w - - 0 1", "h5g7", 1},
        {"4k3/8/8/7N/8/8/8/4K3 w - - 0 1", "h5f4", 0},
        {"8/8/3k4/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 1},
        {"8/8/4k3/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 0},  // straight ahead is no check
        {"8/8/k7/8/8/7P/8/4K3 w - - 0 1", "h3h4", 0},    // no wrapping round the board
        {"4k3/8/8/8/3p4/8/4K3/8 b - - 0 1", "d4d3", 1},
        {"4k3/8/8/8/3p4/8/3K4/8 b - - 0 1", "d4d3", 0},
        {"4k3/8/8/8/8/8/p7/7K b - - 0 1", "a2a1q", 1},  // along the rank after promotion
        {"4k3/8/8/8/8/8/p6K/8 b - - 0 1", "a2a1q", 0},
        // A capture that gives check.
        {"4k3/3p4/8/8/8/8/8/3QK3 w - - 0 1", "d1d7", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(after(c.fen, c.move).in_check, c.check) << c.fen << " " << c.move;
}

TEST(MateStatus, InitialFoolsMateAndStalemates)
{
    EXPECT_EQ(mate_status(fen_position(START_FEN)), 0);

    position p = fen_position(START_FEN);
    for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"})
        ASSERT_EQ(play(p, m), 1) << m;
    EXPECT_EQ(p.in_check, 1);
    EXPECT_EQ(mate_status(p), 1);

    const struct {
        const char* fen;
        int status;
    } cases[] = {
        {"7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", 2},       {"k7/P7/1K6/8/8/8/8/8 b - - 0 1", 2},
        {"3R2k1/5ppp/8/8/8/8/8/4K3 b - - 0 1", 1},    // back-rank mate
        {"3R2k1/5p1p/6p1/8/8/8/8/4K3 b - - 0 1", 0},  // with a flight square on g7
        {"4k3/8/8/8/8/8/8/4R1K1 b - - 0 1", 0},       // in check with moves
    };
    for (const auto& c : cases) {
        const position q = fen_position(c.fen);
        EXPECT_EQ(mate_status(q), c.status) << c.fen;
    }
}

// The one legality test and the one first-legal-move loop agree with
// trying every generated move, in positions where many moves are illegal.
TEST(Legality, FirstLegalMoveAndIsLegalMoveAgreeWithTryingEveryMove)
{
    const char* const fens[] = {
        START_FEN,
        "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1",       // the king must take or step off the rank
        "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1",     // a pinned bishop has no legal move
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",     // en passant
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",  // castling
        "7k/5K2/6Q1/8/8/8/8/8 b - - 0 1",        // stalemate: no legal move
        "3R2k1/5ppp/8/8/8/8/8/4K3 b - - 0 1",    // mate: no legal move
    };
    for (const char* fen : fens) {
        const position p = fen_position(fen);
        move_list list;
        gen_moves(p, list);
        move first = NULL_MOVE;
        for (int i = 0; i < list.count; ++i) {
            const move m = list.entries[i].move;
            position next = p;
            const bool legal = make_move(next, m) == 1;
            if (legal && first == NULL_MOVE)
                first = m;
            EXPECT_EQ(is_legal_move(p, m), legal) << fen << " " << coord_text(m);
            EXPECT_EQ(is_legal_move(p, list, m), legal) << fen << " " << coord_text(m);
        }
        EXPECT_EQ(first_legal_move(p, list), first) << fen;
        EXPECT_FALSE(is_legal_move(p, NULL_MOVE)) << fen;
        // A move of the right squares with flags the generator never gives.
        if (list.count > 0) {
            const move odd = list.entries[0].move ^ make_move_value(0, 0, PROMOTION, QUEEN);
            EXPECT_FALSE(is_legal_move(p, odd)) << fen;
            EXPECT_FALSE(is_legal_move(p, list, odd)) << fen;
        }
    }
    // A list in another order gives its own first legal move.
    const position p = fen_position("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1");
    move_list list;
    gen_moves(p, list);
    std::reverse(list.entries.begin(), list.entries.begin() + list.count);
    EXPECT_EQ(first_legal_move(p, list), find_move(p, "e1f1"));
}

// En passant and promotion count the pawn at a fixed 100 whatever
// PAWN_VALUE says; an ordinary capture of a pawn counts PAWN_VALUE.
TEST(MakeMove, PawnWorthInMaterialChangesWithAnotherPawnValue)
{
    const struct {
        const char* fen;
        const char* move;
        int material_change;  // of the opponent's balance
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", -100},               // en passant
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", -90},                // pawn takes pawn
        {"7k/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", -(1000 - 100)},         // promotion
        {"1r5k/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n", -(330 + 550 - 100)},  // promotion by capture
    };
    for (const auto& c : cases) {
        position p = fen_position(c.fen);
        piece_value[PAWN] = 90;
        p.key = compute_key(p);  // the balance at this pawn value
        const position before = p;
        ASSERT_EQ(play(p, c.move), 1) << c.fen << " " << c.move;
        EXPECT_EQ(p.material, -before.material + c.material_change) << c.fen << " " << c.move;
        reset_parameters();
    }
}

#ifndef NDEBUG
// A debug build checks every position make_move plays against a
// recomputation, so a derived field out of step stops the program.
TEST(MakeMoveDeathTest, DebugBuildChecksTheDerivedFields)
{
    position p = fen_position(START_FEN);
    p.material += 5;
    EXPECT_DEATH(play(p, "e2e4"), "move_kept_state");
    p = fen_position(START_FEN);
    p.of_type[KNIGHT] ^= square_bit(B1);
    EXPECT_DEATH(play(p, "e2e4"), "move_kept_state");
}
#endif
