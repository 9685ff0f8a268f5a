// SPDX-License-Identifier: GPL-3.0-or-later
// The full-width alpha-beta search: repetitions, clock checks, table cuts,
// the null move, internal iterative deepening, razoring, extensions and the
// principal-variation scheme, with the principal-variation table.
#include <cassert>

#include "board/board.h"
#include "board/history.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"

int search_game_ply = 1;

namespace {

constexpr int KEY_HISTORY_SIZE = static_cast<int>(sizeof game.key_history / sizeof game.key_history[0]);

// Extensions stop at this horizon, so that no line runs past the arrays.
constexpr int EXTENSION_HORIZON = 43;

// A node this deep is never reached with the iteration and extension caps;
// the guard keeps a corrupted depth from running off the arrays.
constexpr int DEEPEST_NODE = SEARCH_PLIES - 2;
static_assert(MAX_ITERATIONS <= DEEPEST_NODE);

// The halves of a key: the upper one locks a table entry, the lower one indexes it.
inline std::uint32_t lock_of(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
inline std::uint32_t index_of(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

// The score limited to the bounds a table probe supplied.
inline int within(int score, int lower, int upper)
{
    if (score < lower)
        return lower;
    if (score > upper)
        return upper;
    return score;
}

// Whether the node at ply p, whose key (carrying the stage component) is
// key and whose fifty-move counter is fifty, repeats an earlier position of
// the search line (the root included) or of the game. One repetition is
// enough: a line that can return to where it was proves nothing the first
// time round, and a mate found by going round it would never come. The
// oldest position that can recur is the one right after the last capture
// or pawn move, fifty half-moves back. The thread's line_keys holds the
// line's node at ply q, the game's key history its position at ply q <= 0
// in entry b - 2 + q (the root's entry, when the game has one, repeats
// line_keys[0]).
bool repeats(const search_thread& t, std::uint64_t key, int p, int fifty)
{
    int oldest = p - fifty;
    if (oldest < t.line_floor)
        oldest = t.line_floor;

    // The line: a node one ply back is never the same position (the side to
    // move differs, or it is the node an internal deepening repeats).
    if (has_key(t.line_keys, oldest > 0 ? oldest : 0, p - 2, key))
        return true;

    // The game's positions carry no stage.
    const int b = search_game_ply;
    int first = b - 2 + oldest;
    if (first < 0)
        first = 0;
    int last = b - 2;
    if (last > KEY_HISTORY_SIZE - 1)
        last = KEY_HISTORY_SIZE - 1;
    return has_key(game.key_history, first, last, key ^ stage_keys[stage]);
}

// Whether the node with this window lies on the principal line of the
// running root search.
inline bool on_principal_line(const search_thread& t, int p, int alpha, int beta)
{
    if (p % 2 == 0)
        return alpha == t.root_alpha && beta == t.root_beta;
    return alpha == -t.root_beta && beta == -t.root_alpha;
}

}  // namespace

void update_pv(move m, int ply)
{
    search_thread& t = *searcher;
    assert(ply >= 0 && ply + 1 < SEARCH_PLIES);
    move* row = t.pv[ply];
    const move* below = t.pv[ply + 1];
    row[0] = m;
    int i = 0;
    while (i + 1 < PV_LENGTH - 1 && below[i] != NULL_MOVE) {
        row[i + 1] = below[i];
        ++i;
    }
    row[i + 1] = NULL_MOVE;
}

int alpha_beta(int alpha, int beta, int depth)
{
    search_thread& t = *searcher;
    const int p = t.horizon - depth - 1;
    assert(p >= 0 && depth >= 0);
    if (p >= DEEPEST_NODE)
        return quiesce(p, alpha, beta);

    const position& node = t.ply_position[p];
    const std::uint64_t key = node.key;
    const int alpha_in = alpha;
    int best = p - MATE;
    int lower = -MATE;
    int upper = MATE;
    move best_move = NULL_MOVE;
    bool first_move = true;
    bool mate_threat = false;

    // Repetitions compare keys that leave out an en passant square no pawn
    // can use; the table keeps the full key.
    const std::uint64_t same_position_key = repetition_key(node);
    if (p > 0 && repeats(t, same_position_key, p, node.fifty_count)) {
        t.pv[p][0] = NULL_MOVE;
        return 0;
    }

    if (p > 0 && t.poll_count > static_cast<std::uint32_t>(poll_interval)) {
        // A helper thread stops when the thread that reports does.
        if (t.helper ? helper_must_stop() : (clock_ticks() - search_start >= time_limit || poll_clock()))
            return -TIME_FLAG;
        t.poll_count = 0;
    }

    t.hash_allows_null = 1;
    const int probed = probe_hash(lock_of(key), index_of(key), alpha, beta, depth, &lower, &upper);
    if (probed != HASH_MISS) {
        // Near the root a table score could hide a move the root must see.
        if (probed != HASH_NO_CUTOFF && (p >= 2 || (p == 1 && probed >= beta))) {
            t.pv[p][0] = NULL_MOVE;
            return probed;
        }
        t.order.hash_move = probed_move(index_of(key));
    }
    // On a miss hash_move is deliberately left as it is: it still holds the
    // move of the last node whose probe hit (or of the last internal
    // deepening), which gen_moves then orders first here if it is a move of
    // this node, and which keeps the internal deepening below from running.
    // Clearing it is not a fix: it changes the search and the bench count.
    // The searches before this node's moves (the null move's) probe nodes
    // of their own: with OWN_HASH_MOVE the node's moves are ordered by the
    // move it had here.
    const move own_hash_move = t.order.hash_move;

    t.line_keys[p] = same_position_key;

    // The selective search's static score, when one of its techniques asks.
    const bool selective = selective_search_on();
    const int static_score =
        selective && !node.in_check && needs_static_score(depth, alpha, beta) ? evaluate(node) : 0;
    if (selective && p > 0 && static_null_cut(node, depth, alpha, beta, static_score)) {
        t.pv[p][0] = NULL_MOVE;
        return beta;
    }

    // The node right after a null move never passes again.
    if (!t.null_allowed && ++t.null_wait > 1)
        t.null_allowed = 1;
    if (t.null_allowed && p > 0 && !node.in_check && t.hash_allows_null == 1 && node.piece_count[BLACK] > 1 &&
        node.piece_count[WHITE] > 1 && (!selective || null_move_worth_trying(static_score, beta))) {
        const int reduction = selective ? null_move_reduction(depth) : NULL_MOVE_REDUCTION;
        ++t.node_count;
        t.null_allowed = 0;
        t.null_wait = 0;
        t.horizon -= reduction;
        const int floor_before = t.line_floor;
        t.line_floor = p + 1;
        position& passed = t.ply_position[p + 1];
        passed = node;
        make_null_move(passed);
        int v;
        if (depth > reduction)
            v = -alpha_beta(-beta, -alpha, depth - reduction - 1);
        else
            v = -quiesce(p + 1, -beta, -alpha);
        t.null_allowed = 1;
        t.horizon += reduction;
        t.line_floor = floor_before;
        if (v == TIME_FLAG)
            return -TIME_FLAG;
        if (v >= beta) {
            t.pv[p][0] = NULL_MOVE;
            store_hash(lock_of(key), index_of(key), v, alpha_in, beta, depth, NULL_MOVE, t.horizon);
            return within(v, lower, upper);
        }
        // Passing lets the opponent mate: every move here deserves a closer look.
        if (v <= -MATE_BOUND)
            mate_threat = true;
    }

    if (selective && OWN_HASH_MOVE > 0)
        t.order.hash_move = own_hash_move;

    // Without a move to try first on the principal line, a shallower search
    // of the same position finds one.
    if (t.order.hash_move == NULL_MOVE && depth > 2 && on_principal_line(t, p, alpha, beta)) {
        --t.horizon;
        t.ply_position[p + 1] = node;
        int v = alpha_beta(alpha, beta, depth - 2);
        if (v != -TIME_FLAG && v <= alpha)
            v = alpha_beta(-MATE, beta, depth - 2);
        ++t.horizon;
        if (v == -TIME_FLAG)
            return -TIME_FLAG;
        t.order.hash_move = t.pv[p + 1][0];
    }

    move_list& list = t.ply_moves[p];
    gen_moves(node, list, t.order);
    // The moves are tried in sorted order. Many nodes are cut off by their
    // first move, so the first two places are settled by selection and the
    // rest of the list is sorted only when the search gets to the second
    // move; the order is the same as sorting the whole list at once.
    move_entry* const entries = list.entries.data();
    if (selective && KILLER_MOVES > 0)
        order_killers(t, p, list);
    if (selective && SEE_ORDER > 0)
        order_losing_captures(node, list, t.order.hash_move);
    if (selective && COUNTER_MOVES > 0)
        order_counter_move(t, node, list);
    select_two(entries, list.count);
    // Every child probes the table first thing: start loading the first
    // move's slots now and each next move's while the one before is searched.
    const std::uint64_t child_base = child_key_base(node);
    if (list.count > 0)
        prefetch_hash(static_cast<std::uint32_t>(key_after(node, child_base, list.entries[0].move)));

    if (p == 0)
        t.extension_credit = INITIAL_EXTENSION;
    const int credit_in = t.extension_credit;

    if (best < alpha)
        best = alpha;
    alpha = best;

    const bool razoring =
        depth <= RAZORING_DEPTH && alpha > node.material + 150 && !node.in_check && t.horizon > 2;

    int searched = 0;  // legal moves tried so far
    // The quiet moves tried that did not cut off, for the selective history.
    move quiets_tried[64];
    int quiets_count = 0;
    bool any_legal = false;
    bool cut_short = false;
    position& child = t.ply_position[p + 1];
    for (int i = 0; i < list.count; ++i) {
        if (best >= beta) {
            cut_short = true;
            break;
        }
        // The next move's slots are prefetched: its place must be settled.
        if (i == 1 && list.count > 2)
            sort_below(entries + 2, entries + list.count - 1);
        const move m = list.entries[i].move;
        if (i + 1 < list.count)
            prefetch_hash(static_cast<std::uint32_t>(key_after(node, child_base, list.entries[i + 1].move)));
        if (p == 0 && t.root_excluded_count > 0 && root_excludes(m))
            continue;
        ++t.node_count;
        ++t.poll_count;
        child = node;
        if (!make_move(child, m))
            continue;
        any_legal = true;
        ++searched;
        if (selective && p > 0 &&
            (futile_move(depth, alpha, static_score, m, node, child) ||
             late_move_pruned(t, p, depth, alpha, beta, searched, m, node, child) ||
             losing_capture_pruned(depth, alpha, beta, m, node, child)))
            continue;

        if (child.in_check)
            t.extension_credit += CHECK_EXTENSION;
        if (move_has(m, PAWN_PUSH) && stage == ENDGAME)
            t.extension_credit += PAWN_PUSH_EXTENSION;
        if (move_has(m, CAPTURE)) {
            t.extension_credit += CAPTURE_EXTENSION;
            // A recapture restoring the material of two plies before.
            if (p > 0 && move_has(node.last_move, CAPTURE) &&
                child.material == t.ply_position[p - 1].material &&
                piece_value[node.board[move_to(m)].type] > 100)
                t.extension_credit += RECAPTURE_EXTENSION;
        }
        if (mate_threat)
            t.extension_credit += MATE_EXTENSION;

        // One ply at most, however many thresholds the move collected.
        bool extended = false;
        if (t.horizon <= EXTENSION_HORIZON && t.extension_credit >= EXTENSION_THRESHOLD &&
            (p > 0 || t.horizon <= 4)) {
            ++t.horizon;
            ++depth;
            extended = true;
            if (EXTENSION_THRESHOLD > 0)
                t.extension_credit %= EXTENSION_THRESHOLD;
        }

        int v = 0;
        if (depth == 0 || (razoring && !extended && !move_has(m, CAPTURE))) {
            // The quiescence search leaves no line: an older one in the next
            // row must not pass for this move's continuation.
            t.pv[p + 1][0] = NULL_MOVE;
            // The child stands at ply p + 1 whatever depth the razoring left.
            const int r =
                probe_hash(lock_of(child.key), index_of(child.key), -beta, -alpha, -1, &lower, &upper, p + 1);
            if (p > 0 && r > HASH_MISS) {
                v = -r;
            } else {
                const int s = quiesce(p + 1, -beta, -alpha);
                v = -s;
                store_hash(lock_of(child.key), index_of(child.key), s, -beta, -alpha, -1, NULL_MOVE,
                           t.horizon, p + 1);
            }
        } else {
            if (first_move) {
                v = -alpha_beta(-beta, -alpha, depth - 1);
                first_move = false;
            } else {
                // A late quiet move is first searched less deeply; only one
                // that then rises above alpha gets the full depth.
                const int r =
                    selective && p > 0 && !extended
                        ? late_move_reduction(t, p, depth, searched, m, node, child, beta > alpha + 1)
                        : 0;
                if (r > 0) {
                    t.horizon -= r;
                    v = -alpha_beta(-alpha - 1, -alpha, depth - 1 - r);
                    t.horizon += r;
                }
                if (r == 0 || (v != TIME_FLAG && v > alpha))
                    v = -alpha_beta(-alpha - 1, -alpha, depth - 1);
                if (v != TIME_FLAG && alpha < v && v < beta)
                    v = -alpha_beta(-beta, -alpha, depth - 1);
            }
            if (v == TIME_FLAG)
                return -TIME_FLAG;
        }

        if (v > alpha) {
            alpha = best = v;
            update_pv(m, p);
            best_move = m;
            if (!selective || HISTORY_GRAVITY == 0)
                t.order.history[move_from(m)][move_to(m)] += depth;
            if (selective && best >= beta) {
                record_killer(t, p, m);
                if (is_quiet(m))
                    learn_from_cutoff(t, depth, m, quiets_tried, quiets_count, node.last_move);
            }
            if (p == 0) {
                if (best >= beta)
                    t.root_fail = 1;
                if (!t.helper && game.post)
                    show_thinking(best, search_start, searched_nodes(), extended ? t.horizon - 1 : t.horizon);
            }
        }

        if (selective && best < beta && quiets_count < 64 && is_quiet(m))
            quiets_tried[quiets_count++] = m;

        if (extended) {
            --t.horizon;
            --depth;
        }
        t.extension_credit = credit_in;
    }

    // Stalemate; a side in check with no move keeps the mated score.
    if (!any_legal && !cut_short && p > 0 && !node.in_check)
        best = 0;

    if (node.fifty_count > 99) {
        if (best_move == NULL_MOVE)
            t.pv[p][0] = NULL_MOVE;
        return 0;
    }

    if (p == 0 && best <= alpha_in) {
        t.root_fail = -1;
        if (!t.helper && game.post)
            show_thinking(best, search_start, searched_nodes(), t.horizon);
    }

    if (best_move != NULL_MOVE) {
        store_hash(lock_of(key), index_of(key), best, alpha_in, beta, depth, best_move, t.horizon);
    } else if (p > 0) {
        store_hash(lock_of(key), index_of(key), best, alpha_in, beta, depth, NULL_MOVE, t.horizon);
        update_pv(NULL_MOVE, p);
    }

    if (p > 0)
        return within(best, lower, upper);
    return best;
}
