// SPDX-License-Identifier: GPL-3.0-or-later
// The attack test along the line joining a square to the king; the line
// tables and the other attack tests are inline in attack_tables.h.
#include "board/attack_tables.h"
#include "board/board.h"

// A few relations of the compile-time line tables, checked as they are built.
static_assert(rook_line[A1][A8] != 0 && rook_line[A1][H1] != 0 && rook_line[D4][D4] != 0 &&
              rook_line[A1][B2] == 0);
static_assert(bishop_line[A1][H8] != 0 && bishop_line[H1][A8] != 0 && bishop_line[D4][D4] == 0 &&
              bishop_line[H3][A5] == 0);
static_assert(queen_line[D4][D4] != 0 && queen_line[A1][H8] != 0 && queen_line[A1][A8] != 0 &&
              queen_line[A1][B3] == 0);
static_assert(knight_jump[G1][F3] != 0 && knight_jump[B1][A3] != 0 && knight_jump[H1][B3] == 0 &&
              knight_jump[A1][A1] == 0);

void init_line_tables() {}

int king_attacked_through(const position& p, int side, int sq)
{
    const int ks = p.king_sq[side];
    if (rook_line[sq][ks])
        return straight_attackers(ks, p, side ^ 1, 1);
    return diagonal_attackers(ks, p, side ^ 1, 1);
}
