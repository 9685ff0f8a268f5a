// The quiescence search at the leaves of the alpha-beta search, the per-ply
// working arrays of both searches, and the sort that orders their moves.
#include <cassert>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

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

void sort_below(move_entry* first, move_entry* last)
{
    assert(first[-1].score >= first->score);
    for (move_entry* e = first + 1; e <= last; ++e) {
        const move_entry held = *e;
        move_entry* gap = e;
        // The entry before first stops every shift: nothing here outscores it.
        while (gap[-1].score < held.score) {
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

void select_two(move_entry* entries, int count)
{
    if (count < 2)
        return;
    // One pass finds the first of the highest scores and the first of the
    // highest among the rest.
    int first = 0, second = 1;
    if (entries[1].score > entries[0].score) {
        first = 1;
        second = 0;
    }
    int top = entries[first].score, next = entries[second].score;
    for (int j = 2; j < count; ++j) {
        const int s = entries[j].score;
        if (s > top) {
            next = top;
            second = first;
            top = s;
            first = j;
        } else if (s > next) {
            next = s;
            second = j;
        }
    }
    // Both move to the front; the others keep their order, those between
    // the two moving up one place and those before both two places.
    const move_entry a = entries[first], b = entries[second];
    const int low = first < second ? first : second, high = first ^ second ^ low;
    for (int j = high; j > low + 1; --j)
        entries[j] = entries[j - 1];
    for (int j = low + 1; j > 1; --j)
        entries[j] = entries[j - 2];
    entries[0] = a;
    entries[1] = b;
}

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
