// SPDX-License-Identifier: GPL-3.0-or-later
// The selective search: techniques that search some moves less deeply or
// not at all, each switched and sized by its own parameters and off at the
// built-in values, so that the full-width search stays as it is.
#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

// Ordering score of a killer move: after every capture and the hash move,
// before every other quiet move (whose history scores stay far below it).
constexpr int KILLER_SCORE = 9000000;

bool is_quiet(move m) { return !move_has(m, CAPTURE) && !move_has(m, EN_PASSANT) && !move_has(m, PROMOTION); }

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
           (FUTILITY_MARGIN > 0 && depth == 0);
}

bool static_null_cut(const position& node, int depth, int alpha, int beta, int static_score)
{
    return STATIC_NULL_DEPTH > 0 && depth <= STATIC_NULL_DEPTH && beta == alpha + 1 && !node.in_check &&
           !is_mate_score(beta) && static_score - STATIC_NULL_MARGIN * (depth + 1) >= beta;
}

int late_move_reduction(const search_thread& t, int ply, int depth, int searched, move m,
                        const position& node, const position& child)
{
    if (LMR_DEPTH <= 0 || depth < LMR_DEPTH || searched <= LMR_MOVES || node.in_check || child.in_check ||
        !is_quiet(m) || m == t.killers[ply][0] || m == t.killers[ply][1])
        return 0;
    return LMR_REDUCTION < depth - 1 ? LMR_REDUCTION : depth - 1;
}

bool futile_move(int depth, int alpha, int static_score, move m, const position& node, const position& child)
{
    return FUTILITY_MARGIN > 0 && depth == 0 && !node.in_check && !child.in_check && is_quiet(m) &&
           !is_mate_score(alpha) && static_score + FUTILITY_MARGIN <= alpha;
}
