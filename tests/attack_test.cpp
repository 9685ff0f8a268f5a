// SPDX-License-Identifier: GPL-3.0-or-later
// Attack counting by ray, the king tests and the square relation tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board/board.h"
#include "test_util.h"

namespace {

// A position from a placement text alone, White to move, no castling.
position placed(const char* text)
{
    init_engine_for_tests();
    position p{};
    setup_board(p, text, 'w', 0);
    return p;
}

enum scan { COUNT, DIAGONAL, STRAIGHT, KNIGHT_SCAN };

struct attack_case {
    const char* what;
    const char* placement;
    int target;
    int attacker_side;
    scan kind;
    int expected;  // with first_only 0
};

int run_scan(const attack_case& c, const position& p, int first_only)
{
    switch (c.kind) {
    case COUNT: return count_attackers(c.target, p, c.attacker_side, first_only);
    case DIAGONAL: return diagonal_attackers(c.target, p, c.attacker_side, first_only);
    case STRAIGHT: return straight_attackers(c.target, p, c.attacker_side, first_only);
    case KNIGHT_SCAN: return knight_attackers(c.target, p, c.attacker_side, first_only);
    }
    return -1;
}

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// Queens on all eight squares around e4 and knights on all eight knight
// squares: the most attackers a square can have.
const char* const CROWDED_E4 = "8/8/3N1N2/2NQQQN1/3Q1Q2/2NQQQN1/3N1N2/8";

const attack_case attack_cases[] = {
    {"f3 by the e2 and g2 pawns and the g1 knight", START, F3, WHITE, COUNT, 3},
    {"e3 by the d2 and f2 pawns", START, E3, WHITE, COUNT, 2},
    {"e4 by no white piece", START, E4, WHITE, COUNT, 0},
    {"e4 by no black piece", START, E4, BLACK, COUNT, 0},
    {"f6 by the e7 and g7 pawns and the g8 knight", START, F6, BLACK, COUNT, 3},
    {"d1 defended by the king alone", START, D1, WHITE, COUNT, 1},

    // Pawns capture forward only, each side in its own direction.
    {"white pawn e4 attacks d5", "4k3/8/8/8/4P3/8/8/4K3", D5, WHITE, DIAGONAL, 1},
    {"white pawn e4 attacks f5", "4k3/8/8/8/4P3/8/8/4K3", F5, WHITE, DIAGONAL, 1},
    {"white pawn e4 does not attack d3", "4k3/8/8/8/4P3/8/8/4K3", D3, WHITE, DIAGONAL, 0},
    {"white pawn e4 does not attack f3", "4k3/8/8/8/4P3/8/8/4K3", F3, WHITE, DIAGONAL, 0},
    {"white pawn e4 does not attack e5", "4k3/8/8/8/4P3/8/8/4K3", E5, WHITE, COUNT, 0},
    {"black pawn d5 attacks c4", "4k3/8/8/3p4/8/8/8/4K3", C4, BLACK, DIAGONAL, 1},
    {"black pawn d5 attacks e4", "4k3/8/8/3p4/8/8/8/4K3", E4, BLACK, DIAGONAL, 1},
    {"black pawn d5 does not attack c6", "4k3/8/8/3p4/8/8/8/4K3", C6, BLACK, DIAGONAL, 0},
    {"black pawn d5 does not attack e6", "4k3/8/8/3p4/8/8/8/4K3", E6, BLACK, DIAGONAL, 0},
    {"white pawn h4 does not reach round to a6", "4k3/8/8/8/7P/8/8/4K3", A6, WHITE, COUNT, 0},
    {"white pawn a4 attacks b5 only", "4k3/8/8/8/P7/8/8/4K3", B5, WHITE, DIAGONAL, 1},

    // Only the first piece on a ray can count.
    {"queen in front of a rook: one attacker", "8/8/8/8/8/8/Q7/R3K2k", A8, WHITE, STRAIGHT, 1},
    {"own pawn in front of a rook blocks it", "8/8/8/8/8/8/P7/R3K2k", A8, WHITE, STRAIGHT, 0},
    {"white pawn e5 blocks the h8 bishop", "7b/8/8/4P3/8/8/8/K6k", C3, BLACK, DIAGONAL, 0},
    {"without the pawn the h8 bishop attacks c3", "7b/8/8/8/8/8/8/K6k", C3, BLACK, DIAGONAL, 1},
    {"bishop behind a queen on a diagonal", "7b/6q1/8/8/8/8/8/K6k", C3, BLACK, DIAGONAL, 1},
    {"a rook does not attack diagonally", "7r/8/8/8/8/8/8/K6k", C3, BLACK, DIAGONAL, 0},
    {"a bishop does not attack straight", "2b5/8/8/8/8/8/8/K6k", C3, BLACK, STRAIGHT, 0},

    // Kings attack at distance one only.
    {"king next to the square, straight", "4k3/8/8/8/8/8/8/4K3", E2, WHITE, STRAIGHT, 1},
    {"king next to the square, diagonal", "4k3/8/8/8/8/8/8/4K3", D2, WHITE, DIAGONAL, 1},
    {"king two squares away", "4k3/8/8/8/8/8/8/4K3", E3, WHITE, COUNT, 0},

    // Knights count only for their own side, and never wrap round the edge.
    {"black knight f3 attacks e1", "4k3/8/8/8/8/5n2/8/4K3", E1, BLACK, KNIGHT_SCAN, 1},
    {"black knight f3 is no white attacker", "4k3/8/8/8/8/5n2/8/4K3", E1, WHITE, KNIGHT_SCAN, 0},
    {"knight h1 does not reach b3", "4k3/8/8/8/8/8/8/K6N", B3, WHITE, KNIGHT_SCAN, 0},
    {"two knights on e1", "4k3/8/8/8/8/5n2/2n5/4K3", E1, BLACK, KNIGHT_SCAN, 2},
    {"two knights on d5", "4k3/8/8/8/8/2n1n3/8/4K3", D5, BLACK, KNIGHT_SCAN, 2},
    {"one of two knights on e4", "4k3/8/8/8/8/2n1n3/8/4K3", E4, BLACK, COUNT, 1},

    // One attacker per ray and per knight square, and nothing behind them.
    {"eight rays and eight knights", CROWDED_E4, E4, WHITE, COUNT, 16},
    {"eight rays, diagonal part", CROWDED_E4, E4, WHITE, DIAGONAL, 4},
    {"eight rays, straight part", CROWDED_E4, E4, WHITE, STRAIGHT, 4},
    {"eight rays, knight part", CROWDED_E4, E4, WHITE, KNIGHT_SCAN, 8},
    {"the other side has none", CROWDED_E4, E4, BLACK, COUNT, 0},
    {"rays at a distance, the a1 bishop behind c3 not counted", "8/3R4/4N3/8/R6Q/1NB5/8/B2Q2K1", D4, WHITE,
     COUNT, 7},
};

}  // namespace

TEST(Attacks, CountsByRayAndKnightSquare)
{
    for (const attack_case& c : attack_cases) {
        const position p = placed(c.placement);
        EXPECT_EQ(run_scan(c, p, 0), c.expected) << c.what;
        // With first_only the answer is only whether there is one.
        EXPECT_EQ(run_scan(c, p, 1), c.expected > 0 ? 1 : 0) << c.what << " (first only)";
    }
}

TEST(Attacks, InCheckAndAttackAlongOneKindOfLine)
{
    // White king e1 checked by the e8 rook; the a5 bishop is blocked by d2.
    const position p = placed("r3r1k1/8/8/b7/8/8/3P4/4K3");
    EXPECT_EQ(is_in_check(p, WHITE), 1);
    EXPECT_EQ(is_in_check(p, BLACK), 0);
    EXPECT_EQ(king_attacked_through(p, WHITE, E4), 1);  // straight: the e8 rook
    EXPECT_EQ(king_attacked_through(p, WHITE, C3), 0);  // diagonal: blocked at d2
    EXPECT_EQ(king_attacked_through(p, WHITE, A1), 1);  // every straight ray, not just the rank

    // Without the d2 pawn the bishop attacks along the diagonal.
    const position q = placed("r5k1/8/8/b7/8/8/8/4K3");
    EXPECT_EQ(is_in_check(q, WHITE), 1);
    EXPECT_EQ(king_attacked_through(q, WHITE, C3), 1);
    EXPECT_EQ(king_attacked_through(q, WHITE, E4), 0);
    EXPECT_EQ(king_attacked_through(q, WHITE, D1), 0);
}

TEST(LineTables, MatchTheGeometryOfTheBoard)
{
    init_engine_for_tests();
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            const int df = std::abs(file_of(a) - file_of(b));
            const int dr = std::abs(rank_of(a) - rank_of(b));
            const bool straight = df == 0 || dr == 0;
            const bool diagonal = df == dr && a != b;
            const bool knight = df * dr == 2;
            ASSERT_EQ(rook_line[a][b], straight ? 1 : 0) << a << " " << b;
            ASSERT_EQ(bishop_line[a][b], diagonal ? 1 : 0) << a << " " << b;
            ASSERT_EQ(queen_line[a][b], straight || diagonal ? 1 : 0) << a << " " << b;
            ASSERT_EQ(knight_jump[a][b], knight ? 1 : 0) << a << " " << b;
        }
    }
    // A square is on its own rank and file, but not a diagonal or a knight jump away.
    for (int a = 0; a < 64; ++a) {
        EXPECT_EQ(queen_line[a][a], 1);
        EXPECT_EQ(rook_line[a][a], 1);
        EXPECT_EQ(bishop_line[a][a], 0);
        EXPECT_EQ(knight_jump[a][a], 0);
    }
    // Neighbouring index values that are not neighbours on the board.
    EXPECT_EQ(bishop_line[H3][A5], 0);
    EXPECT_EQ(knight_jump[H1][B3], 0);
    EXPECT_EQ(rook_line[H1][A2], 0);
    EXPECT_EQ(bishop_line[A1][H8], 1);
    EXPECT_EQ(bishop_line[H1][A8], 1);
}

namespace {

// Attackers of sq counted by walking the board square by square, as a
// reference for the scans.
int walked_attackers(const position& p, int sq, int side)
{
    const int f0 = file_of(sq), r0 = rank_of(sq);
    const auto at = [&](int f, int r) -> square {
        if (f < 0 || f > 7 || r < 0 || r > 7)
            return square{EMPTY, NO_SIDE};
        return p.board[make_square(f, r)];
    };
    int n = 0;
    for (int df = -1; df <= 1; ++df) {
        for (int dr = -1; dr <= 1; ++dr) {
            if (df == 0 && dr == 0)
                continue;
            const bool diagonal = df != 0 && dr != 0;
            for (int step = 1; step < 8; ++step) {
                const int f = f0 + df * step, r = r0 + dr * step;
                if (f < 0 || f > 7 || r < 0 || r > 7)
                    break;
                const square s = at(f, r);
                if (s.side == NO_SIDE)
                    continue;
                if (s.side == side) {
                    const bool slider = s.type == QUEEN || s.type == (diagonal ? BISHOP : ROOK);
                    const bool near =
                        step == 1 &&
                        (s.type == KING || (s.type == PAWN && diagonal && dr == (side == WHITE ? -1 : 1)));
                    n += slider || near;
                }
                break;
            }
        }
    }
    for (int df : {-2, -1, 1, 2}) {
        for (int dr : {-2, -1, 1, 2}) {
            const square s = at(f0 + df, r0 + dr);
            n += std::abs(df) != std::abs(dr) && s.type == KNIGHT && s.side == side;
        }
    }
    return n;
}

}  // namespace

// Every square, both sides, in positions of every kind: the scans agree
// with a plain walk over the board.
TEST(Attacks, AgreeWithAWalkOverTheBoard)
{
    init_engine_for_tests();
    int positions = 0;
    for (const std::string& line : read_lines(test_data("marcel.epd"))) {
        if (++positions > 1500)
            break;
        const position p = fen_position(line.substr(0, line.find(';')));
        for (int side : {WHITE, BLACK}) {
            for (int sq = 0; sq < 64; ++sq) {
                const int expected = walked_attackers(p, sq, side);
                ASSERT_EQ(count_attackers(sq, p, side, 0), expected) << line << " square " << sq;
                ASSERT_EQ(count_attackers(sq, p, side, 1), expected > 0 ? 1 : 0) << line << " square " << sq;
            }
            EXPECT_EQ(is_in_check(p, side), walked_attackers(p, p.king_sq[side], side ^ 1) > 0) << line;
        }
    }
}
