// Search: the transposition and pawn tables, the quiescence and alpha-beta
// searches with their per-ply arrays, the clock seam and the search driver.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "const.h"

// ---- Start-up ----------------------------------------------------------------

// Readies the engine core, in this order: builds the key tables and
// allocates the transposition and pawn tables at their current sizes, checks
// the line tables, and puts every parameter at its default. Every program
// calls it once before anything else of the core; it may be called again,
// which empties the tables. Reading "search.par" and sizing the tables from
// an argument or option come after it.
void engine_startup();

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
extern std::uint16_t search_id;

// The rest is each search thread's own: every thread has its pawn table
// (the thread that calls alloc_tables the one it makes, a helper one of its
// own; any other new thread has none, and must be given one before it
// evaluates), its probe state and its horizon.
extern thread_local constinit pawn_rec* pawn_table;
extern thread_local constinit std::int16_t probe_slot;
extern thread_local constinit int hash_allows_null;
extern thread_local constinit int horizon;

// Sets the table sizes from a megabyte figure and reallocates both tables.
void size_tables(int megabytes);
// Builds the key tables, then allocates both tables at their current sizes.
void alloc_tables();
// Releases both tables.
void free_tables();

// The tables are addressed by the two halves of a key: lock is the upper
// half, kept in the entry to tell positions apart, and index the lower half,
// whose low bits choose the slot. Scores are for the side to move.

// Stores the result of searching a node at depth (-1 for a quiescence
// result) with the window (alpha, beta). A score at or above beta is stored
// as beta with a lower bound, at or below alpha as alpha with an upper bound
// and no move (best is dropped), otherwise exactly. Mate scores are made
// relative to the node (its ply is taken from the global horizon). The
// depth-preferred slot takes the entry when it holds an older search's
// entry or a less valuable one (shallower, looser bound, worse score);
// otherwise the always-replace slot does. While horizon_now, the running
// iteration, is still shallow (2 or less for the first slot, 1 for the
// second) the entry keeps only its move: its bound is NO_BOUND.
void store_hash(std::uint32_t lock, std::uint32_t index, int score, int alpha, int beta,
                int depth, move best, int horizon_now);

// Looks a node up at depth with the window (alpha, beta). Returns
//   HASH_MISS       when neither slot holds the lock;
//   a score         when the entry is deep enough and settles the node (an
//                   exact score, an upper bound at or below alpha, a lower
//                   bound at or above beta), relative to the root again;
//   HASH_NO_CUTOFF  otherwise: too shallow, no bound, or a bound that only
//                   narrows the window. In that last case, when depth >= 0,
//                   the bound goes to *upper or *lower (which are left alone
//                   otherwise).
// Side effects: probe_slot becomes the slot that matched (0 depth-preferred,
// 1 always-replace; also 1 after a miss), for probed_move; and
// hash_allows_null becomes 0 when the entry, at least depth - 2 deep, holds
// an upper or exact score below beta (a null move would fail low). The
// caller sets hash_allows_null to 1 before probing; a miss leaves it alone.
int probe_hash(std::uint32_t lock, std::uint32_t index, int alpha, int beta, int depth,
               int* lower, int* upper);

// The move of the entry the last probe_hash matched (the slot probe_slot
// names) for the same index; only meaningful right after a probe that did
// not return HASH_MISS. May be the null move.
move probed_move(std::uint32_t index);

// Starts loading both slots of an index word into the cache, so that a
// probe soon after does not wait for memory.
void prefetch_hash(std::uint32_t index);

// Stores a pawn-structure score in the one slot of index, replacing what was
// there. The entry holds 16 bits: a score outside them wraps.
void store_pawn(std::uint32_t lock, std::uint32_t index, int score);

// The pawn-structure score stored for lock at index, or HASH_MISS when the
// slot holds another lock. A zeroed slot matches lock 0 with a score of 0.
int probe_pawn(std::uint32_t lock, std::uint32_t index);

// The move the transposition table holds for the key, or the null move;
// reads the table only, for displays that extend a line beyond the search.
move table_move(std::uint64_t key);

// Where the tables say that memory ran short and they were made smaller;
// standard error by default.
extern void (*table_warning)(const char* text);

// ---- Quiescence search and move ordering ----------------------------------

// Plies the per-ply arrays hold. The deepest iteration searches nodes down
// to ply 45, which plays its moves into entry 46 and reads pv row 46; the
// extra rows are room to spare.
constexpr int SEARCH_PLIES = 48;

// The position and the generated moves of the node at each ply; a node
// plays each of its moves on a copy in the next ply's entry. Like all the
// search's working state below, each search thread has its own.
extern thread_local constinit position ply_position[SEARCH_PLIES];
extern thread_local constinit move_list ply_moves[SEARCH_PLIES];

// Moves tried in the whole search (plus null moves and one per iteration),
// and moves tried since the last clock poll, by this thread.
extern thread_local constinit std::uint64_t node_count;
extern thread_local constinit std::uint32_t poll_count;

// Searches ply_position[ply] with captures only (every move when in check)
// and returns its score for the side to move; never times out.
int quiesce(int ply, int alpha, int beta);

// Sorts the entries first..last (inclusive) by score, highest first,
// keeping entries of equal score in their order.
void sort_moves(move_entry* first, move_entry* last);

// sort_moves for entries that follow one scored at least as high as any
// of them, such as the places settled by selection.
void sort_below(move_entry* first, move_entry* last);

// Puts into entries[i] the entry sort_moves would put there, given that
// entries[0..i-1] already hold what it puts there: the first of the
// highest-scored entries from i on, those it passes moving up one place.
// Selecting the first places this way and then sorting the rest gives the
// order sort_moves gives the whole list.
void select_move(move_entry* entries, int i, int count);

// Puts into entries[0] and entries[1] what two calls of select_move would.
void select_two(move_entry* entries, int count);

// ---- Alpha-beta search -------------------------------------------------------

// Longest principal-variation row, with its terminating null move.
constexpr int PV_LENGTH = SEARCH_PLIES + 1;

// pv[p] is the line found at ply p, ended by the null move; pv[0][0] is the
// move the search chooses and pv[0][1] the reply it expects.
extern thread_local constinit move pv[SEARCH_PLIES][PV_LENGTH];

extern thread_local constinit int extension_credit;  // extension points collected along the current line
extern thread_local constinit int null_allowed;      // a node may try the null move
extern thread_local constinit int null_wait;         // nodes visited since null moves were forbidden
extern thread_local constinit int root_alpha;        // the aspiration window of the running root search
extern thread_local constinit int root_beta;
extern thread_local constinit int root_fail;         // +1 the root failed high, -1 it failed low
extern int search_game_ply;    // the game_ply the search started from

// The keys the repetition test reads and the search writes its line into:
// the game record's key_history, or a helper thread's copy of it.
extern thread_local constinit std::uint64_t* line_keys;

// Searches the node at ply horizon - depth - 1 (its position already in
// ply_position) with the window (alpha, beta); returns its score, or
// -TIME_FLAG when the search must stop.
int alpha_beta(int alpha, int beta, int depth);

// Makes pv[ply] the move m followed by the line of pv[ply + 1].
void update_pv(move m, int ply);

// ---- Clock and progress display -------------------------------------------------

// The clock the search reads, in ticks; the game runs it in whole seconds
// (ticks_per_second 1). Replaceable, so that tests and the bench can drive
// the time rules without waiting and the console engine can count in
// milliseconds.
extern std::int64_t (*clock_ticks)();
extern std::int64_t ticks_per_second;

// The real clock in whole seconds, the default of clock_ticks.
std::int64_t system_seconds();

// How the search talks to whoever runs it: the game window, the console
// engine, or nothing at all. poll_clock returns 1 when the search must stop
// for the user; show_thinking reports a new best line at the root (start is
// a clock_ticks value, nodes the node count, depth the iteration).
struct search_hooks {
    int (*poll_clock)();
    void (*show_thinking)(int score, std::int64_t start, std::uint64_t nodes, int depth);
};

// The hooks in use; the defaults do nothing and never stop the search.
extern search_hooks hooks;
extern const search_hooks quiet_hooks;

// The share of a clock one move may spend: clock / (moves_to_go + 1) when
// fewer than 25 moves remain to the time control, else 4 % of it (the
// single-precision 0.04 at double precision, so 300 seconds give 11.99..,
// not 12). The division is carried out in the clock's own type; callers
// truncate the result and add their increment.
constexpr float CONTROL_SHARE = 0.04f;
template <typename Clock>
double clock_share(Clock clock, int moves_to_go)
{
    if (moves_to_go > 0 && moves_to_go < 25)
        return static_cast<double>(clock / static_cast<Clock>(moves_to_go + 1));
    return static_cast<double>(CONTROL_SHARE) * static_cast<double>(clock);
}

// Calls the installed clock poll.
int poll_clock();

// Calls the installed thinking display.
void show_thinking(int score, std::int64_t start, std::uint64_t nodes, int depth);

// The thinking line as text: depth and score field (or the fail-high and
// fail-low marks of root_fail), seconds, nodes and up to ten moves of pv[0].
// The fail-low line shows the depth only.
int format_thinking(char* buf, int size, int score, int seconds, std::uint64_t nodes, int depth);

// The two clock lines, given the seconds the game's side to move has spent
// on this turn; returns 0 (lines left empty) when nothing is to be drawn.
int format_clocks(char* white_line, char* black_line, int size, int elapsed);

// Whether a ponder search must stop: a key waits, or the mouse has moved
// more than one pixel from where it was when the ponder search began.
int ponder_interrupted(int key_waiting, int mouse_x, int mouse_y);

// ---- Search driver ----------------------------------------------------------------

// Deepest iteration the driver runs.
constexpr int MAX_ITERATIONS = 46;

extern std::int64_t time_limit;    // ticks this search may use
extern std::int64_t search_start;  // clock_ticks when the iterations began
// Ticks after search_start past which no further iteration starts; none by
// default. The console engine sets it for a search under a clock.
extern std::int64_t soft_time_limit;
extern int poll_interval;         // moves between clock polls in this search
extern int poll_period;           // poll_interval of a normal search; a ponder search polls five times as often
extern move ponder_move;          // the reply the last ponder search assumed

// Iterations to run at most (1..MAX_ITERATIONS); the console engine's
// fixed-depth searches and the bench lower it.
extern int depth_limit;

// Score and iteration of the last iteration that ran to its end.
extern int search_score;
extern int search_depth;

// Chooses a move for root, given budget seconds, with game_ply the half-move
// about to be played. Returns the null move when the root has no legal move
// or a ponder search has nothing to ponder on.
move think(position root, int budget, int game_ply);

// Whether the driver stops after an iteration that scored score, the one
// before having scored previous, with elapsed of limit ticks spent (or
// soft_time_limit reached).
int iteration_stop(int iteration, int score, int previous, std::int64_t elapsed, std::int64_t limit);

// As think, with the budget in clock ticks.
move think_ticks(position root, std::int64_t budget, int game_ply);

// Lines the driver finds and shows at the end of each iteration (1..64);
// with more than one, each further line is a search of the root at the
// iteration's depth without the moves of the lines before it, shown with
// shown_line set to its number. pv[0] keeps the first line.
constexpr int MAX_LINES = 64;
extern int multi_pv;
extern int shown_line;

// Root moves the search leaves out: moves outside a restriction of the
// root moves, and the moves of lines already found.
extern thread_local constinit move root_excluded[MAX_MOVES];
extern thread_local constinit int root_excluded_count;

inline bool root_excludes(move m)
{
    for (int i = 0; i < root_excluded_count; ++i)
        if (root_excluded[i] == m)
            return true;
    return false;
}

// ---- Threads ------------------------------------------------------------------

// Threads that search a root together, 1..MAX_THREADS. The thread that
// calls think runs its search as always and alone shows lines and chooses
// the move; each further thread, a helper, runs iterations of its own on
// the same root with working state of its own. They meet only in the
// transposition table, where each finds what the others stored. The
// helpers start after the book and the ponder rules and stop when the
// caller's iterations end.
constexpr int MAX_THREADS = 64;
extern int search_threads;

// Set in a helper thread while it searches.
extern thread_local constinit bool search_helper;

// Moves tried in the running search by all its threads: the calling
// thread's node_count, and the helpers' counts as of their last clock check.
std::uint64_t searched_nodes();

// A helper's clock check: reports its count and says whether to stop.
bool helper_must_stop();

// ---- Bench --------------------------------------------------------------------

// Depth of the bench when none is given.
constexpr int BENCH_DEPTH = 7;

// Searches a fixed set of positions to the given depth from fresh tables,
// writes the parameters used, a line per position and the totals, and
// returns the node total. It searches with the built-in parameter values,
// or with those of parameter_file (which the caller has found readable),
// and leaves the caller's values as they were.
std::uint64_t run_bench(int depth, std::ostream& out, const char* parameter_file = nullptr);
