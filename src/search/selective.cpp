// SPDX-License-Identifier: GPL-3.0-or-later
// The selective search: techniques that search some moves less deeply or
// not at all, each switched and sized by its own parameters and off at the
// built-in values, so that the full-width search stays as it is.
#include <algorithm>
#include <array>
#include <cmath>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

// Ordering score of a killer move: after every capture and the hash move,
// before every other quiet move (whose history scores stay far below it).
constexpr int KILLER_SCORE = 9000000;

// Ordering score of a capture that loses material: after the killers,
// before the quiet moves, the least losing first.
constexpr int LOSING_CAPTURE_SCORE = KILLER_SCORE - 100000;

// Ordering score of a counter-move: right after the killers.
constexpr int COUNTER_MOVE_SCORE = KILLER_SCORE - 2;

// The largest history bonus of one cutoff.
constexpr int HISTORY_BONUS_CAP = 400;

// Moves h toward HISTORY_LIMIT (or its negative) by bonus, the less the nearer it is.
void nudge(std::int32_t& h, int bonus) { h += bonus - h * (bonus < 0 ? -bonus : bonus) / HISTORY_LIMIT; }

// Whether m is one of the killers of ply.
bool is_killer(const search_thread& t, int ply, move m)
{
    return m == t.killers[ply][0] || m == t.killers[ply][1];
}

// Natural logarithms of 0..MAX_MOVES in thousandths (0 for 0 and 1),
// computed once.
int log_thousandths(int n)
{
    static const std::array<int, MAX_MOVES + 1> table = [] {
        std::array<int, MAX_MOVES + 1> t{};
        for (int i = 2; i <= MAX_MOVES; ++i)
            t[i] = static_cast<int>(std::lround(1000.0 * std::log(static_cast<double>(i))));
        return t;
    }();
    return table[n < 0 ? 0 : (n > MAX_MOVES ? MAX_MOVES : n)];
}

}  // namespace

void order_killers(const search_thread& t, int ply, move_list& list)
{
    const move first = t.killers[ply][0];
    const move second = t.killers[ply][1];
    if (first == NULL_MOVE)
        return;
    for (int i = 0; i < list.count; ++i) {
        move_entry& e = list.entries[i];
        if ((e.move == first || e.move == second) && e.score < KILLER_SCORE && is_quiet(e.move))
            e.score = KILLER_SCORE - (e.move == second);
    }
}

bool is_quiet(move m) { return !move_has(m, CAPTURE) && !move_has(m, EN_PASSANT) && !move_has(m, PROMOTION); }

void order_counter_move(const search_thread& t, const position& node, move_list& list)
{
    const move previous = node.last_move;
    if (previous == NULL_MOVE)
        return;
    const move counter = t.counter_moves[move_from(previous)][move_to(previous)];
    if (counter == NULL_MOVE)
        return;
    for (int i = 0; i < list.count; ++i) {
        move_entry& e = list.entries[i];
        if (e.move == counter && e.score < COUNTER_MOVE_SCORE && is_quiet(e.move))
            e.score = COUNTER_MOVE_SCORE;
    }
}

void learn_from_cutoff(search_thread& t, int depth, move best, const move* tried, int tried_count,
                       move previous)
{
    if (HISTORY_GRAVITY > 0) {
        const int bonus = std::min((depth + 1) * (depth + 1), HISTORY_BONUS_CAP);
        nudge(t.order.history[move_from(best)][move_to(best)], bonus);
        for (int i = 0; i < tried_count; ++i)
            nudge(t.order.history[move_from(tried[i])][move_to(tried[i])], -bonus);
    }
    if (COUNTER_MOVES > 0 && previous != NULL_MOVE)
        t.counter_moves[move_from(previous)][move_to(previous)] = best;
}

void record_killer(search_thread& t, int ply, move m)
{
    if (KILLER_MOVES <= 0 || !is_quiet(m) || t.killers[ply][0] == m)
        return;
    t.killers[ply][1] = t.killers[ply][0];
    t.killers[ply][0] = m;
}

bool needs_static_score(int depth, int alpha, int beta)
{
    return (STATIC_NULL_DEPTH > 0 && depth <= STATIC_NULL_DEPTH && beta == alpha + 1) ||
           (FUTILITY_MARGIN > 0 && depth <= FUTILITY_DEPTH) || NULL_MOVE_DIVISOR > 0 ||
           (LMP_DEPTH > 0 && depth <= LMP_DEPTH && beta == alpha + 1);
}

namespace {

// Whether the static null move's king guard keeps node from its cut: the
// opponent has STATIC_NULL_ATTACKERS pieces on the king's squares. A side
// far ahead with its king under attack may be facing a threat that only a
// search finds, such as a quiet move before a mate.
bool king_guarded(const position& node)
{
    return STATIC_NULL_ATTACKERS > 0 && king_attackers(node, node.side_to_move ^ 1) >= STATIC_NULL_ATTACKERS;
}

}  // namespace

bool static_null_cut(const position& node, int depth, int alpha, int beta, int static_score)
{
    return STATIC_NULL_DEPTH > 0 && depth <= STATIC_NULL_DEPTH && beta == alpha + 1 && !node.in_check &&
           !is_mate_score(beta) && static_score - STATIC_NULL_MARGIN * (depth + 1) >= beta &&
           !king_guarded(node);
}

int late_move_reduction(const search_thread& t, int ply, int depth, int searched, move m,
                        const position& node, const position& child, bool principal)
{
    if (LMR_DEPTH <= 0 || depth < LMR_DEPTH || searched <= LMR_MOVES || node.in_check || child.in_check ||
        !is_quiet(m) || is_killer(t, ply, m))
        return 0;
    int r = LMR_REDUCTION;
    if (LMR_SCALE > 0) {
        // Deeper nodes and later moves are reduced more; the principal line a ply less.
        const long long product =
            static_cast<long long>(log_thousandths(depth + 1)) * log_thousandths(searched);
        const int scaled = static_cast<int>((product * LMR_SCALE / 100 + 500000) / 1000000);
        if (scaled > r)
            r = scaled;
        if (principal && r > 1)
            --r;
    }
    return r < depth - 1 ? r : depth - 1;
}

bool futile_move(int depth, int alpha, int static_score, move m, const position& node, const position& child)
{
    return FUTILITY_MARGIN > 0 && depth <= FUTILITY_DEPTH && !node.in_check && !child.in_check &&
           is_quiet(m) && !is_mate_score(alpha) && static_score + FUTILITY_MARGIN * (depth + 1) <= alpha;
}

bool late_move_pruned(const search_thread& t, int ply, int depth, int alpha, int beta, int searched, move m,
                      const position& node, const position& child)
{
    return LMP_DEPTH > 0 && depth <= LMP_DEPTH && beta == alpha + 1 && !node.in_check && !child.in_check &&
           is_quiet(m) && !is_killer(t, ply, m) && !is_mate_score(alpha) &&
           searched > LMP_MOVES + (depth + 1) * (depth + 1);
}

int null_move_reduction(int depth)
{
    return NULL_MOVE_DIVISOR > 0 ? NULL_MOVE_REDUCTION + depth / NULL_MOVE_DIVISOR : NULL_MOVE_REDUCTION;
}

bool null_move_worth_trying(int static_score, int beta)
{
    return NULL_MOVE_DIVISOR <= 0 || static_score >= beta;
}

namespace {

// What the capture m of p loses by the static exchange (a negative
// figure), or 0 when it loses nothing.
int capture_loss(const position& p, move m)
{
    if (move_has(m, PROMOTION) || move_has(m, EN_PASSANT))
        return 0;
    // Taking a man worth at least the taker's own never loses.
    if (piece_value[p.board[move_to(m)].type] >= piece_value[p.board[move_from(m)].type])
        return 0;
    const int value = exchange_value(p, m);
    return value < 0 ? value : 0;
}

}  // namespace

bool losing_capture(const position& p, move m) { return capture_loss(p, m) < 0; }

bool losing_capture_pruned(int depth, int alpha, int beta, move m, const position& node,
                           const position& child)
{
    return SEE_PRUNE_DEPTH > 0 && depth <= SEE_PRUNE_DEPTH && beta == alpha + 1 && !node.in_check &&
           !child.in_check && move_has(m, CAPTURE) && !is_mate_score(alpha) &&
           capture_loss(node, m) < -piece_value[PAWN] * (depth + 1);
}

void order_losing_captures(const position& p, move_list& list, move hash_move)
{
    for (int i = 0; i < list.count; ++i) {
        move_entry& e = list.entries[i];
        if (!move_has(e.move, CAPTURE) || e.move == hash_move || e.score <= KILLER_SCORE)
            continue;
        if (const int loss = capture_loss(p, e.move); loss < 0)
            e.score = LOSING_CAPTURE_SCORE + loss;
    }
}
