// The search driver: pondering, the book, iterative deepening with an
// aspiration window, and the rules that decide when to stop.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "game/game.h"
#include "search/search.h"

std::int64_t time_limit;
std::int64_t search_start;
std::int64_t soft_time_limit = INT64_MAX;
int poll_period = 12500;
int poll_interval = 12500;
move ponder_move;
int depth_limit = MAX_ITERATIONS;
int search_score;
int search_depth;
int multi_pv = 1;
int shown_line = 1;
thread_local constinit move root_excluded[MAX_MOVES];
thread_local constinit int root_excluded_count;
int search_threads = 1;
thread_local constinit bool search_helper = false;

namespace {

constexpr int ASPIRATION = 25;
constexpr int MAX_ROOT_TRIES = 10;
constexpr int UNSTABLE_SWING = 50;

// ---- Helper threads ----

// What a helper thread keeps from search to search, and what it reports.
struct helper_room {
    pawn_rec* pawns = nullptr;  // its pawn table, pawn_entries long
    int pawn_entries = 0;
    std::uint64_t keys[sizeof game.key_history / sizeof game.key_history[0]];  // its copy of the key history
    move excluded[MAX_MOVES];   // the root moves it leaves out
    int excluded_count = 0;
    std::atomic<std::uint64_t> nodes{0};  // its node count as of its last clock check
    std::thread thread;
};

helper_room helper_rooms[MAX_THREADS - 1];
int helpers_running;  // rooms 0..helpers_running-1 belong to the running (or last) search
std::atomic<bool> helpers_stop{false};

// The program may end while a search runs: the window's process when its
// display goes away mid-search, say. Its helpers are stopped and joined
// before helper_rooms goes, since a thread object destroyed while its
// thread runs would abort the program instead of letting it exit.
struct helpers_joined_at_exit {
    ~helpers_joined_at_exit()
    {
        helpers_stop.store(true, std::memory_order_relaxed);
        for (helper_room& room : helper_rooms)
            if (room.thread.joinable())
                room.thread.join();
    }
} const helpers_at_exit;

// The count of the helper thread this is, for helper_must_stop.
thread_local constinit std::atomic<std::uint64_t>* helper_nodes = nullptr;

// Whether helper n (1 up) leaves out iteration d. The helpers take
// different iterations, so that between them they search ahead of the
// reporting thread and their table entries are there when it comes: helpers
// 1 and 2 take every other iteration (1 the odd ones, 2 the even ones),
// 3 and 4 two of every four, 5 and 6 three of every six, 7 and 8 four of
// every eight, and the next ones again as from 1.
bool helper_skips(int n, int d)
{
    const int run = 1 + (n - 1) / 2 % 4;
    return (d + n) / run % 2 != 0;
}

// The first legal move of p in the search's order, or the null move.
move first_legal_move(const position& p)
{
    move_list list;
    gen_moves(p, list);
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
    move first_line[PV_LENGTH];
    std::memcpy(first_line, pv[0], sizeof first_line);
    const int excluded = root_excluded_count;
    const int post = game.post;
    const int alpha = root_alpha, beta = root_beta, fail = root_fail;
    game.post = 0;
    for (int line = 2; line <= multi_pv && root_excluded_count < MAX_MOVES; ++line) {
        root_excluded[root_excluded_count++] = pv[0][0];
        if (!has_allowed_move(root))
            break;
        horizon = iteration;
        ply_position[0] = root;
        root_alpha = -MATE;
        root_beta = MATE;
        root_fail = 0;
        pv[0][0] = NULL_MOVE;
        const int v = alpha_beta(-MATE, MATE, iteration - 1);
        horizon = iteration;
        if (v == -TIME_FLAG || pv[0][0] == NULL_MOVE)
            break;
        shown_line = line;
        if (post)
            show_thinking(v, search_start, node_count, iteration);
    }
    shown_line = 1;
    game.post = post;
    root_alpha = alpha;
    root_beta = beta;
    root_fail = fail;
    root_excluded_count = excluded;
    std::memcpy(pv[0], first_line, sizeof first_line);
}

// Runs the root searches of one iteration: the first with a window of
// ASPIRATION either side of centre, then, as long as they fail, with the
// window opened on the side that failed and after two failures on both.
// Returns the last root search's score; interrupted says that the
// iterations must end: after the first iteration when the clock ran out or
// the poll asks to stop, in a helper whenever it is told to stop.
int search_iteration(const position& root, int iteration, int centre, bool& interrupted)
{
    horizon = iteration;
    ply_position[0] = root;
    ++node_count;
    root_alpha = centre - ASPIRATION;
    root_beta = centre + ASPIRATION;

    int v = 0;
    int tries = 0;
    interrupted = false;
    for (;;) {
        root_fail = 0;
        // A timed-out search leaves horizon where it stood.
        horizon = iteration;
        v = alpha_beta(root_alpha, root_beta, iteration - 1);
        // Only the reporting thread polls; helpers hear through the stop flag.
        const int input = search_helper ? 0 : poll_clock();
        if ((input || v == -TIME_FLAG) && (iteration != 1 || search_helper)) {
            interrupted = true;
            break;
        }
        if (v >= root_beta) {
            root_alpha = root_beta - 1;
            root_beta = MATE;
            if (++tries > 1)
                root_alpha = -MATE;
        } else if (v <= root_alpha) {
            root_beta = root_alpha + 1;
            root_alpha = -MATE;
            if (++tries > 1)
                root_beta = MATE;
        } else {
            break;
        }
        if (tries >= MAX_ROOT_TRIES)
            break;
    }
    horizon = iteration;
    return v;
}

// A helper thread: iterations of its own on root, with working state of its
// own, until told to stop or past the deepest iteration. What it finds
// reaches the reporting thread through the transposition table alone.
void helper_search(int number, position root)
{
    helper_room& room = helper_rooms[number - 1];
    search_helper = true;
    helper_nodes = &room.nodes;
    pawn_table = room.pawns;
    line_keys = room.keys;
    std::copy(room.excluded, room.excluded + room.excluded_count, root_excluded);
    root_excluded_count = room.excluded_count;
    node_count = 0;
    poll_count = 0;
    null_allowed = 1;
    null_wait = 0;
    hash_move = NULL_MOVE;
    std::memset(history, 0, sizeof history);

    int previous = 0;
    bool searched = false;
    for (int iteration = 1; iteration <= MAX_ITERATIONS; ++iteration) {
        if (helper_skips(number, iteration))
            continue;
        bool interrupted = false;
        const int v = search_iteration(root, iteration, searched ? previous : evaluate(root), interrupted);
        // Small iterations may end between clock checks.
        if (interrupted || helpers_stop.load(std::memory_order_relaxed))
            break;
        previous = v;
        searched = true;
    }
    room.nodes.store(node_count, std::memory_order_relaxed);
}

// Starts search_threads - 1 helpers on root (which carries the stage key),
// each with a copy of the key history and of the root moves left out. A
// helper that cannot have its pawn table or its thread is not started.
void start_helpers(const position& root)
{
    helpers_running = 0;
    helpers_stop.store(false, std::memory_order_relaxed);
    const int wanted = std::clamp(search_threads, 1, MAX_THREADS) - 1;
    if (wanted == 0)
        return;
    // The evaluation fills a small table of its own the first time it runs
    // after the weights change: that time comes here, before it is shared.
    evaluate(root);
    for (int n = 1; n <= wanted; ++n) {
        helper_room& room = helper_rooms[n - 1];
        if (room.pawn_entries != pawn_size) {
            std::free(room.pawns);
            room.pawns = static_cast<pawn_rec*>(std::calloc(static_cast<std::size_t>(pawn_size), sizeof(pawn_rec)));
            room.pawn_entries = room.pawns != nullptr ? pawn_size : 0;
        }
        if (room.pawns == nullptr)
            break;
        std::memcpy(room.keys, game.key_history, sizeof room.keys);
        std::copy(root_excluded, root_excluded + root_excluded_count, room.excluded);
        room.excluded_count = root_excluded_count;
        room.nodes.store(0, std::memory_order_relaxed);
        try {
            room.thread = std::thread(helper_search, n, root);
        } catch (const std::system_error&) {
            break;
        }
        ++helpers_running;
    }
}

// Tells the helpers to stop and waits until they have.
void stop_helpers()
{
    helpers_stop.store(true, std::memory_order_relaxed);
    for (int i = 0; i < helpers_running; ++i)
        helper_rooms[i].thread.join();
}

}  // namespace

std::uint64_t searched_nodes()
{
    std::uint64_t total = node_count;
    for (int i = 0; i < helpers_running; ++i)
        total += helper_rooms[i].nodes.load(std::memory_order_relaxed);
    return total;
}

bool helper_must_stop()
{
    helper_nodes->store(node_count, std::memory_order_relaxed);
    return helpers_stop.load(std::memory_order_relaxed);
}

int iteration_stop(int iteration, int score, int previous, std::int64_t elapsed, std::int64_t limit)
{
    if (is_mate_score(score) && iteration > 2)
        return 1;
    if (elapsed >= soft_time_limit)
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

move think(position root, int budget, int game_ply)
{
    return think_ticks(root, static_cast<std::int64_t>(budget) * ticks_per_second, game_ply);
}

move think_ticks(position root, std::int64_t budget, int game_ply)
{
    helpers_running = 0;
    search_game_ply = game_ply;
    node_count = 0;
    poll_count = 0;
    poll_interval = poll_period;
    null_allowed = 1;
    null_wait = 0;
    ++search_id;

    if (game.pondering) {
        // Poll more often, to answer the user quickly.
        poll_interval = poll_period / 5;
        const move predicted = pv[0][1];
        const move expected =
            game.book_on && predicted == NULL_MOVE ? book_move(root) : predicted;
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
            pv[0][0] = m;
            return m;
        }
        if (stage != OPENING)
            game.book_on = 0;
    }

    if (game.pondered && root.last_move == ponder_move) {
        // The opponent played the expected move: the ponder search's result
        // stands when it thought longer than this search may.
        if (static_cast<std::int64_t>(game.ponder_time) * ticks_per_second > budget &&
            is_legal_move(root, pv[0][0]))
            return pv[0][0];
        --search_id;
    }
    game.ponder_time = 0;

    // Entries of searches in other stages then never match.
    root.key = xor_key(root.key, stage_keys[stage]);

    if (!game.pondering)
        std::memset(history, 0, sizeof history);

    time_limit = budget;
    search_start = clock_ticks();
    horizon = 1;
    search_depth = 0;
    search_score = 0;

    // Until a root move raises alpha, the answer is a legal move of this
    // root rather than whatever an earlier search left in pv[0].
    pv[0][0] = first_legal_move(root);
    pv[0][1] = NULL_MOVE;
    move saved_best = NULL_MOVE;
    move saved_reply = NULL_MOVE;

    start_helpers(root);
    int previous = 0;
    for (int iteration = 1;; ++iteration) {
        bool interrupted = false;
        const int v = search_iteration(root, iteration, iteration == 1 ? evaluate(root) : previous, interrupted);

        // A root search that failed low found no move: the last iteration's stands.
        if (root_fail == -1) {
            pv[0][0] = saved_best;
            pv[0][1] = saved_reply;
        }
        saved_best = pv[0][0];
        saved_reply = pv[0][1];

        if (!interrupted && v != -TIME_FLAG) {
            search_score = v;
            search_depth = iteration;
            if (multi_pv > 1)
                search_other_lines(root, iteration);
        }
        if (poll_clock() || v == -TIME_FLAG)
            break;
        if (iteration_stop(iteration, v, previous, clock_ticks() - search_start, time_limit))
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
    return pv[0][0];
}
