// SPDX-License-Identifier: GPL-3.0-or-later
// Pseudo-legal move generation with ordering scores: the full generator and
// the capture generator of the quiescence search.
#include <bit>
#include <type_traits>

#include "board/attack_tables.h"
#include "board/board.h"
#include "eval/eval.h"

constinit const move_order no_move_order{};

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

// Where the full generator appends: the next free entry, the end of the
// list, the hash move and the history table, held apart from the list while
// it is filled. Without an order (ordered false) the scores leave out the
// hash move and the history, which would add nothing.
template <bool with_order>
struct move_sink {
    static constexpr bool ordered = with_order;
    move_entry* next;
    move_entry* end;
    move hash;
    const std::int32_t (*history)[64];
};

inline move_sink<true> open_sink(move_list& list, const move_order& order)
{
    return {list.entries.data() + list.count, list.entries.data() + MAX_MOVES, order.hash_move,
            order.history};
}

inline move_sink<false> open_plain_sink(move_list& list)
{
    return {list.entries.data() + list.count, list.entries.data() + MAX_MOVES, NULL_MOVE, nullptr};
}

inline void close_sink(move_list& list, const auto& sink)
{
    list.count = static_cast<std::int16_t>(sink.next - list.entries.data());
}

// The order's history score of a move; none without an order.
inline int history_of(const auto& out, int from, int to)
{
    if constexpr (std::remove_reference_t<decltype(out)>::ordered)
        return out.history[from][to];
    else
        return 0;
}

inline void add(auto& sink, move m, int score)
{
    if (sink.next < sink.end) {
        sink.next->move = m;
        sink.next->score = score;
        ++sink.next;
    }
}

// Appends a generated move with the hash-move bonus when it is the hash move.
inline void add_scored(auto& out, move m, int score)
{
    if constexpr (std::remove_reference_t<decltype(out)>::ordered)
        add(out, m, m == out.hash ? score + HASH_MOVE_BONUS : score);
    else
        add(out, m, score);
}

inline void add_quiet(auto& out, int from, int to, std::uint32_t flags)
{
    add_scored(out, make_move_value(from, to, flags), centre[to] + 10 * history_of(out, from, to));
}

inline void add_capture(auto& out, const position& p, int from, int to)
{
    add_scored(out, make_move_value(from, to, CAPTURE),
               10 * piece_value[p.board[to].type] - piece_value[p.board[from].type] + CAPTURE_BASE +
                   history_of(out, from, to));
}

// The four promotions of a pawn reaching the last rank: the queen first,
// then knight, bishop and rook.
inline void add_promotions(auto& out, int from, int to)
{
    add(out, make_move_value(from, to, PROMOTION, QUEEN), QUEEN_PROMOTION_SCORE);
    for (int piece : {KNIGHT, BISHOP, ROOK})
        add(out, make_move_value(from, to, PROMOTION, piece), 10 * piece_value[piece] + UNDER_PROMOTION_BASE);
}

// The moves of a bishop (the diagonals) or rook (the straight lines) on
// from, each ray step by step outward.
template <int first_dir>
[[gnu::always_inline]] inline void slider_moves(const position& p, auto& out, int from, int enemy)
{
    for (int d = first_dir; d < first_dir + 4; ++d) {
        const int len = rays.length[from][d];
        const std::int8_t* ray = rays.squares[from][d];
        for (int i = 0; i < len; ++i) {
            const int to = ray[i];
            const square s = p.board[to];
            if (s.side == NO_SIDE) {
                add_quiet(out, from, to, 0);
                continue;
            }
            if (s.side == enemy)
                add_capture(out, p, from, to);
            break;
        }
    }
}

// The moves of a knight or king on from, the targets in the order of steps.
[[gnu::always_inline]] inline void step_moves(const position& p, auto& out, int from, const step_table& steps,
                                              int enemy)
{
    for (int i = 0; i < steps.count[from]; ++i) {
        const int to = steps.squares[from][i];
        const square s = p.board[to];
        if (s.side == NO_SIDE)
            add_quiet(out, from, to, 0);
        else if (s.side == enemy)
            add_capture(out, p, from, to);
    }
}

// The moves of side's pawn on from: one step, two steps, then the captures
// (or the en passant capture) toward the a-file and toward the h-file.
template <int side>
[[gnu::always_inline]] inline void pawn_moves(const position& p, auto& out, int from)
{
    constexpr int forward = side == WHITE ? 8 : -8;
    constexpr std::uint64_t last_rank = side == WHITE ? RANK_8_SET : RANK_1_SET;
    constexpr std::uint64_t start_rank = side == WHITE ? RANK_1_SET << 8 : RANK_1_SET << 48;
    if (square_bit(from) & last_rank)
        return;  // only a hand-made placement puts a pawn there
    const std::uint64_t occupied = p.occupied[WHITE] | p.occupied[BLACK];
    const int to = from + forward;
    if ((occupied & square_bit(to)) == 0) {
        if (square_bit(to) & last_rank) {
            add_promotions(out, from, to);
        } else {
            add_quiet(out, from, to, PAWN_PUSH);
            if ((square_bit(from) & start_rank) && (occupied & square_bit(to + forward)) == 0)
                add_quiet(out, from, to + forward, DOUBLE_PUSH);
        }
    }
    // The square toward the a-file is the lower one for either side; a
    // target that holds no enemy man is the en passant square.
    const std::uint64_t enemy = p.occupied[side ^ 1];
    const std::uint64_t passed = p.ep_square != 0 ? square_bit(p.ep_square) : 0;
    for (std::uint64_t hits = pawn_capture_masks[side][from] & (enemy | passed); hits != 0;
         hits &= hits - 1) {
        const int target = std::countr_zero(hits);
        if ((enemy & square_bit(target)) == 0)
            add_scored(out, make_move_value(from, target, EN_PASSANT),
                       EN_PASSANT_SCORE + history_of(out, from, target));
        else if (square_bit(target) & last_rank)
            add_promotions(out, from, target);
        else
            add_capture(out, p, from, target);
    }
}

// Castling by the rights alone; make_move tests the path.
template <int side>
[[gnu::always_inline]] inline void castling_moves(const position& p, auto& out)
{
    constexpr int king_home = side == WHITE ? E1 : E8;
    constexpr int kingside = side == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
    constexpr int queenside = side == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
    if (p.castle_rights & kingside)
        add_quiet(out, king_home, king_home + 2, CASTLE);
    if (p.castle_rights & queenside)
        add_quiet(out, king_home, king_home - 2, CASTLE);
}

template <int side, typename sink_type>
void side_moves(const position& p, move_list& moves, sink_type out)
{
    constexpr int enemy = side ^ 1;
    // The side's men in ascending order of their squares.
    for (std::uint64_t men = p.occupied[side]; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        switch (p.board[sq].type) {
        case PAWN: pawn_moves<side>(p, out, sq); break;
        case KNIGHT: step_moves(p, out, sq, knight_targets, enemy); break;
        case BISHOP: slider_moves<DIR_NE>(p, out, sq, enemy); break;
        case ROOK: slider_moves<DIR_E>(p, out, sq, enemy); break;
        case QUEEN:
            slider_moves<DIR_NE>(p, out, sq, enemy);
            slider_moves<DIR_E>(p, out, sq, enemy);
            break;
        case KING:
            step_moves(p, out, sq, king_targets, enemy);
            castling_moves<side>(p, out);
            break;
        default: break;
        }
    }
    close_sink(moves, out);
}

}  // namespace

void gen_pawn_moves(const position& p, move_list& list, int from, const move_order& order)
{
    auto sink = open_sink(list, order);
    if (p.side_to_move == WHITE)
        pawn_moves<WHITE>(p, sink, from);
    else
        pawn_moves<BLACK>(p, sink, from);
    close_sink(list, sink);
}

void gen_knight_moves(const position& p, move_list& list, int from, const move_order& order)
{
    auto sink = open_sink(list, order);
    step_moves(p, sink, from, knight_targets, p.side_to_move ^ 1);
    close_sink(list, sink);
}

void gen_bishop_moves(const position& p, move_list& list, int from, const move_order& order)
{
    auto sink = open_sink(list, order);
    slider_moves<DIR_NE>(p, sink, from, p.side_to_move ^ 1);
    close_sink(list, sink);
}

void gen_rook_moves(const position& p, move_list& list, int from, const move_order& order)
{
    auto sink = open_sink(list, order);
    slider_moves<DIR_E>(p, sink, from, p.side_to_move ^ 1);
    close_sink(list, sink);
}

void gen_king_moves(const position& p, move_list& list, int from, const move_order& order)
{
    auto sink = open_sink(list, order);
    step_moves(p, sink, from, king_targets, p.side_to_move ^ 1);
    if (p.side_to_move == WHITE)
        castling_moves<WHITE>(p, sink);
    else
        castling_moves<BLACK>(p, sink);
    close_sink(list, sink);
}

void gen_moves(const position& p, move_list& list, const move_order& order)
{
    list.count = 0;
    // Without an order every score is the order-free one: its lookups are left out.
    if (&order == &no_move_order) {
        if (p.side_to_move == WHITE)
            side_moves<WHITE>(p, list, open_plain_sink(list));
        else
            side_moves<BLACK>(p, list, open_plain_sink(list));
    } else if (p.side_to_move == WHITE) {
        side_moves<WHITE>(p, list, open_sink(list, order));
    } else {
        side_moves<BLACK>(p, list, open_sink(list, order));
    }
}

// ---- Captures ------------------------------------------------------------

namespace {

// What the capture generators share for one position: the men in the way,
// the enemy men worth taking at the floor, and the floor itself.
struct capture_context {
    const position& p;
    std::uint64_t occupied;
    std::uint64_t targets;  // enemy men whose value is not below floor
    int floor;
};

// The context of p's captures at floor; its targets are the enemy men
// whose value alone is not below floor.
inline capture_context captures_at_floor(const position& p, int floor)
{
    // Without branches: each type's set masked by its comparison.
    const auto worth = [&](int t) { return p.of_type[t] & (std::uint64_t{0} - (piece_value[t] >= floor)); };
    const std::uint64_t targets =
        (worth(PAWN) | worth(KNIGHT) | worth(BISHOP) | worth(ROOK) | worth(QUEEN) | worth(KING)) &
        p.occupied[p.side_to_move ^ 1];
    return capture_context{p, p.occupied[WHITE] | p.occupied[BLACK], targets, floor};
}

// A capture of a man of targets scored by what it wins, less the mover's
// value when the target is defended; left out when it scores below floor.
// A man of targets alone is worth floor or more, so only the defended
// score can fall below it.
inline void add_scored_capture(move_list& list, const capture_context& c, int from, int to, int mover_value)
{
    int score = piece_value[c.p.board[to].type];
    if (square_attacked(to, c.p, c.p.side_to_move ^ 1)) {
        score -= mover_value;
        if (score < c.floor)
            return;
    }
    add(list, make_move_value(from, to, CAPTURE), score);
}

// The capture along ray d from the slider on from, when the first man met
// is one of the targets.
template <int d>
inline void slider_capture(move_list& list, const capture_context& c, int from, int mover_value)
{
    const std::uint64_t ray = ray_masks.bits[from][d];
    if ((ray & c.targets) == 0)
        return;
    const std::uint64_t met = ray & c.occupied;
    if constexpr (ray_goes_up(d)) {
        if (met & -met & c.targets)
            add_scored_capture(list, c, from, std::countr_zero(met), mover_value);
    } else {
        // The highest man met is a target when the targets on the ray
        // outrank every other man on it.
        const std::uint64_t hit = met & c.targets;
        if (hit > (met ^ hit))
            add_scored_capture(list, c, from, 63 - std::countl_zero(hit), mover_value);
    }
}

// The slider's captures along the rays d1 to d4 of a line, in that order,
// when the line (its squares in mask) holds a target. Inlined into the
// generator's loop: for most sliders the one test of the line costs less
// than a call.
template <int d1, int d2, int d3, int d4>
[[gnu::always_inline]] inline void line_captures(move_list& list, const capture_context& c, int from,
                                                 std::uint64_t mask, int mover_value)
{
    if ((mask & c.targets) == 0)
        return;
    slider_capture<d1>(list, c, from, mover_value);
    slider_capture<d2>(list, c, from, mover_value);
    slider_capture<d3>(list, c, from, mover_value);
    slider_capture<d4>(list, c, from, mover_value);
}

[[gnu::always_inline]] inline void diagonal_captures(move_list& list, const capture_context& c, int from,
                                                     int mover_value)
{
    line_captures<DIR_NE, DIR_NW, DIR_SE, DIR_SW>(list, c, from, diagonal_masks[from], mover_value);
}

[[gnu::always_inline]] inline void straight_captures(move_list& list, const capture_context& c, int from,
                                                     int mover_value)
{
    line_captures<DIR_E, DIR_W, DIR_S, DIR_N>(list, c, from, straight_masks[from], mover_value);
}

// The captures of a knight or king on from (the squares it reaches in
// reach, in the order of steps).
inline void step_captures(move_list& list, const capture_context& c, int from,
                          const std::array<std::uint64_t, 64>& reach, const step_table& steps,
                          int mover_value)
{
    const std::uint64_t hits = reach[from] & c.targets;
    if (hits == 0)
        return;
    if ((hits & (hits - 1)) == 0) {
        add_scored_capture(list, c, from, std::countr_zero(hits), mover_value);
        return;
    }
    for (int i = 0; i < steps.count[from]; ++i) {
        const int to = steps.squares[from][i];
        if (hits & square_bit(to))
            add_scored_capture(list, c, from, to, mover_value);
    }
}

// The pawn targets: the targets short of the last rank, and any enemy man
// on it when a capturing queen promotion is not below floor.
inline std::uint64_t pawn_targets(const capture_context& c)
{
    const std::uint64_t last_rank = c.p.side_to_move == WHITE ? RANK_8_SET : RANK_1_SET;
    std::uint64_t t = c.targets & ~last_rank;
    if (CAPTURE_PROMOTION_SCORE >= c.floor)
        t |= c.p.occupied[c.p.side_to_move ^ 1] & last_rank;
    return t;
}

// The captures of the pawn on from among hits, its targets: toward the
// a-file first, which is the lower square for either side.
inline void pawn_captures(move_list& list, const capture_context& c, int from, std::uint64_t hits,
                          int mover_value)
{
    for (; hits != 0; hits &= hits - 1) {
        const int to = std::countr_zero(hits);
        if ((square_bit(to) & (RANK_1_SET | RANK_8_SET)) == 0)
            add_scored_capture(list, c, from, to, mover_value);
        else
            add(list, make_move_value(from, to, PROMOTION, QUEEN), CAPTURE_PROMOTION_SCORE);
    }
}

}  // namespace

void gen_pawn_captures(const position& p, move_list& list, int from, int floor)
{
    const capture_context c = captures_at_floor(p, floor);
    pawn_captures(list, c, from, pawn_capture_masks[p.side_to_move][from] & pawn_targets(c),
                  piece_value[p.board[from].type]);
}

void gen_knight_captures(const position& p, move_list& list, int from, int floor)
{
    const capture_context c = captures_at_floor(p, floor);
    step_captures(list, c, from, knight_masks, knight_targets, piece_value[p.board[from].type]);
}

void gen_bishop_captures(const position& p, move_list& list, int from, int floor)
{
    const capture_context c = captures_at_floor(p, floor);
    diagonal_captures(list, c, from, piece_value[p.board[from].type]);
}

void gen_rook_captures(const position& p, move_list& list, int from, int floor)
{
    const capture_context c = captures_at_floor(p, floor);
    straight_captures(list, c, from, piece_value[p.board[from].type]);
}

void gen_king_captures(const position& p, move_list& list, int from, int floor)
{
    const capture_context c = captures_at_floor(p, floor);
    step_captures(list, c, from, king_masks, king_targets, piece_value[p.board[from].type]);
}

void gen_captures(const position& p, move_list& list, int floor)
{
    list.count = 0;
    const int side = p.side_to_move;
    const capture_context c = captures_at_floor(p, floor);
    const std::uint64_t own = p.occupied[side];
    const std::uint64_t pawns = p.of_type[PAWN] & own;

    // The pawns with something to take, found for all of them at once: a
    // white pawn takes 7 squares up toward the a-file and 9 toward the
    // h-file, a black one 9 and 7 squares down.
    const std::uint64_t pt = pawn_targets(c);
    const std::uint64_t taking_pawns =
        pawns & (side == WHITE ? (pt & ~FILE_H_SET) >> 7 | (pt & ~FILE_A_SET) >> 9
                               : (pt & ~FILE_H_SET) << 9 | (pt & ~FILE_A_SET) << 7);

    // The men in ascending order of their squares, the pawns with nothing
    // to take left out.
    for (std::uint64_t men = (own & ~pawns) | taking_pawns; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        const int type = p.board[sq].type;
        switch (type) {
        case PAWN: pawn_captures(list, c, sq, pawn_capture_masks[side][sq] & pt, piece_value[PAWN]); break;
        case KNIGHT: step_captures(list, c, sq, knight_masks, knight_targets, piece_value[KNIGHT]); break;
        case BISHOP: diagonal_captures(list, c, sq, piece_value[BISHOP]); break;
        case ROOK: straight_captures(list, c, sq, piece_value[ROOK]); break;
        case QUEEN:
            diagonal_captures(list, c, sq, piece_value[QUEEN]);
            straight_captures(list, c, sq, piece_value[QUEEN]);
            break;
        case KING: step_captures(list, c, sq, king_masks, king_targets, piece_value[KING]); break;
        default: break;
        }
    }
}
