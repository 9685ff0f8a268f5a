// Attack detection by walking rays outward from a square, and the line
// tables that let make_move skip most of those walks.
#include "board/attack_tables.h"
#include "board/board.h"

std::uint8_t queen_line[64][64];
std::uint8_t rook_line[64][64];
std::uint8_t bishop_line[64][64];
std::uint8_t knight_jump[64][64];

void init_line_tables()
{
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            const bool straight = file_of(a) == file_of(b) || rank_of(a) == rank_of(b);
            rook_line[a][b] = queen_line[a][b] = straight;
            bishop_line[a][b] = knight_jump[a][b] = 0;
        }
    }
    for (int a = 0; a < 64; ++a) {
        for (int d = 0; d < 4; ++d) {
            for (int i = 0; i < rays.length[a][d]; ++i) {
                const int b = rays.squares[a][d][i];
                bishop_line[a][b] = queen_line[a][b] = 1;
            }
        }
        for (int i = 0; i < knight_targets.count[a]; ++i)
            knight_jump[a][knight_targets.squares[a][i]] = 1;
    }
}

int diagonal_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    int n = 0;
    for (int d = DIR_NE; d <= DIR_SW; ++d) {
        const int len = rays.length[sq][d];
        const std::int8_t* ray = rays.squares[sq][d];
        for (int i = 0; i < len; ++i) {
            const square s = p.board[ray[i]];
            if (s.side == NO_SIDE)
                continue;
            if (s.side == attacker_side) {
                bool hits = s.type == BISHOP || s.type == QUEEN;
                if (i == 0) {
                    // A pawn captures toward the target: a black pawn from
                    // the rank above, a white pawn from the rank below.
                    hits = hits || s.type == KING ||
                           (s.type == PAWN &&
                            (attacker_side == BLACK ? d <= DIR_NW : d >= DIR_SE));
                }
                if (hits) {
                    if (first_only)
                        return 1;
                    ++n;
                }
            }
            break;
        }
    }
    return n;
}

int straight_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    int n = 0;
    for (int d = DIR_E; d <= DIR_N; ++d) {
        const int len = rays.length[sq][d];
        const std::int8_t* ray = rays.squares[sq][d];
        for (int i = 0; i < len; ++i) {
            const square s = p.board[ray[i]];
            if (s.side == NO_SIDE)
                continue;
            if (s.side == attacker_side &&
                (s.type == ROOK || s.type == QUEEN || (i == 0 && s.type == KING))) {
                if (first_only)
                    return 1;
                ++n;
            }
            break;
        }
    }
    return n;
}

int knight_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    int n = 0;
    for (int i = 0; i < knight_targets.count[sq]; ++i) {
        const square s = p.board[knight_targets.squares[sq][i]];
        if (s.type == KNIGHT && s.side == attacker_side) {
            if (first_only)
                return 1;
            ++n;
        }
    }
    return n;
}

int count_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    if (first_only) {
        return diagonal_attackers(sq, p, attacker_side, 1) ||
               straight_attackers(sq, p, attacker_side, 1) ||
               knight_attackers(sq, p, attacker_side, 1);
    }
    return diagonal_attackers(sq, p, attacker_side, 0) +
           straight_attackers(sq, p, attacker_side, 0) +
           knight_attackers(sq, p, attacker_side, 0);
}

int is_in_check(const position& p, int side)
{
    return count_attackers(p.king_sq[side], p, side ^ 1, 1) != 0;
}

int king_attacked_through(const position& p, int side, int sq)
{
    const int ks = p.king_sq[side];
    if (rook_line[sq][ks])
        return straight_attackers(ks, p, side ^ 1, 1);
    return diagonal_attackers(ks, p, side ^ 1, 1);
}
