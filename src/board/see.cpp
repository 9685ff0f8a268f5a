// SPDX-License-Identifier: GPL-3.0-or-later
// The static exchange evaluation: what a capture wins when both sides go on
// taking on its square with their least valuable man, each free to stop.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// The square of side's least valuable man that attacks sq with the men of
// occupied standing, or -1; its type goes into type. Sliders are found as
// the first man on each ray, so a man behind one that has already taken
// joins in once occupied has lost the one in front.
int least_valuable_attacker(const position& p, int sq, int side, std::uint64_t occupied, int& type)
{
    const std::uint64_t own = p.occupied[side] & occupied;
    const std::uint64_t pawns = pawn_capture_masks[side ^ 1][sq] & p.of_type[PAWN] & own;
    if (pawns != 0) {
        type = PAWN;
        return std::countr_zero(pawns);
    }
    const std::uint64_t knights = knight_masks[sq] & p.of_type[KNIGHT] & own;
    if (knights != 0) {
        type = KNIGHT;
        return std::countr_zero(knights);
    }
    // The first man on each ray, by the type that may use the ray.
    int best = -1;
    int best_type = KING + 1;
    for (int d = 0; d < 8; ++d) {
        if ((ray_masks.bits[sq][d] & own) == 0)
            continue;
        const int b = first_blocker(sq, d, occupied);
        if (b < 0 || (own & square_bit(b)) == 0)
            continue;
        const int t = p.board[b].type;
        const bool diagonal = d <= DIR_SW;
        if ((t == QUEEN || t == (diagonal ? BISHOP : ROOK)) && t < best_type) {
            best = b;
            best_type = t;
        }
    }
    if (best >= 0 && best_type != QUEEN) {
        type = best_type;
        return best;
    }
    const std::uint64_t king = king_masks[sq] & p.of_type[KING] & own;
    if (best < 0 && king != 0) {
        type = KING;
        return std::countr_zero(king);
    }
    type = best_type;
    return best;
}

}  // namespace

int exchange_value(const position& p, move m)
{
    const int from = move_from(m);
    const int to = move_to(m);
    if (move_has(m, EN_PASSANT) || move_has(m, CASTLE))
        return move_has(m, EN_PASSANT) ? piece_value[PAWN] : 0;

    int gain[34];
    int d = 0;
    gain[0] = piece_value[p.board[to].type];
    int on_square = p.board[from].type;  // the man that stands on to after the last capture
    if (move_has(m, PROMOTION)) {
        gain[0] += piece_value[move_promote(m)] - piece_value[PAWN];
        on_square = move_promote(m);
    }
    std::uint64_t occupied = (p.occupied[WHITE] | p.occupied[BLACK]) & ~square_bit(from);
    int side = p.side_to_move ^ 1;
    for (;;) {
        int type = EMPTY;
        const int next = least_valuable_attacker(p, to, side, occupied, type);
        if (next < 0 || d + 1 >= static_cast<int>(sizeof gain / sizeof gain[0]))
            break;
        ++d;
        // The side to take wins the man on the square, less what it stood to win.
        gain[d] = piece_value[on_square] - gain[d - 1];
        occupied &= ~square_bit(next);
        on_square = type;
        side ^= 1;
    }
    // Each side, from the last capture back, takes only when taking pays.
    for (; d > 0; --d)
        gain[d - 1] = -std::max(-gain[d - 1], gain[d]);
    return gain[0];
}
