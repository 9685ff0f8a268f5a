// SPDX-License-Identifier: GPL-3.0-or-later
// The search driver: pondering, the book, iterative deepening with an
// aspiration window, and the rules that decide when to stop.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"

std::int64_t time_limit;
std::int64_t search_start;
std::int64_t soft_time_limit = INT64_MAX;
std::int64_t clock_began = 0;
int poll_period = 12500;
int poll_interval = 12500;
move ponder_move;
int depth_limit = MAX_ITERATIONS;
int search_score;
int search_depth;
int multi_pv = 1;
int shown_line = 1;

namespace {

constexpr int ASPIRATION = 25;
constexpr int MAX_ROOT_TRIES = 10;
constexpr int UNSTABLE_SWING = 50;

// The first legal move of p in the search's order, or the null move.
move first_legal_move(const position& p)
{
    move_list list;
    gen_moves(p, list, searcher->order);
    if (list.count > 1)
        sort_moves(list.entries.data(), list.entries.data() + list.count - 1);
    return first_legal_move(p, list);
}

// Whether the root has a legal move the search does not leave out.
bool has_allowed_move(const position& root)
{
    for (const move m : legal_moves(root))
        if (!root_excludes(m))
            return true;
    return false;
}

// Finds and shows lines 2..multi_pv of an iteration that ran to its end:
// each a full-window search of the root at the same depth, leaving out the
// moves of the lines before it. The first line, the window and the
// exclusions are as they were afterwards.
void search_other_lines(const position& root, int iteration)
{
    search_thread& t = *searcher;
    move first_line[PV_LENGTH];
    std::memcpy(first_line, t.pv[0], sizeof first_line);
    const int excluded = t.root_excluded_count;
    const int post = game.post;
    const int alpha = t.root_alpha, beta = t.root_beta, fail = t.root_fail;
    game.post = 0;
    for (int line = 2; line <= multi_pv && t.root_excluded_count < MAX_MOVES; ++line) {
        t.root_excluded[t.root_excluded_count++] = t.pv[0][0];
        if (!has_allowed_move(root))
            break;
        t.horizon = iteration;
        t.ply_position[0] = root;
        t.root_alpha = -MATE;
        t.root_beta = MATE;
        t.root_fail = 0;
        t.pv[0][0] = NULL_MOVE;
        const int v = alpha_beta(-MATE, MATE, iteration - 1);
        t.horizon = iteration;
        if (v == -TIME_FLAG || t.pv[0][0] == NULL_MOVE)
            break;
        shown_line = line;
        if (post)
            show_thinking(v, search_start, t.node_count, iteration);
    }
    shown_line = 1;
    game.post = post;
    t.root_alpha = alpha;
    t.root_beta = beta;
    t.root_fail = fail;
    t.root_excluded_count = excluded;
    std::memcpy(t.pv[0], first_line, sizeof first_line);
}

}  // namespace

// The first root search has a window of ASPIRATION either side of centre,
// or the full window when centre is a mate score (a bound near a mate
// score would pass, stored and read back, for a mate at another distance);
// as long as they fail, the next opens the window on the side that failed,
// and after two failures on both.
int search_iteration(const position& root, int iteration, int centre, bool& interrupted)
{
    search_thread& t = *searcher;
    t.horizon = iteration;
    t.ply_position[0] = root;
    ++t.node_count;
    t.root_alpha = is_mate_score(centre) ? -MATE : centre - ASPIRATION;
    t.root_beta = is_mate_score(centre) ? MATE : centre + ASPIRATION;

    int v = 0;
    int tries = 0;
    interrupted = false;
    for (;;) {
        t.root_fail = 0;
        // A timed-out search leaves horizon where it stood.
        t.horizon = iteration;
        v = alpha_beta(t.root_alpha, t.root_beta, iteration - 1);
        // Only the reporting thread polls; helpers hear through the stop flag.
        const int input = t.helper ? 0 : poll_clock();
        if ((input || v == -TIME_FLAG) && (iteration != 1 || t.helper)) {
            interrupted = true;
            break;
        }
        if (v >= t.root_beta) {
            t.root_alpha = t.root_beta - 1;
            t.root_beta = MATE;
            if (++tries > 1)
                t.root_alpha = -MATE;
        } else if (v <= t.root_alpha) {
            t.root_beta = t.root_alpha + 1;
            t.root_alpha = -MATE;
            if (++tries > 1)
                t.root_beta = MATE;
        } else {
            break;
        }
        if (tries >= MAX_ROOT_TRIES)
            break;
    }
    t.horizon = iteration;
    return v;
}

int iteration_stop(int iteration, int score, int previous, std::int64_t elapsed, std::int64_t limit,
                   std::int64_t soft)
{
    if (is_mate_score(score) && iteration > 2)
        return 1;
    if (elapsed >= soft)
        return 1;
    // Past half the budget another iteration would rarely finish: start it
    // only while the score is steady, and leave the budget itself to end it.
    if (iteration > 1 && 2 * elapsed >= limit) {
        const int swing = score - previous;
        if (swing > UNSTABLE_SWING || swing < -UNSTABLE_SWING || limit <= 0)
            return 1;
    }
    return 0;
}

std::int64_t scaled_soft_limit(std::int64_t soft, std::int64_t hard, int stable, int drop)
{
    int percent = 100;
    if ((stable == 0 || drop >= SCORE_DROP) && TIME_CHANGED > 0)
        percent = TIME_CHANGED;
    else if (stable >= STABLE_ITERATIONS && drop < SCORE_DROP && TIME_STABLE > 0)
        percent = TIME_STABLE;
    // A soft limit at or past the hard one, no limit among them, stays.
    if (percent == 100 || soft >= hard || soft <= 0)
        return soft;
    const std::int64_t scaled = soft / 100 * percent + soft % 100 * percent / 100;
    return std::min(scaled, hard);
}

move think(position root, int budget, int game_ply)
{
    return think_ticks(root, static_cast<std::int64_t>(budget) * ticks_per_second, game_ply);
}

move think_ticks(position root, std::int64_t budget, int game_ply)
{
    search_thread& t = *searcher;
    search_game_ply = game_ply;
    t.node_count = 0;
    t.poll_count = 0;
    poll_interval = poll_period;
    t.null_allowed = 1;
    t.null_wait = 0;
    ++search_id;

    if (game.pondering) {
        // Poll more often, to answer the user quickly.
        poll_interval = poll_period / 5;
        const move predicted = t.pv[0][1];
        const move expected = game.book_on && predicted == NULL_MOVE ? book_move(root) : predicted;
        ponder_move = expected;
        // The expected reply may be left over from a line that no longer
        // belongs to this position: only a generated move is played.
        if (!is_legal_move(root, expected)) {
            game.ponder_time = 0;
            return NULL_MOVE;
        }
        make_move(root, expected);
    }

    prepare_evaluation(root);

    if (!game.pondering && game.book_on) {
        const move m = book_move(root);
        if (m != NULL_MOVE) {
            t.pv[0][0] = m;
            return m;
        }
        if (stage != OPENING)
            game.book_on = 0;
    }

    if (game.pondered && root.last_move == ponder_move) {
        // The opponent played the expected move: the ponder search's result
        // stands when it thought longer than this search may.
        if (static_cast<std::int64_t>(game.ponder_time) * ticks_per_second > budget &&
            is_legal_move(root, t.pv[0][0]))
            return t.pv[0][0];
        --search_id;
    }
    game.ponder_time = 0;

    // Entries of searches in other stages then never match.
    root.key = xor_key(root.key, stage_keys[stage]);

    if (!game.pondering) {
        std::memset(t.order.history, 0, sizeof t.order.history);
        std::memset(t.killers, 0, sizeof t.killers);
        std::memset(t.counter_moves, 0, sizeof t.counter_moves);
    }

    time_limit = budget;
    search_start = clock_ticks();
    clock_began = 0;
    t.horizon = 1;
    search_depth = 0;
    search_score = 0;

    // Until a root move raises alpha, the answer is a legal move of this
    // root rather than whatever an earlier search left in pv[0].
    t.pv[0][0] = first_legal_move(root);
    t.pv[0][1] = NULL_MOVE;
    move saved_best = NULL_MOVE;
    move saved_reply = NULL_MOVE;

    start_helpers(root);
    int previous = 0;
    // Iterations in a row the best move has stood, 0 when the last changed it.
    int stable = 1;
    move last_best = NULL_MOVE;
    for (int iteration = 1;; ++iteration) {
        bool interrupted = false;
        const int v =
            search_iteration(root, iteration, iteration == 1 ? evaluate(root) : previous, interrupted);

        // A root search that failed low found no move: the last iteration's stands.
        if (t.root_fail == -1) {
            t.pv[0][0] = saved_best;
            t.pv[0][1] = saved_reply;
        }
        saved_best = t.pv[0][0];
        saved_reply = t.pv[0][1];

        if (!interrupted && v != -TIME_FLAG) {
            search_score = v;
            search_depth = iteration;
            if (multi_pv > 1)
                search_other_lines(root, iteration);
            if (iteration > 1)
                stable = t.pv[0][0] == last_best ? stable + 1 : 0;
            last_best = t.pv[0][0];
        }
        if (poll_clock() || v == -TIME_FLAG)
            break;
        // Sized from the moment the clock began, which a ponder search's
        // expected move sets; with the time keys at 0 it stays as it is.
        const std::int64_t soft =
            clock_began + scaled_soft_limit(soft_time_limit - clock_began, time_limit - clock_began, stable,
                                            iteration > 1 ? previous - v : 0);
        if (iteration_stop(iteration, v, previous, clock_ticks() - search_start, time_limit, soft))
            break;
        previous = v;
        if (iteration >= depth_limit || iteration >= MAX_ITERATIONS)
            break;
    }
    stop_helpers();

    std::int64_t elapsed = (clock_ticks() - search_start) / ticks_per_second;
    if (elapsed < 1)
        elapsed = 1;
    if (game.pondering) {
        game.pondered = 1;
        game.ponder_time = static_cast<int>(elapsed);
    }
    return t.pv[0][0];
}
