// Search: the transposition and pawn tables, the quiescence and alpha-beta
// searches with their per-ply arrays, the clock seam and the search driver.
#pragma once

#include <cstdint>

#include "const.h"

// ---- Transposition and pawn tables ----------------------------------------

enum bound_kind : std::int8_t {
    NO_BOUND = -1,
    UPPER_BOUND = 1,
    LOWER_BOUND = 2,
    EXACT_SCORE = 3,
};

// One transposition-table entry.
struct hash_rec {
    std::uint32_t lock;       // upper half of the search key
    std::int32_t score;       // mate scores relative to the storing node
    std::int8_t bound;
    std::int8_t depth;        // -1 for a quiescence result
    ::move move;
    std::uint16_t search_id;
};

// One pawn-table entry.
struct pawn_rec {
    std::uint32_t lock;
    std::int16_t score;
};

constexpr int HASH_MISS = -21000;
constexpr int HASH_NO_CUTOFF = -21001;

extern int hash_size;
extern int pawn_size;
extern hash_rec* hash_table;
extern pawn_rec* pawn_table;
extern std::uint16_t search_id;
extern std::int16_t probe_slot;
extern int hash_allows_null;
extern int horizon;

// Sets the table sizes from a megabyte figure and reallocates both tables.
void size_tables(int megabytes);
// Builds the key tables, then allocates both tables at their current sizes.
void alloc_tables();
// Releases both tables.
void free_tables();

void store_hash(std::uint32_t lock, std::uint32_t index, int score, int alpha, int beta,
                int depth, move best, int horizon_now);
int probe_hash(std::uint32_t lock, std::uint32_t index, int alpha, int beta, int depth,
               int* lower, int* upper);
move probed_move(std::uint32_t index);
void store_pawn(std::uint32_t lock, std::uint32_t index, int score);
int probe_pawn(std::uint32_t lock, std::uint32_t index);
