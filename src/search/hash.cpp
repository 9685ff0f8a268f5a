// SPDX-License-Identifier: GPL-3.0-or-later
// The transposition table (two slots per position: depth-preferred and
// always-replace) and the pawn-structure table. Both are sized once, live
// for the whole run and are never cleared; entries of earlier searches are
// aged by search_id.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "search/search.h"

// The table entry is a memory budget (entries x 20 bytes on the start-up
// screen), so its natural layout must stay at 20 and 8 bytes.
static_assert(sizeof(hash_rec) == 20, "hash_rec must stay 20 bytes");

int hash_size = 262144;          // entries, a power of two, at least 2
hash_rec* hash_table = nullptr;  // lower half depth-preferred, upper half always-replace
std::uint16_t search_id = 1;     // number of the running search

namespace {

// The largest power of two an int holds; keeps sizes and masks in range
// whatever megabyte figure is given.
constexpr int MAX_TABLE_ENTRIES = 1 << 30;

// Used only when even a two-entry table cannot be allocated, so that the
// tables always exist once alloc_tables has run.
hash_rec spare_hash_table[2];
pawn_rec spare_pawn_table[2];

// Smallest power of two, 4 or more, that is at least half the target (2
// when the target is 4 or less), capped at MAX_TABLE_ENTRIES.
int table_entries_for(double target)
{
    int size = 2;
    if (target > 4) {
        do
            size *= 2;
        while (2.0 * size < target && size < MAX_TABLE_ENTRIES);
    }
    return size;
}

// Largest power of two not above n (at least 2), for sizes set by hand.
int power_of_two_at_most(int n)
{
    int size = 2;
    while (size <= n / 2 && size < MAX_TABLE_ENTRIES)
        size *= 2;
    return size;
}

// Allocates count zeroed records, halving count until the allocation
// succeeds; returns nullptr only when not even two records can be had.
void* alloc_zeroed(int& count, std::size_t record_size, const char* what)
{
    while (true) {
        void* table = std::calloc(static_cast<std::size_t>(count), record_size);
        if (table != nullptr || count <= 2)
            return table;
        char text[160];
        std::snprintf(text, sizeof text,
                      "Not enough memory for a %s of %d entries (%zu bytes); trying %d entries", what, count,
                      static_cast<std::size_t>(count) * record_size, count / 2);
        table_warning(text);
        count /= 2;
    }
}

// Mate scores are held in the table relative to the node that stores them.
// Adds the node's ply to a mate score, making it relative to the node.
int score_to_table(int score, int ply)
{
    if (score >= MATE_BOUND)
        return score + ply;
    if (score <= -MATE_BOUND)
        return score - ply;
    return score;
}

// Turns a stored mate score back into one relative to the root.
int score_from_table(int score, int ply)
{
    if (score >= MATE_BOUND)
        return score - ply;
    if (score <= -MATE_BOUND)
        return score + ply;
    return score;
}

// The transposition table is shared by the search threads, which read and
// write its entries while others do the same. Each field is read and
// written whole, as a relaxed atomic (a plain load or store on common
// machines), so no field is ever seen half written. A slot that two
// threads store at the same moment may still mix their fields, and a probe
// may then read a score stored for another position (rare, and a matter of
// search accuracy only); a move read from the table is only ever tried when
// the node generates it.
template <typename T>
inline T peek(const T& field)
{
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template <typename T>
inline void poke(T& field, T value)
{
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

// The depth as the entry's byte holds it; deeper searches than a byte
// holds count as the deepest rather than wrapping to a shallow one.
int depth_byte(int depth) { return depth > 127 ? 127 : depth < -128 ? -128 : depth; }

void warn_on_stderr(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

void (*table_warning)(const char* text) = warn_on_stderr;

void size_tables(int megabytes)
{
    const double bytes = megabytes * 1000000.0;
    pawn_size = table_entries_for(megabytes <= 7 ? bytes / 32 : 250000.0);
    hash_size = table_entries_for((bytes - pawn_size * 8.0) / 20);
    free_tables();
    alloc_tables();
}

void alloc_tables()
{
    init_keys();
    free_tables();  // a second allocation must not leak the first
    hash_size = power_of_two_at_most(hash_size);
    pawn_size = power_of_two_at_most(pawn_size);

    // Zeroed entries are harmless: a zero lock can match a key whose upper
    // half is 0, but such an entry has no bound (never a cutoff) and the null
    // move, and a pawn entry gives a score of 0.
    hash_table = static_cast<hash_rec*>(alloc_zeroed(hash_size, sizeof(hash_rec), "transposition table"));
    if (hash_table == nullptr) {
        hash_size = 2;
        hash_table = spare_hash_table;
    }
    pawn_table = static_cast<pawn_rec*>(alloc_zeroed(pawn_size, sizeof(pawn_rec), "pawn table"));
    if (pawn_table == nullptr) {
        pawn_size = 2;
        pawn_table = spare_pawn_table;
    }
    if (searcher == nullptr)
        start_search_thread(main_search, pawn_table);
}

void free_tables()
{
    if (hash_table != nullptr && hash_table != spare_hash_table)
        std::free(hash_table);
    if (pawn_table != nullptr && pawn_table != spare_pawn_table)
        std::free(pawn_table);
    hash_table = nullptr;
    pawn_table = nullptr;
}

void store_hash(std::uint32_t lock, std::uint32_t index, int score, int alpha, int beta, int depth, move best,
                int horizon_now, int ply)
{
    int bound;
    if (score >= beta) {
        bound = LOWER_BOUND;
        score = beta;
    } else if (score <= alpha) {
        bound = UPPER_BOUND;
        score = alpha;
        best = NULL_MOVE;  // no move proved best below alpha
    } else {
        bound = EXACT_SCORE;
    }
    score = score_to_table(score, ply != PLY_OF_DEPTH ? ply : searcher->horizon - depth - 1);
    const int d = depth_byte(depth);

    const std::uint32_t half = static_cast<std::uint32_t>(hash_size) / 2;
    hash_rec& a = hash_table[index & (half - 1)];
    hash_rec& b = hash_table[half + (index & (half - 1))];

    // The depth-preferred slot keeps the more valuable entry: the current
    // search's, then the deeper, then the tighter bound, then the better score.
    bool into_a;
    if (peek(a.search_id) != search_id) {
        into_a = true;
    } else if (const int a_depth = peek(a.depth); d != a_depth) {
        into_a = d > a_depth;
    } else if (const int a_bound = peek(a.bound); bound != a_bound) {
        into_a = bound > a_bound;
    } else {
        const int a_score = peek(a.score);
        into_a = (bound == LOWER_BOUND && score > a_score) || (bound == UPPER_BOUND && score < a_score) ||
                 bound == EXACT_SCORE;
    }

    // The first iterations are too shallow to trust their scores: their
    // entries offer only a move.
    hash_rec& slot = into_a ? a : b;
    poke(slot.lock, lock);
    poke(slot.score, static_cast<std::int32_t>(score));
    poke(slot.depth, static_cast<std::int8_t>(d));
    poke(slot.move, best);
    poke(slot.search_id, search_id);
    poke(slot.bound, static_cast<std::int8_t>(horizon_now > (into_a ? 2 : 1) ? bound : NO_BOUND));
}

int probe_hash(std::uint32_t lock, std::uint32_t index, int alpha, int beta, int depth, int* lower,
               int* upper, int ply)
{
    const std::uint32_t half = static_cast<std::uint32_t>(hash_size) / 2;
    const hash_rec* entry = &hash_table[index & (half - 1)];
    search_thread& t = *searcher;
    if (peek(entry->lock) == lock) {
        t.probe_slot = 0;
    } else {
        t.probe_slot = 1;
        entry = &hash_table[half + (index & (half - 1))];
        if (peek(entry->lock) != lock)
            return HASH_MISS;
    }
    const int entry_depth = peek(entry->depth);
    const int entry_bound = peek(entry->bound);
    const int entry_score = peek(entry->score);

    // A deep enough entry that already failed low says a null move would
    // fail low too.
    if (entry_depth >= depth - 2 && (entry_bound == UPPER_BOUND || entry_bound == EXACT_SCORE) &&
        entry_score < beta)
        t.hash_allows_null = 0;

    const int score = score_from_table(entry_score, ply != PLY_OF_DEPTH ? ply : t.horizon - depth - 1);
    if (entry_depth < depth)
        return HASH_NO_CUTOFF;
    switch (entry_bound) {
    case UPPER_BOUND:
        if (alpha >= score)
            return score;
        if (depth >= 0)
            *upper = score;
        return HASH_NO_CUTOFF;
    case LOWER_BOUND:
        if (score >= beta)
            return score;
        if (depth >= 0)
            *lower = score;
        return HASH_NO_CUTOFF;
    case EXACT_SCORE: return score;
    default:  // NO_BOUND, or a zeroed entry
        return HASH_NO_CUTOFF;
    }
}

void prefetch_hash(std::uint32_t index)
{
    const std::uint32_t half = static_cast<std::uint32_t>(hash_size) / 2;
    __builtin_prefetch(&hash_table[index & (half - 1)]);
    __builtin_prefetch(&hash_table[half + (index & (half - 1))]);
}

move probed_move(std::uint32_t index)
{
    const std::uint32_t half = static_cast<std::uint32_t>(hash_size) / 2;
    return peek(hash_table[(searcher->probe_slot != 0 ? half : 0) + (index & (half - 1))].move);
}

move table_move(std::uint64_t key)
{
    const std::uint32_t lock = static_cast<std::uint32_t>(key >> 32);
    const std::uint32_t half = static_cast<std::uint32_t>(hash_size) / 2;
    const std::uint32_t at = static_cast<std::uint32_t>(key) & (half - 1);
    if (peek(hash_table[at].lock) == lock)
        return peek(hash_table[at].move);
    if (peek(hash_table[half + at].lock) == lock)
        return peek(hash_table[half + at].move);
    return NULL_MOVE;
}
