// SPDX-License-Identifier: GPL-3.0-or-later
// Search threads: each thread's search record, and the helper threads that
// search a root beside the one that reports.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

search_thread main_search{};
thread_local constinit search_thread* searcher = nullptr;
int search_threads = 1;

namespace {

// What a helper thread keeps from search to search.
struct helper_room {
    std::unique_ptr<search_thread> record;  // its search record
    pawn_rec* pawns = nullptr;              // its pawn table, pawn_entries long
    int pawn_entries = 0;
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

// A helper thread: iterations of its own on root, with a search record of
// its own, until told to stop or past the deepest iteration. What it finds
// reaches the reporting thread through the transposition table alone.
void helper_search(int number, position root)
{
    helper_room& room = helper_rooms[number - 1];
    search_thread& t = *room.record;
    start_search_thread(t, room.pawns, true);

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
    t.reported_nodes.store(t.node_count, std::memory_order_relaxed);
}

}  // namespace

void start_search_thread(search_thread& t, pawn_rec* pawns, bool helper)
{
    searcher = &t;
    if (pawns != nullptr)
        pawn_table = pawns;
    t.node_count = 0;
    t.poll_count = 0;
    t.null_allowed = 1;
    t.null_wait = 0;
    t.line_floor = std::numeric_limits<int>::min();
    t.hash_allows_null = 1;
    t.order.hash_move = NULL_MOVE;
    std::memset(t.order.history, 0, sizeof t.order.history);
    std::memset(t.line_keys, 0, sizeof t.line_keys);
    std::memset(t.killers, 0, sizeof t.killers);
    std::memset(t.counter_moves, 0, sizeof t.counter_moves);
    t.helper = helper;
    t.reported_nodes.store(0, std::memory_order_relaxed);
}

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
    const search_thread& own = *searcher;
    for (int n = 1; n <= wanted; ++n) {
        helper_room& room = helper_rooms[n - 1];
        if (room.pawn_entries != pawn_size) {
            std::free(room.pawns);
            room.pawns = new_pawn_table();
            room.pawn_entries = room.pawns != nullptr ? pawn_size : 0;
        }
        if (!room.record)
            room.record.reset(new (std::nothrow) search_thread{});
        if (room.pawns == nullptr || !room.record)
            break;
        search_thread& t = *room.record;
        std::copy(own.root_excluded, own.root_excluded + own.root_excluded_count, t.root_excluded);
        t.root_excluded_count = own.root_excluded_count;
        t.reported_nodes.store(0, std::memory_order_relaxed);
        try {
            room.thread = std::thread(helper_search, n, root);
        } catch (const std::system_error&) {
            break;
        }
        ++helpers_running;
    }
}

void clear_search_memory()
{
    std::memset(hash_table, 0, sizeof(hash_rec) * static_cast<std::size_t>(hash_size));
    std::memset(pawn_table, 0, sizeof(pawn_rec) * static_cast<std::size_t>(pawn_size));
    for (helper_room& room : helper_rooms)
        if (room.pawns != nullptr)
            std::memset(room.pawns, 0, sizeof(pawn_rec) * static_cast<std::size_t>(room.pawn_entries));
    search_thread& t = *searcher;
    t.order.hash_move = NULL_MOVE;
    std::memset(t.order.history, 0, sizeof t.order.history);
    std::memset(t.killers, 0, sizeof t.killers);
    std::memset(t.counter_moves, 0, sizeof t.counter_moves);
    std::memset(t.pv, 0, sizeof t.pv);
}

void stop_helpers()
{
    helpers_stop.store(true, std::memory_order_relaxed);
    for (int i = 0; i < helpers_running; ++i)
        helper_rooms[i].thread.join();
}

std::uint64_t searched_nodes()
{
    std::uint64_t total = searcher->node_count;
    for (int i = 0; i < helpers_running; ++i)
        total += helper_rooms[i].record->reported_nodes.load(std::memory_order_relaxed);
    return total;
}

bool helper_must_stop()
{
    searcher->reported_nodes.store(searcher->node_count, std::memory_order_relaxed);
    return helpers_stop.load(std::memory_order_relaxed);
}
