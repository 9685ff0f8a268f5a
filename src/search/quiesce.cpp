// SPDX-License-Identifier: GPL-3.0-or-later
// The quiescence search at the leaves of the alpha-beta search.
#include <cassert>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

// Beyond this ply the quiescence search stands pat whatever the position.
constexpr int QUIESCE_MAX_PLY = 43;
static_assert(QUIESCE_MAX_PLY + 1 < SEARCH_PLIES);

int quiesce(int ply, int alpha, int beta)
{
    search_thread& t = *searcher;
    assert(ply >= 0 && ply < SEARCH_PLIES);
    const position& p = t.ply_position[ply];
    const int material = p.material;
    const int margin = lazy_eval_cutoff[stage];

    // A side in check may not stand pat on a real score: it must find an evasion.
    int stand_pat;
    if (p.in_check)
        stand_pat = material - piece_value[KING];
    else if (alpha - margin < material && material < beta + margin)
        stand_pat = evaluate(p);
    else
        stand_pat = material;

    if (ply > QUIESCE_MAX_PLY || stand_pat >= beta)
        return stand_pat;
    if (stand_pat > alpha)
        alpha = stand_pat;
    int best = alpha;
    // Fixed for the node: captures scored below it cannot bring the score
    // to within a pawn of alpha.
    const int delta = alpha - stand_pat - 100;

    // Captures below the delta threshold would never be tried.
    move_list& list = t.ply_moves[ply];
    if (p.in_check)
        gen_moves(p, list, t.order);
    else
        gen_captures(p, list, delta);
    if (list.count > 1)
        sort_moves(list.entries.data(), list.entries.data() + list.count - 1);

    position& next = t.ply_position[ply + 1];
    for (int i = 0; i < list.count; ++i) {
        const move_entry& e = list.entries[i];
        if (!p.in_check && e.score < delta)
            break;
        if (SEE_QUIESCE > 0 && !p.in_check && losing_capture(p, e.move))
            continue;
        ++t.node_count;
        ++t.poll_count;
        next = p;
        if (!make_move(next, e.move))
            continue;
        const int v = -quiesce(ply + 1, -beta, -alpha);
        if (v > alpha) {
            alpha = v;
            best = v;
        }
        if (best >= beta)
            break;
    }
    return best;
}
