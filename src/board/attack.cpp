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
    return diagonal_scan(sq, p, attacker_side, first_only);
}

int straight_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    return straight_scan(sq, p, attacker_side, first_only);
}

int knight_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    return knight_scan(sq, p, attacker_side, first_only);
}

int count_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    return attack_count(sq, p, attacker_side, first_only);
}

int is_in_check(const position& p, int side) { return king_in_check(p, side); }

int king_attacked_through(const position& p, int side, int sq)
{
    const int ks = p.king_sq[side];
    if (rook_line[sq][ks])
        return straight_attackers(ks, p, side ^ 1, 1);
    return diagonal_attackers(ks, p, side ^ 1, 1);
}
