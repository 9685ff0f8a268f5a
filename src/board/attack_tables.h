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
