// SPDX-License-Identifier: GPL-3.0-or-later
// Compile-time tables of rays, knight jumps, king steps and the relations
// between two squares, and the attack tests built on them. Part of the
// board subsystem's interface through board.h.
#pragma once

#include <array>
#include <bit>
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

// Relations between two squares. queen_line: same rank, file or diagonal
// (a square with itself counts); rook_line: same rank or file (itself
// counts); bishop_line: different squares on one diagonal; knight_jump: a
// knight move apart.
using square_relation = std::array<std::array<std::uint8_t, 64>, 64>;

constexpr square_relation build_straight_relation()
{
    square_relation t{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            t[a][b] = file_of(a) == file_of(b) || rank_of(a) == rank_of(b);
    return t;
}

constexpr square_relation build_diagonal_relation()
{
    square_relation t{};
    for (int a = 0; a < 64; ++a)
        for (int d = DIR_NE; d <= DIR_SW; ++d)
            for (int i = 0; i < rays.length[a][d]; ++i)
                t[a][rays.squares[a][d][i]] = 1;
    return t;
}

constexpr square_relation build_knight_relation()
{
    square_relation t{};
    for (int a = 0; a < 64; ++a)
        for (int i = 0; i < knight_targets.count[a]; ++i)
            t[a][knight_targets.squares[a][i]] = 1;
    return t;
}

constexpr square_relation build_queen_relation()
{
    const square_relation straight = build_straight_relation(), diagonal = build_diagonal_relation();
    square_relation t{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            t[a][b] = straight[a][b] | diagonal[a][b];
    return t;
}

inline constexpr square_relation rook_line = build_straight_relation();
inline constexpr square_relation bishop_line = build_diagonal_relation();
inline constexpr square_relation queen_line = build_queen_relation();
inline constexpr square_relation knight_jump = build_knight_relation();

// For each square and direction, the set of squares on the ray.
struct ray_mask_table {
    std::uint64_t bits[64][8];
};

constexpr ray_mask_table build_ray_masks()
{
    ray_mask_table t{};
    const ray_table r = build_rays();
    for (int sq = 0; sq < 64; ++sq)
        for (int d = 0; d < 8; ++d)
            for (int i = 0; i < r.length[sq][d]; ++i)
                t.bits[sq][d] |= square_bit(r.squares[sq][d][i]);
    return t;
}

inline constexpr ray_mask_table ray_masks = build_ray_masks();

// Whether direction d leads toward higher squares: such a ray meets its
// lowest occupied square first, the others their highest.
constexpr bool ray_goes_up(int d) { return d == DIR_NE || d == DIR_NW || d == DIR_E || d == DIR_N; }

// The first occupied square walking from sq in direction d, or -1.
inline int first_blocker(int sq, int d, std::uint64_t occupied)
{
    const std::uint64_t on_ray = ray_masks.bits[sq][d] & occupied;
    if (on_ray == 0)
        return -1;
    return ray_goes_up(d) ? std::countr_zero(on_ray) : 63 - std::countl_zero(on_ray);
}

// Whether the first piece met walking from the king on square ks toward sq
// is a slider of attacker_side that moves along that line. With the king
// not in check before a move, this one ray is the only one the move can
// have opened or closed, so it answers what a four-ray scan would.
inline bool ray_attacks_king(const position& p, int ks, int sq, int attacker_side)
{
    const int d = directions.dir[ks][sq];
    assert(d >= 0);
    const int t = first_blocker(ks, d, p.occupied[WHITE] | p.occupied[BLACK]);
    if (t < 0)
        return false;
    const square s = p.board[t];
    const int slider = d <= DIR_SW ? BISHOP : ROOK;
    return s.side == attacker_side && (s.type == slider || s.type == QUEEN);
}

// For each pair of squares on one line, the squares strictly between them;
// none for squares that share no line.
struct between_table {
    std::uint64_t bits[64][64];
};

constexpr between_table build_between()
{
    between_table t{};
    const ray_table r = build_rays();
    for (int a = 0; a < 64; ++a)
        for (int d = 0; d < 8; ++d) {
            std::uint64_t passed = 0;
            for (int i = 0; i < r.length[a][d]; ++i) {
                t.bits[a][r.squares[a][d][i]] = passed;
                passed |= square_bit(r.squares[a][d][i]);
            }
        }
    return t;
}

inline constexpr between_table between = build_between();

// For each square, the set of squares a knight's jump from it reaches.
constexpr std::array<std::uint64_t, 64> build_jump_masks(const step_table& steps)
{
    std::array<std::uint64_t, 64> t{};
    for (int sq = 0; sq < 64; ++sq)
        for (int i = 0; i < steps.count[sq]; ++i)
            t[sq] |= square_bit(steps.squares[sq][i]);
    return t;
}

inline constexpr std::array<std::uint64_t, 64> knight_masks = build_jump_masks(knight_targets);
inline constexpr std::array<std::uint64_t, 64> king_masks = build_jump_masks(king_targets);

// For each square, the squares on its four rays from first_dir to last_dir.
constexpr std::array<std::uint64_t, 64> build_line_masks(int first_dir, int last_dir)
{
    std::array<std::uint64_t, 64> t{};
    for (int sq = 0; sq < 64; ++sq)
        for (int d = first_dir; d <= last_dir; ++d)
            t[sq] |= ray_masks.bits[sq][d];
    return t;
}

inline constexpr std::array<std::uint64_t, 64> diagonal_masks = build_line_masks(DIR_NE, DIR_SW);
inline constexpr std::array<std::uint64_t, 64> straight_masks = build_line_masks(DIR_E, DIR_N);

// For each side and square, the squares a pawn of that side there attacks.
constexpr std::array<std::array<std::uint64_t, 64>, 2> build_pawn_masks()
{
    std::array<std::array<std::uint64_t, 64>, 2> t{};
    for (int side : {BLACK, WHITE})
        for (int sq = 0; sq < 64; ++sq) {
            const int r = rank_of(sq) + (side == WHITE ? 1 : -1);
            for (int f = file_of(sq) - 1; f <= file_of(sq) + 1; f += 2)
                if (r >= 0 && r < 8 && f >= 0 && f < 8)
                    t[side][sq] |= square_bit(make_square(f, r));
        }
    return t;
}

inline constexpr std::array<std::array<std::uint64_t, 64>, 2> pawn_capture_masks = build_pawn_masks();

// Of the sliders, those that are the first man met on one of the four rays
// from sq starting with first_dir (the diagonals or the straight lines);
// with first_only, 1 for any.
inline int slider_attackers(int sq, const position& p, std::uint64_t sliders, int first_dir, int first_only)
{
    const std::uint64_t line = (first_dir == DIR_NE ? diagonal_masks : straight_masks)[sq];
    if ((line & sliders) == 0)
        return 0;
    const std::uint64_t occupied = p.occupied[WHITE] | p.occupied[BLACK];
    int n = 0;
    for (int d = first_dir; d < first_dir + 4; ++d) {
        if ((ray_masks.bits[sq][d] & sliders) == 0)
            continue;
        if (sliders & square_bit(first_blocker(sq, d, occupied))) {
            if (first_only)
                return 1;
            ++n;
        }
    }
    return n;
}

// Attackers of sq belonging to attacker_side along the diagonals, the
// straight lines or by a knight's jump, counted by ray; with first_only the
// answer is 1 or 0. Only the first man met on a ray can attack along it; a
// king or pawn attacks only a neighbouring square, a pawn only toward the
// enemy.
inline int diagonal_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    const std::uint64_t own = p.occupied[attacker_side];
    // The squares from which a pawn of the side attacks sq are those a pawn
    // of the other side on sq would attack.
    const std::uint64_t near = (pawn_capture_masks[attacker_side ^ 1][sq] & p.of_type[PAWN] & own) |
                               (king_masks[sq] & diagonal_masks[sq] & p.of_type[KING] & own);
    if (near != 0 && first_only)
        return 1;
    const int n = near != 0 ? std::popcount(near) : 0;
    return n + slider_attackers(sq, p, (p.of_type[BISHOP] | p.of_type[QUEEN]) & own, DIR_NE, first_only);
}

inline int straight_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    const std::uint64_t own = p.occupied[attacker_side];
    const int n = (king_masks[sq] & straight_masks[sq] & p.of_type[KING] & own) != 0;
    if (n > 0 && first_only)
        return 1;
    return n + slider_attackers(sq, p, (p.of_type[ROOK] | p.of_type[QUEEN]) & own, DIR_E, first_only);
}

inline int knight_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    const std::uint64_t knights = knight_masks[sq] & p.of_type[KNIGHT] & p.occupied[attacker_side];
    if (knights == 0 || first_only)
        return knights != 0;
    return std::popcount(knights);
}

// Whether the first man met from sq along one of the rays up_a and up_b
// (toward higher squares) or down_a and down_b (toward lower ones) is one
// of sliders. A ray up meets its lowest occupied square first, a ray down
// its highest; that one is a slider when the sliders on the ray outrank
// every other man on it.
template <int up_a, int up_b, int down_a, int down_b>
inline bool line_attacked(int sq, std::uint64_t occupied, std::uint64_t sliders)
{
    const std::uint64_t a = ray_masks.bits[sq][up_a] & occupied;
    const std::uint64_t b = ray_masks.bits[sq][up_b] & occupied;
    const std::uint64_t c = ray_masks.bits[sq][down_a] & occupied;
    const std::uint64_t d = ray_masks.bits[sq][down_b] & occupied;
    return (((a & -a) | (b & -b)) & sliders) != 0 || (c & sliders) > (c & ~sliders) ||
           (d & sliders) > (d & ~sliders);
}

// Whether one of the men own of attacker_side attacks sq on a board whose
// occupied squares are occupied (a pinned man counts): with the position's
// own sets, the answer of count_attackers with first_only; with others, the
// answer on the board a move would leave, without playing it. Pawns,
// knights and the king are tested by their sets at once, the sliders by the
// first man met on each ray of a line that holds one.
inline bool attacked_among(int sq, const position& p, int attacker_side, std::uint64_t own,
                           std::uint64_t occupied)
{
    if (((pawn_capture_masks[attacker_side ^ 1][sq] & p.of_type[PAWN]) |
         (knight_masks[sq] & p.of_type[KNIGHT]) | (king_masks[sq] & p.of_type[KING])) &
        own)
        return true;
    const std::uint64_t diagonal = (p.of_type[BISHOP] | p.of_type[QUEEN]) & own;
    if ((diagonal_masks[sq] & diagonal) != 0 &&
        line_attacked<DIR_NE, DIR_NW, DIR_SE, DIR_SW>(sq, occupied, diagonal))
        return true;
    const std::uint64_t straight = (p.of_type[ROOK] | p.of_type[QUEEN]) & own;
    return (straight_masks[sq] & straight) != 0 &&
           line_attacked<DIR_E, DIR_N, DIR_W, DIR_S>(sq, occupied, straight);
}

// Whether any man of attacker_side attacks sq.
inline bool square_attacked(int sq, const position& p, int attacker_side)
{
    return attacked_among(sq, p, attacker_side, p.occupied[attacker_side],
                          p.occupied[WHITE] | p.occupied[BLACK]);
}

// All attackers of sq belonging to attacker_side, counted by ray (only the
// first man on a ray counts); with first_only the answer is 1 or 0.
inline int count_attackers(int sq, const position& p, int attacker_side, int first_only)
{
    if (first_only)
        return square_attacked(sq, p, attacker_side);
    return diagonal_attackers(sq, p, attacker_side, 0) + straight_attackers(sq, p, attacker_side, 0) +
           knight_attackers(sq, p, attacker_side, 0);
}

// Whether the king of side is attacked.
inline int is_in_check(const position& p, int side)
{
    return count_attackers(p.king_sq[side], p, side ^ 1, 1) != 0;
}
