// The quiescence search at the leaves of the alpha-beta search, the per-ply
// working arrays of both searches, and the sort that orders their moves.
#include <cassert>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

position ply_position[SEARCH_PLIES];
move_list ply_moves[SEARCH_PLIES];
std::uint32_t node_count;
std::uint32_t poll_count;

// Beyond this ply the quiescence search stands pat whatever the position.
constexpr int QUIESCE_MAX_PLY = 43;
static_assert(QUIESCE_MAX_PLY + 1 < SEARCH_PLIES);

void sort_moves(move_entry* first, move_entry* last)
{
    if (last <= first)
        return;
    for (move_entry* e = first + 1; e <= last; ++e) {
        const move_entry held = *e;
        move_entry* gap = e;
        // Strictly lower only, so that equal scores keep their generation order.
        while (gap > first && gap[-1].score < held.score) {
            *gap = gap[-1];
            --gap;
        }
        *gap = held;
    }
}

void select_move(move_entry* entries, int i, int count)
{
    int best = i;
    // Strictly higher only, so that of equal scores the earliest is taken.
    for (int j = i + 1; j < count; ++j)
        if (entries[j].score > entries[best].score)
            best = j;
    const move_entry held = entries[best];
    for (int j = best; j > i; --j)
        entries[j] = entries[j - 1];
    entries[i] = held;
}

int quiesce(int ply, int alpha, int beta)
{
    assert(ply >= 0 && ply < SEARCH_PLIES);
    const position& p = ply_position[ply];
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
    move_list& list = ply_moves[ply];
    if (p.in_check)
        gen_moves(p, list);
    else
        gen_captures(p, list, delta);
    if (list.count > 1)
        sort_moves(list.entries.data(), list.entries.data() + list.count - 1);

    position& next = ply_position[ply + 1];
    for (int i = 0; i < list.count; ++i) {
        const move_entry& e = list.entries[i];
        if (!p.in_check && e.score < delta)
            break;
        ++node_count;
        ++poll_count;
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
