// Compile-time tables of rays, knight jumps and king steps, private to the
// board subsystem.
#pragma once

#include <cassert>
#include <cstdint>

#include "const.h"

// Ray directions. The four diagonals come first, in the order the bishop
// generator walks them, then the four straight lines in the rook's order.
enum ray_direction : int {
    DIR_NE = 0,  // +9
    DIR_NW = 1,  // +7
    DIR_SE = 2,  // -7
    DIR_SW = 3,  // -9
    DIR_E = 4,   // +1
    DIR_W = 5,   // -1
    DIR_S = 6,   // -8
    DIR_N = 7,   // +8
};

// For each square and direction, the squares met walking outward to the edge.
struct ray_table {
    std::int8_t length[64][8];
    std::int8_t squares[64][8][7];
};

constexpr ray_table build_rays()
{
    constexpr int df[8] = {1, -1, 1, -1, 1, -1, 0, 0};
    constexpr int dr[8] = {1, 1, -1, -1, 0, 0, -1, 1};
    ray_table t{};
    for (int sq = 0; sq < 64; ++sq) {
        for (int d = 0; d < 8; ++d) {
            int f = file_of(sq) + df[d], r = rank_of(sq) + dr[d], n = 0;
            while (f >= 0 && f < 8 && r >= 0 && r < 8) {
                t.squares[sq][d][n++] = static_cast<std::int8_t>(make_square(f, r));
                f += df[d];
                r += dr[d];
            }
            t.length[sq][d] = static_cast<std::int8_t>(n);
        }
    }
    return t;
}

inline constexpr ray_table rays = build_rays();

// For each square, the on-board targets of a fixed list of steps, in order.
struct step_table {
    std::int8_t count[64];
    std::int8_t squares[64][8];
};

constexpr step_table build_steps(const int (&df)[8], const int (&dr)[8])
{
    step_table t{};
    for (int sq = 0; sq < 64; ++sq) {
        int n = 0;
        for (int i = 0; i < 8; ++i) {
            const int f = file_of(sq) + df[i], r = rank_of(sq) + dr[i];
            if (f >= 0 && f < 8 && r >= 0 && r < 8)
                t.squares[sq][n++] = static_cast<std::int8_t>(make_square(f, r));
        }
        t.count[sq] = static_cast<std::int8_t>(n);
    }
    return t;
}

// Knight: +10, -6, +6, -10, +17, +15, -15, -17.
inline constexpr int knight_df[8] = {2, 2, -2, -2, 1, -1, 1, -1};
inline constexpr int knight_dr[8] = {1, -1, 1, -1, 2, 2, -2, -2};
inline constexpr step_table knight_targets = build_steps(knight_df, knight_dr);

// King: +7, +8, +9, -1, +1, -7, -8, -9.
inline constexpr int king_df[8] = {-1, 0, 1, -1, 1, 1, 0, -1};
inline constexpr int king_dr[8] = {1, 1, 1, 0, 0, -1, -1, -1};
inline constexpr step_table king_targets = build_steps(king_df, king_dr);

// The ray direction that leads from square a to square b, or -1 when they
// share no line.
struct direction_table {
    std::int8_t dir[64][64];
};

constexpr direction_table build_directions()
{
    direction_table t{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            t.dir[a][b] = -1;
    const ray_table r = build_rays();
    for (int a = 0; a < 64; ++a)
        for (int d = 0; d < 8; ++d)
            for (int i = 0; i < r.length[a][d]; ++i)
                t.dir[a][r.squares[a][d][i]] = static_cast<std::int8_t>(d);
    return t;
}

inline constexpr direction_table directions = build_directions();

// Whether the first piece met walking from the king on square ks toward sq
// is a slider of attacker_side that moves along that line. With the king
// not in check before a move, this one ray is the only one the move can
// have opened or closed, so it answers what a four-ray scan would.
inline bool ray_attacks_king(const position& p, int ks, int sq, int attacker_side)
{
    const int d = directions.dir[ks][sq];
    assert(d >= 0);
    const int len = rays.length[ks][d];
    const std::int8_t* ray = rays.squares[ks][d];
    const int slider = d <= DIR_SW ? BISHOP : ROOK;
    for (int i = 0; i < len; ++i) {
        const square s = p.board[ray[i]];
        if (s.side == NO_SIDE)
            continue;
        return s.side == attacker_side && (s.type == slider || s.type == QUEEN);
    }
    return false;
}

// The attack scans, inline for make_move and the generators; only the first
// piece met on a ray can attack along it.
inline int diagonal_scan(int sq, const position& p, int attacker_side, int first_only)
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

inline int straight_scan(int sq, const position& p, int attacker_side, int first_only)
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

inline int knight_scan(int sq, const position& p, int attacker_side, int first_only)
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

inline int attack_count(int sq, const position& p, int attacker_side, int first_only)
{
    if (first_only) {
        return diagonal_scan(sq, p, attacker_side, 1) ||
               straight_scan(sq, p, attacker_side, 1) ||
               knight_scan(sq, p, attacker_side, 1);
    }
    return diagonal_scan(sq, p, attacker_side, 0) +
           straight_scan(sq, p, attacker_side, 0) +
           knight_scan(sq, p, attacker_side, 0);
}

// Whether the king of side is attacked.
inline int king_in_check(const position& p, int side)
{
    return attack_count(p.king_sq[side], p, side ^ 1, 1) != 0;
}
