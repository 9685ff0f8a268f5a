// SPDX-License-Identifier: GPL-3.0-or-later
// The activity terms of the evaluation: how many squares the pieces reach,
// how hard they press on the squares around the enemy king, how well the
// kings stand to a passed pawn late in the game, and rooks on the seventh
// rank. All of them read the sets of squares and the board's line tables;
// each is skipped while its weights are 0.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// The number of squares in a set. The build targets processors without a
// population-count instruction, and the library's routine is a call: this
// is the same sum of bit fields, inline.
inline int count_squares(std::uint64_t set)
{
    set -= (set >> 1) & 0x5555555555555555ull;
    set = (set & 0x3333333333333333ull) + ((set >> 2) & 0x3333333333333333ull);
    set = (set + (set >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((set * 0x0101010101010101ull) >> 56);
}

// The squares a slider on sq reaches along direction d, up to and
// including the first man met. A ray from h8 toward higher squares, or from
// a1 toward lower ones, is empty: those corners stand in for "no man met".
template <int d>
inline std::uint64_t ray_reach(int sq, std::uint64_t occupied)
{
    const std::uint64_t ray = ray_masks.bits[sq][d];
    const std::uint64_t on_ray = ray & occupied;
    const int blocker = ray_goes_up(d) ? std::countr_zero(on_ray | square_bit(63))
                                       : 63 - std::countl_zero(on_ray | square_bit(0));
    return ray ^ ray_masks.bits[blocker][d];
}

inline std::uint64_t bishop_reach(int sq, std::uint64_t occupied)
{
    return ray_reach<DIR_NE>(sq, occupied) | ray_reach<DIR_NW>(sq, occupied) |
           ray_reach<DIR_SE>(sq, occupied) | ray_reach<DIR_SW>(sq, occupied);
}

inline std::uint64_t rook_reach(int sq, std::uint64_t occupied)
{
    return ray_reach<DIR_E>(sq, occupied) | ray_reach<DIR_W>(sq, occupied) | ray_reach<DIR_S>(sq, occupied) |
           ray_reach<DIR_N>(sq, occupied);
}

// The squares a piece of type on sq reaches.
template <int type>
inline std::uint64_t piece_reach(int sq, std::uint64_t occupied)
{
    if constexpr (type == KNIGHT)
        return knight_masks[sq];
    else if constexpr (type == BISHOP)
        return bishop_reach(sq, occupied);
    else if constexpr (type == ROOK)
        return rook_reach(sq, occupied);
    else
        return bishop_reach(sq, occupied) | rook_reach(sq, occupied);
}

// The squares the pawns of side attack.
template <int side>
std::uint64_t pawn_attacks(std::uint64_t pawns)
{
    const std::uint64_t left = pawns & ~FILE_A_SET, right = pawns & ~FILE_H_SET;
    if constexpr (side == WHITE)
        return left << 7 | right << 9;
    else
        return left >> 9 | right >> 7;
}

// A piece's reach counted from the number of squares a piece of its type
// usually has in a middle game, so that an ordinary piece scores about 0.
constexpr int MOBILITY_CENTRE[7] = {0, 0, 4, 6, 6, 12, 0};

// Units of attack a piece brings to the king's squares before counting
// the squares it hits there.
constexpr int ATTACK_UNITS[7] = {0, 0, 2, 2, 3, 5, 0};

// How much of the attack counts, in 64ths, by the number of pieces taking
// part: one piece alone is no attack, each further one counts for more.
constexpr int ATTACK_SHARE[8] = {0, 0, 32, 48, 56, 60, 62, 63};

// What side's knights, bishops, rooks and queens do: the mobility sum and
// the pieces and units of their attack on the other king's squares.
struct piece_tally {
    int mobility = 0;
    int attackers = 0;
    int units = 0;
};

// Adds the pieces of one type (men) to t.
template <int type>
void tally_type(piece_tally& t, std::uint64_t men, std::uint64_t occupied, std::uint64_t reachable,
                int weight, bool mobility, std::uint64_t zone)
{
    for (; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        const std::uint64_t reach = piece_reach<type>(sq, occupied);
        if (mobility)
            t.mobility += weight * (count_squares(reach & reachable) - MOBILITY_CENTRE[type]);
        const std::uint64_t hits = reach & zone;
        if (hits != 0) {
            ++t.attackers;
            t.units += ATTACK_UNITS[type] + count_squares(hits);
        }
    }
}

template <int side>
piece_tally tally_pieces(const position& p, bool mobility, bool attack)
{
    const std::uint64_t occupied = p.occupied[WHITE] | p.occupied[BLACK];
    const std::uint64_t own = p.occupied[side];
    const std::uint64_t enemy_pawns = p.of_type[PAWN] & p.occupied[side ^ 1];
    const std::uint64_t reachable = ~own & ~pawn_attacks<side ^ 1>(enemy_pawns);
    const int enemy_king = p.king_sq[side ^ 1];
    const std::uint64_t zone =
        attack && enemy_king >= 0 ? king_masks[enemy_king] | square_bit(enemy_king) : 0;

    piece_tally t;
    tally_type<KNIGHT>(t, p.of_type[KNIGHT] & own, occupied, reachable, MOBILITY_KNIGHT, mobility, zone);
    tally_type<BISHOP>(t, p.of_type[BISHOP] & own, occupied, reachable, MOBILITY_BISHOP, mobility, zone);
    tally_type<ROOK>(t, p.of_type[ROOK] & own, occupied, reachable, MOBILITY_ROOK, mobility, zone);
    tally_type<QUEEN>(t, p.of_type[QUEEN] & own, occupied, reachable, MOBILITY_QUEEN, mobility, zone);
    return t;
}

piece_tally tally(const position& p, int side, bool mobility, bool attack)
{
    return side == WHITE ? tally_pieces<WHITE>(p, mobility, attack)
                         : tally_pieces<BLACK>(p, mobility, attack);
}

// The attack on a king from the tally of the pieces that take part.
int attack_value(const piece_tally& t)
{
    return KING_ATTACK * t.units * ATTACK_SHARE[std::min(t.attackers, 7)] / 64;
}

bool king_attack_counts() { return KING_ATTACK != 0 && stage != ENDGAME; }

// The squares in front of a pawn of side on sq on its own file, and those
// on its file and the files beside it.
struct front_table {
    std::uint64_t file[2][64];
    std::uint64_t span[2][64];
};

constexpr front_table make_front_table()
{
    front_table t{};
    for (int side : {BLACK, WHITE})
        for (int sq = 0; sq < 64; ++sq)
            for (int r = rank_of(sq) + (side == WHITE ? 1 : -1); r >= 0 && r < 8; r += side == WHITE ? 1 : -1)
                for (int f = std::max(0, file_of(sq) - 1); f <= std::min(7, file_of(sq) + 1); ++f) {
                    t.span[side][sq] |= square_bit(make_square(f, r));
                    if (f == file_of(sq))
                        t.file[side][sq] |= square_bit(make_square(f, r));
                }
    return t;
}

constexpr front_table front = make_front_table();

int distance(int a, int b)
{
    return std::max(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b)));
}

}  // namespace

int mobility_score(const position& p, int side) { return tally(p, side, true, false).mobility; }

int king_attack_score(const position& p, int side)
{
    return king_attack_counts() ? attack_value(tally(p, side, false, true)) : 0;
}

int king_attackers(const position& p, int side) { return tally(p, side, false, true).attackers; }

// Only in the late stages, growing by one step from the late middle game to
// the endgame, and by the ranks the pawn has advanced.
int passer_score(const position& p, int side)
{
    if (stage < LATE_MID || (PASSER_KING_DISTANCE == 0 && PASSER_FREE_PATH == 0))
        return 0;
    const int own_king = p.king_sq[side], enemy_king = p.king_sq[side ^ 1];
    const std::uint64_t own_pawns = p.of_type[PAWN] & p.occupied[side];
    const std::uint64_t enemy_pawns = p.of_type[PAWN] & p.occupied[side ^ 1];
    const std::uint64_t occupied = p.occupied[WHITE] | p.occupied[BLACK];
    const int late = stage - LATE_MID + 1;
    int score = 0;
    for (std::uint64_t men = own_pawns; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        if ((front.span[side][sq] & enemy_pawns) != 0)
            continue;
        const int advance = (side == WHITE ? rank_of(sq) : 7 - rank_of(sq)) - 1;
        if (advance <= 0)
            continue;
        const int stop = sq + (side == WHITE ? 8 : -8);
        if (own_king >= 0 && enemy_king >= 0)
            score += PASSER_KING_DISTANCE * advance * (distance(enemy_king, stop) - distance(own_king, stop));
        if ((front.file[side][sq] & occupied) == 0)
            score += PASSER_FREE_PATH * advance;
    }
    return score * late;
}

// A rook on the seventh rank counts when the enemy king stands on the last
// rank or enemy pawns stand on the seventh.
int rook_on_seventh_score(const position& p, int side)
{
    if (ROOK_ON_SEVENTH == 0)
        return 0;
    const std::uint64_t seventh = side == WHITE ? RANK_1_SET << 48 : RANK_1_SET << 8;
    const std::uint64_t eighth = side == WHITE ? RANK_8_SET : RANK_1_SET;
    const std::uint64_t rooks = p.of_type[ROOK] & p.occupied[side] & seventh;
    if (rooks == 0)
        return 0;
    const int enemy_king = p.king_sq[side ^ 1];
    const bool king_behind = enemy_king >= 0 && (eighth & square_bit(enemy_king)) != 0;
    if (!king_behind && (p.of_type[PAWN] & p.occupied[side ^ 1] & seventh) == 0)
        return 0;
    return ROOK_ON_SEVENTH * count_squares(rooks);
}

int activity_score(const position& p)
{
    const bool mobility = (MOBILITY_KNIGHT | MOBILITY_BISHOP | MOBILITY_ROOK | MOBILITY_QUEEN) != 0;
    const bool attack = king_attack_counts();
    int score = 0;
    if (mobility || attack) {
        const piece_tally white = tally_pieces<WHITE>(p, mobility, attack);
        const piece_tally black = tally_pieces<BLACK>(p, mobility, attack);
        score += white.mobility - black.mobility;
        if (attack)
            score += attack_value(white) - attack_value(black);
    }
    score += passer_score(p, WHITE) - passer_score(p, BLACK);
    score += rook_on_seventh_score(p, WHITE) - rook_on_seventh_score(p, BLACK);
    return score;
}
