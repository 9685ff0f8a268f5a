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

// ---- Search driver and its seam (stand-in until the search lands) ----------

constexpr int SEARCH_PLIES = 48;
constexpr int PV_LENGTH = SEARCH_PLIES + 1;

// pv[p] is the line found at ply p, ended by the null move; pv[0][0] is the
// move the search chooses and pv[0][1] the reply it expects.
extern move pv[SEARCH_PLIES][PV_LENGTH];
extern std::uint32_t node_count;
extern int root_fail;
extern move ponder_move;

// The clock the search reads, in ticks; the game runs it in whole seconds.
extern std::int64_t (*clock_ticks)();
extern std::int64_t ticks_per_second;
std::int64_t system_seconds();

// How the search talks to whoever runs it.
struct search_hooks {
    int (*poll_clock)();
    void (*show_thinking)(int score, std::int64_t start, std::uint32_t nodes, int depth);
};
extern search_hooks hooks;
extern const search_hooks quiet_hooks;
int poll_clock();
void show_thinking(int score, std::int64_t start, std::uint32_t nodes, int depth);

// The thinking line and the clock lines as text.
int format_thinking(char* buf, int size, int score, int seconds, std::uint32_t nodes, int depth);
int format_clocks(char* white_line, char* black_line, int size, int elapsed);
int ponder_interrupted(int key_waiting, int mouse_x, int mouse_y);

// Chooses a move for root, given budget seconds.
move think(position root, int budget, int game_ply);
