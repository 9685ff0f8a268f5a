// Pseudo-legal move generation with ordering scores: the full generator and
// the capture generator of the quiescence search.
#include <bit>

#include "board/attack_tables.h"
#include "board/board.h"
#include "eval/eval.h"

move hash_move;
std::int32_t history[64][64];

namespace {

// Centralisation bonus of a destination square, 0 in the corners to 6 in the centre.
constexpr std::array<std::int8_t, 64> build_centre()
{
    std::array<std::int8_t, 64> t{};
    for (int sq = 0; sq < 64; ++sq) {
        const int r = 2 * rank_of(sq) - 7, f = 2 * file_of(sq) - 7;
        t[sq] = static_cast<std::int8_t>((105 - r * r - f * f) >> 4);
    }
    return t;
}
constexpr std::array<std::int8_t, 64> centre = build_centre();

constexpr int CAPTURE_BASE = 10000000;
constexpr int EN_PASSANT_SCORE = 10000900;
constexpr int QUEEN_PROMOTION_SCORE = 20000000;
constexpr int UNDER_PROMOTION_BASE = 9999900;
constexpr int HASH_MOVE_BONUS = 50000000;
constexpr int CAPTURE_PROMOTION_SCORE = 2000000;

// Appends one entry; a full list drops further moves rather than overflow.
inline void add(move_list& list, move m, int score)
{
    if (list.count < MAX_MOVES) {
        move_entry& e = list.entries[list.count++];
        e.move = m;
        e.score = score;
    }
}

// Appends a generated move with the hash-move bonus when it is the hash move.
inline void add_scored(move_list& list, move m, int score)
{
    add(list, m, m == hash_move ? score + HASH_MOVE_BONUS : score);
}

inline void add_quiet(move_list& list, int from, int to, std::uint32_t flags)
{
    add_scored(list, make_move_value(from, to, flags), centre[to] + 10 * history[from][to]);
}

inline void add_capture(move_list& list, const position& p, int from, int to)
{
    add_scored(list, make_move_value(from, to, CAPTURE),
               10 * piece_value[p.board[to].type] - piece_value[p.board[from].type] +
                   CAPTURE_BASE + history[from][to]);
}

// The four promotions of a pawn reaching the last rank: the queen first,
// then knight, bishop and rook.
inline void add_promotions(move_list& list, int from, int to)
{
    add(list, make_move_value(from, to, PROMOTION, QUEEN), QUEEN_PROMOTION_SCORE);
    for (int piece : {KNIGHT, BISHOP, ROOK})
        add(list, make_move_value(from, to, PROMOTION, piece),
            10 * piece_value[piece] + UNDER_PROMOTION_BASE);
}

void gen_slider_moves(const position& p, move_list& list, int from, int first_dir, int last_dir)
{
    const int enemy = p.side_to_move ^ 1;
    for (int d = first_dir; d <= last_dir; ++d) {
        const int len = rays.length[from][d];
        const std::int8_t* ray = rays.squares[from][d];
        for (int i = 0; i < len; ++i) {
            const int to = ray[i];
            const square s = p.board[to];
            if (s.side == NO_SIDE) {
                add_quiet(list, from, to, 0);
                continue;
            }
            if (s.side == enemy)
                add_capture(list, p, from, to);
            break;
        }
    }
}

void gen_step_moves(const position& p, move_list& list, int from, const step_table& steps)
{
    const int enemy = p.side_to_move ^ 1;
    for (int i = 0; i < steps.count[from]; ++i) {
        const int to = steps.squares[from][i];
        const square s = p.board[to];
        if (s.side == NO_SIDE)
            add_quiet(list, from, to, 0);
        else if (s.side == enemy)
            add_capture(list, p, from, to);
    }
}

}  // namespace

void gen_pawn_moves(const position& p, move_list& list, int from)
{
    const int side = p.side_to_move;
    const int forward = side == WHITE ? 8 : -8;
    const int last_rank = side == WHITE ? 7 : 0;
    const int start_rank = side == WHITE ? 1 : 6;
    if (rank_of(from) == last_rank)
        return;  // only a hand-made placement puts a pawn there
    const int to = from + forward;
    if (p.board[to].side == NO_SIDE) {
        if (rank_of(to) == last_rank) {
            add_promotions(list, from, to);
        } else {
            add_quiet(list, from, to, PAWN_PUSH);
            if (rank_of(from) == start_rank && p.board[to + forward].side == NO_SIDE)
                add_quiet(list, from, to + forward, DOUBLE_PUSH);
        }
    }
    // Toward the a-file first, then toward the h-file.
    const int enemy = side ^ 1;
    for (int df : {-1, 1}) {
        const int f = file_of(from) + df;
        if (f < 0 || f > 7)
            continue;
        const int target = to + df;
        if (p.board[target].side == enemy) {
            if (rank_of(target) == last_rank)
                add_promotions(list, from, target);
            else
                add_capture(list, p, from, target);
        } else if (target == p.ep_square && p.ep_square != 0) {
            add_scored(list, make_move_value(from, target, EN_PASSANT),
                       EN_PASSANT_SCORE + history[from][target]);
        }
    }
}

void gen_knight_moves(const position& p, move_list& list, int from)
{
    gen_step_moves(p, list, from, knight_targets);
}

void gen_bishop_moves(const position& p, move_list& list, int from)
{
    gen_slider_moves(p, list, from, DIR_NE, DIR_SW);
}

void gen_rook_moves(const position& p, move_list& list, int from)
{
    gen_slider_moves(p, list, from, DIR_E, DIR_N);
}

void gen_king_moves(const position& p, move_list& list, int from)
{
    gen_step_moves(p, list, from, king_targets);
    // Only the rights are looked at here; make_move tests the path.
    if (p.side_to_move == WHITE) {
        if (p.castle_rights & WHITE_KINGSIDE)
            add_quiet(list, E1, G1, CASTLE);
        if (p.castle_rights & WHITE_QUEENSIDE)
            add_quiet(list, E1, C1, CASTLE);
    } else {
        if (p.castle_rights & BLACK_KINGSIDE)
            add_quiet(list, E8, G8, CASTLE);
        if (p.castle_rights & BLACK_QUEENSIDE)
            add_quiet(list, E8, C8, CASTLE);
    }
}

void gen_moves(const position& p, move_list& list)
{
    list.count = 0;
    // The side's men in ascending order of their squares.
    for (std::uint64_t men = p.occupied[p.side_to_move]; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        switch (p.board[sq].type) {
        case PAWN: gen_pawn_moves(p, list, sq); break;
        case KNIGHT: gen_knight_moves(p, list, sq); break;
        case BISHOP: gen_bishop_moves(p, list, sq); break;
        case ROOK: gen_rook_moves(p, list, sq); break;
        case QUEEN:
            gen_bishop_moves(p, list, sq);
            gen_rook_moves(p, list, sq);
            break;
        case KING: gen_king_moves(p, list, sq); break;
        default: break;
        }
    }
}

// ---- Captures ------------------------------------------------------------

namespace {

// A capture scored by what it wins, less the mover when the target is
// defended; left out when it scores below floor. What it wins alone can
// put it below floor without the costlier look at the defenders.
inline void add_scored_capture(move_list& list, const position& p, int from, int to, int floor)
{
    int score = piece_value[p.board[to].type];
    if (score < floor)
        return;
    if (attack_count(to, p, p.side_to_move ^ 1, 1))
        score -= piece_value[p.board[from].type];
    if (score >= floor)
        add(list, make_move_value(from, to, CAPTURE), score);
}

void gen_slider_captures(const position& p, move_list& list, int from, int first_dir, int last_dir,
                         int floor)
{
    const int enemy = p.side_to_move ^ 1;
    const std::uint64_t occupied = p.occupied[WHITE] | p.occupied[BLACK];
    for (int d = first_dir; d <= last_dir; ++d) {
        const int to = first_blocker(from, d, occupied);
        if (to >= 0 && p.board[to].side == enemy)
            add_scored_capture(list, p, from, to, floor);
    }
}

void gen_step_captures(const position& p, move_list& list, int from, const step_table& steps, int floor)
{
    const int enemy = p.side_to_move ^ 1;
    for (int i = 0; i < steps.count[from]; ++i) {
        const int to = steps.squares[from][i];
        if (p.board[to].side == enemy)
            add_scored_capture(list, p, from, to, floor);
    }
}

}  // namespace

void gen_pawn_captures(const position& p, move_list& list, int from, int floor)
{
    const int side = p.side_to_move;
    const int last_rank = side == WHITE ? 7 : 0;
    if (rank_of(from) == last_rank)
        return;
    if ((pawn_capture_masks[side][from] & p.occupied[side ^ 1]) == 0)
        return;
    const int to = from + (side == WHITE ? 8 : -8);
    for (int df : {-1, 1}) {
        const int f = file_of(from) + df;
        if (f < 0 || f > 7)
            continue;
        const int target = to + df;
        if (p.board[target].side != (side ^ 1))
            continue;
        if (rank_of(target) != last_rank)
            add_scored_capture(list, p, from, target, floor);
        else if (CAPTURE_PROMOTION_SCORE >= floor)
            add(list, make_move_value(from, target, PROMOTION, QUEEN), CAPTURE_PROMOTION_SCORE);
    }
}

void gen_knight_captures(const position& p, move_list& list, int from, int floor)
{
    if (knight_masks[from] & p.occupied[p.side_to_move ^ 1])
        gen_step_captures(p, list, from, knight_targets, floor);
}

void gen_bishop_captures(const position& p, move_list& list, int from, int floor)
{
    if (diagonal_masks[from] & p.occupied[p.side_to_move ^ 1])
        gen_slider_captures(p, list, from, DIR_NE, DIR_SW, floor);
}

void gen_rook_captures(const position& p, move_list& list, int from, int floor)
{
    if (straight_masks[from] & p.occupied[p.side_to_move ^ 1])
        gen_slider_captures(p, list, from, DIR_E, DIR_N, floor);
}

void gen_king_captures(const position& p, move_list& list, int from, int floor)
{
    if (king_masks[from] & p.occupied[p.side_to_move ^ 1])
        gen_step_captures(p, list, from, king_targets, floor);
}

void gen_captures(const position& p, move_list& list, int floor)
{
    list.count = 0;
    // The side's men in ascending order of their squares.
    for (std::uint64_t men = p.occupied[p.side_to_move]; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        switch (p.board[sq].type) {
        case PAWN: gen_pawn_captures(p, list, sq, floor); break;
        case KNIGHT: gen_knight_captures(p, list, sq, floor); break;
        case BISHOP: gen_bishop_captures(p, list, sq, floor); break;
        case ROOK: gen_rook_captures(p, list, sq, floor); break;
        case QUEEN:
            gen_bishop_captures(p, list, sq, floor);
            gen_rook_captures(p, list, sq, floor);
            break;
        case KING: gen_king_captures(p, list, sq, floor); break;
        default: break;
        }
    }
}
