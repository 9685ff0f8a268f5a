// SPDX-License-Identifier: GPL-3.0-or-later
// Search: the transposition and pawn tables, the quiescence and alpha-beta
// searches with their per-ply arrays, the clock seam and the search driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "board/board.h"
#include "const.h"
#include "eval/eval.h"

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
    std::uint32_t lock;  // upper half of the search key
    std::int32_t score;  // mate scores relative to the storing node
    std::int8_t bound;
    std::int8_t depth;  // -1 for a quiescence result
    ::move move;
    std::uint16_t search_id;
};

// HASH_MISS and the pawn table are the evaluation's (eval.h).
constexpr int HASH_NO_CUTOFF = -21001;

extern int hash_size;
extern hash_rec* hash_table;
extern std::uint16_t search_id;

// Sets the table sizes from a megabyte figure and reallocates both tables.
void size_tables(int megabytes);
// Builds the key tables, then allocates both tables at their current sizes,
// the pawn table as the calling thread's, and makes the calling thread's
// search record (start_search_thread).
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
// relative to the node (its ply is taken from the thread's horizon). The
// depth-preferred slot takes the entry when it holds an older search's
// entry or a less valuable one (shallower, looser bound, worse score);
// otherwise the always-replace slot does. While horizon_now, the running
// iteration, is still shallow (2 or less for the first slot, 1 for the
// second) the entry keeps only its move: its bound is NO_BOUND.
//
// ply is the stored node's distance from the root; by default (PLY_OF_DEPTH)
// horizon - depth - 1, which a quiescence result (depth -1) stored by its
// parent must not take when the parent is not at the last ply.
constexpr int PLY_OF_DEPTH = -1;
void store_hash(std::uint32_t lock, std::uint32_t index, int score, int alpha, int beta, int depth, move best,
                int horizon_now, int ply = PLY_OF_DEPTH);

// Looks a node up at depth with the window (alpha, beta). Returns
//   HASH_MISS       when neither slot holds the lock;
//   a score         when the entry is deep enough and settles the node (an
//                   exact score, an upper bound at or below alpha, a lower
//                   bound at or above beta), relative to the root again;
//   HASH_NO_CUTOFF  otherwise: too shallow, no bound, or a bound that only
//                   narrows the window. In that last case, when depth >= 0,
//                   the bound goes to *upper or *lower (which are left alone
//                   otherwise).
// Side effects (on the calling thread's search record): probe_slot becomes the slot that matched (0 depth-preferred,
// 1 always-replace; also 1 after a miss), for probed_move; and
// hash_allows_null becomes 0 when the entry, at least depth - 2 deep, holds
// an upper or exact score below beta (a null move would fail low). The
// caller sets hash_allows_null to 1 before probing; a miss leaves it alone.
// ply is the node's distance from the root, as for store_hash.
int probe_hash(std::uint32_t lock, std::uint32_t index, int alpha, int beta, int depth, int* lower,
               int* upper, int ply = PLY_OF_DEPTH);

// The move of the entry the last probe_hash matched (the slot probe_slot
// names) for the same index; only meaningful right after a probe that did
// not return HASH_MISS. May be the null move.
move probed_move(std::uint32_t index);

// Starts loading both slots of an index word into the cache, so that a
// probe soon after does not wait for memory.
void prefetch_hash(std::uint32_t index);

// The move the transposition table holds for the key, or the null move;
// reads the table only, for displays that extend a line beyond the search.
move table_move(std::uint64_t key);

// Where the tables say that memory ran short and they were made smaller;
// standard error by default.
extern void (*table_warning)(const char* text);

// ---- Quiescence search --------------------------------------------------------

// Plies the per-ply arrays hold. The deepest iteration searches nodes down
// to ply 45, which plays its moves into entry 46 and reads pv row 46; the
// extra rows are room to spare.
constexpr int SEARCH_PLIES = 48;

// Searches the thread's ply_position[ply] with captures only (every move when in check)
// and returns its score for the side to move; never times out.
int quiesce(int ply, int alpha, int beta);

// Longest principal-variation row, with its terminating null move.
constexpr int PV_LENGTH = SEARCH_PLIES + 1;

// ---- A search thread ----------------------------------------------------------

// Everything a search changes while it runs, one record per search thread:
// the thread that calls think has one, each helper thread its own. New
// state of that kind belongs here. What the threads share (the
// transposition table, the parameters, the stage and its tables,
// search_id) is written only between searches, but for the table entries.
struct search_thread {
    // The position and the generated moves of the node at each ply; a node
    // plays each of its moves on a copy in the next ply's entry.
    position ply_position[SEARCH_PLIES];
    move_list ply_moves[SEARCH_PLIES];
    // pv[p] is the line found at ply p, ended by the null move; pv[0][0] is
    // the move the search chooses and pv[0][1] the reply it expects.
    move pv[SEARCH_PLIES][PV_LENGTH];
    // The hash move and the history table the generator orders by.
    move_order order;
    // Moves tried in the whole search (plus null moves and one per
    // iteration), and moves tried since the last clock poll.
    std::uint64_t node_count;
    std::uint32_t poll_count;
    int horizon;           // nominal depth of the running iteration; a node's ply is horizon - depth - 1
    int extension_credit;  // extension points collected along the current line
    int null_allowed;      // a node may try the null move
    int null_wait;         // nodes visited since null moves were forbidden
    int line_floor;        // first ply a repetition may go back to (after a null move)
    int root_alpha;        // the aspiration window of the running root search
    int root_beta;
    int root_fail;            // +1 the root failed high, -1 it failed low
    std::int16_t probe_slot;  // slot of the last probe's match: 0 depth-preferred, 1 always-replace
    int hash_allows_null;     // cleared by a probe whose entry makes a null move pointless
    // Root moves the search leaves out: moves outside a restriction of the
    // root moves, and the moves of lines already found.
    move root_excluded[MAX_MOVES];
    int root_excluded_count;
    // The repetition keys of the line's nodes by ply, the stage folded in;
    // the repetition test reads them with the game's key history.
    std::uint64_t line_keys[SEARCH_PLIES];
    // Quiet moves that cut off at each ply, the latest first (the
    // selective search's killer moves).
    move killers[SEARCH_PLIES][2];
    // The quiet move that last cut off after the opponent's move from one
    // square to another (the selective search's counter-moves).
    move counter_moves[64][64];
    bool helper;                                // a helper thread: it reports only through the table
    std::atomic<std::uint64_t> reported_nodes;  // a helper's node_count as of its last clock check
};

// The calling thread's search record; none until the thread starts one.
extern thread_local constinit search_thread* searcher;

// The record of the thread that first allocates the tables: the program's.
extern search_thread main_search;

// Makes t the calling thread's search record and pawns (when not null) the
// thread's pawn table, and puts t's working state at the start of a run:
// no counts, no hash move, an empty history, no line, the null move allowed.
// Every thread that searches starts this way: the
// program's own (alloc_tables does it), each helper, a test. The root moves
// left out are the caller's to set.
void start_search_thread(search_thread& t, pawn_rec* pawns, bool helper = false);

// Whether the calling thread's search leaves root move m out.
inline bool root_excludes(move m)
{
    const search_thread& t = *searcher;
    for (int i = 0; i < t.root_excluded_count; ++i)
        if (t.root_excluded[i] == m)
            return true;
    return false;
}

// The game_ply the search started from: the game record's key_history
// holds the positions before its root, and the root, up to entry
// search_game_ply - 2. The threads only read it while they search.
extern int search_game_ply;

// ---- Selective search ------------------------------------------------------------

// Techniques the alpha-beta search applies only when their parameters turn
// them on (eval.h); at the built-in values none does anything.

// Whether any of them is on.
inline bool selective_search_on()
{
    return KILLER_MOVES > 0 || LMR_DEPTH > 0 || STATIC_NULL_DEPTH > 0 || FUTILITY_MARGIN > 0 ||
           LMP_DEPTH > 0 || NULL_MOVE_DIVISOR > 0 || SEE_ORDER > 0 || HISTORY_GRAVITY > 0 ||
           COUNTER_MOVES > 0 || SEE_PRUNE_DEPTH > 0 || OWN_HASH_MOVE > 0;
}

// Scores the killer moves of ply in list just below the captures.
void order_killers(const search_thread& t, int ply, move_list& list);

// Files m, a move that cut off at ply, as that ply's latest killer when it
// is quiet and killers are on.
void record_killer(search_thread& t, int ply, move m);

// Whether m is neither a capture nor a promotion.
bool is_quiet(move m);

// Scores the counter-move of node's last move in list just below the killers.
void order_counter_move(const search_thread& t, const position& node, move_list& list);

// What a cutoff by the quiet move best at depth teaches, with the quiet
// moves tried before it at the node: best's history rises and theirs falls
// (HISTORY_GRAVITY), each bounded by HISTORY_LIMIT; best becomes the
// counter-move of previous, the move that led to the node (COUNTER_MOVES).
constexpr int HISTORY_LIMIT = 16384;
void learn_from_cutoff(search_thread& t, int depth, move best, const move* tried, int tried_count,
                       move previous);

// Whether the node searched at depth with the window (alpha, beta) has a
// technique on that reads its static score: the two below.
bool needs_static_score(int depth, int alpha, int beta);

// Whether a node searched with the zero window (alpha, beta) at depth is
// cut off by its static score alone (the static null move).
bool static_null_cut(const position& node, int depth, int alpha, int beta, int static_score);

// Plies to take off the zero-window search of m, the move after searched
// others at ply (child the position it makes), or 0. On the principal
// line (principal) a scaled reduction is a ply less.
int late_move_reduction(const search_thread& t, int ply, int depth, int searched, move m,
                        const position& node, const position& child, bool principal = false);

// Whether the quiet move m at depth (up to FUTILITY_DEPTH) cannot bring the
// score up to alpha, by the node's static score and a margin per ply.
bool futile_move(int depth, int alpha, int static_score, move m, const position& node, const position& child);

// Whether m, the quiet move after searched others at a zero-window node of
// ply at depth, is left out as too late to matter (late-move pruning).
bool late_move_pruned(const search_thread& t, int ply, int depth, int alpha, int beta, int searched, move m,
                      const position& node, const position& child);

// Plies the null move takes off at depth.
int null_move_reduction(int depth);

// Whether a node with this static score may try the null move against beta.
bool null_move_worth_trying(int static_score, int beta);

// Whether the capture m of p loses material by the static exchange.
bool losing_capture(const position& p, move m);

// Whether the capture m at a zero-window node at depth (up to
// SEE_PRUNE_DEPTH) is left out because the static exchange loses more than
// a pawn for every ply of depth, and one more.
bool losing_capture_pruned(int depth, int alpha, int beta, move m, const position& node,
                           const position& child);

// Scores the captures of list that lose material (not the hash move)
// after the killers and before the quiet moves.
void order_losing_captures(const position& p, move_list& list, move hash_move);

// ---- Alpha-beta search -------------------------------------------------------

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
// Ticks past search_start at which the clock began to run for this search:
// 0, or the moment a ponder search's expected move was played.
extern std::int64_t clock_began;
extern int poll_interval;  // moves between clock polls in this search
extern int poll_period;    // poll_interval of a normal search; a ponder search polls five times as often
extern move ponder_move;   // the reply the last ponder search assumed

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
// before having scored previous, with elapsed of limit ticks spent (or the
// soft limit reached: soft_time_limit, unless the driver sized it).
int iteration_stop(int iteration, int score, int previous, std::int64_t elapsed, std::int64_t limit,
                   std::int64_t soft = soft_time_limit);

// Iterations a best move must have stood for the soft limit to shrink, and
// the score an iteration must lose on the one before to count as a change.
constexpr int STABLE_ITERATIONS = 3;
constexpr int SCORE_DROP = 30;

// The soft time limit (ticks past which no iteration starts) after an
// iteration whose best move has stood stable further iterations (0: it has
// just changed) and whose score lost drop on the one before: TIME_STABLE
// percent of soft once the move has stood STABLE_ITERATIONS, TIME_CHANGED
// percent after a change or a drop of SCORE_DROP, soft itself otherwise
// or with the key at 0; never past hard, and no limit stays none.
std::int64_t scaled_soft_limit(std::int64_t soft, std::int64_t hard, int stable, int drop);

// As think, with the budget in clock ticks.
move think_ticks(position root, std::int64_t budget, int game_ply);

// Lines the driver finds and shows at the end of each iteration (1..64);
// with more than one, each further line is a search of the root at the
// iteration's depth without the moves of the lines before it, shown with
// shown_line set to its number. pv[0] keeps the first line.
constexpr int MAX_LINES = 64;
extern int multi_pv;
extern int shown_line;

// Runs the root searches of one iteration of root on the calling thread
// (the aspiration window and its widenings); returns the last one's score.
// interrupted says that the iterations must end: after the first
// iteration when the clock ran out or the poll asks to stop, in a helper
// whenever it is told to stop.
int search_iteration(const position& root, int iteration, int centre, bool& interrupted);

// ---- Strength ------------------------------------------------------------------

// A playing strength below the engine's own, as an Elo figure from
// STRENGTH_LOWEST to STRENGTH_HIGHEST. A weaker setting searches less
// (fewer plies and nodes) and then picks one of the best few root moves by
// chance, the worse ones the less likely and never one far below the best,
// so that it overlooks what a shallow search cannot see and plays
// inaccuracies a weaker player would, not random blunders. The figures are
// Elo measured by matches. The settings' searches are bounded by nodes, so
// they play alike at any time control and on any machine; the engine at
// full strength, bounded by the clock, is stronger the more time it has,
// and is no figure of the range: STRENGTH_FULL stands for it.
constexpr int STRENGTH_LOWEST = 800;
constexpr int STRENGTH_HIGHEST = 2400;
constexpr int STRENGTH_FULL = 1 << 30;

// What a strength does to the search and the choice.
struct strength_setting {
    int elo;
    int depth;            // iterations at most
    std::uint64_t nodes;  // no iteration starts past this many moves tried; four times as many end the search
    int lines;            // root moves the choice is among (the best lines of each iteration)
    int spread;           // centipawns: each that much below the best makes a move e (2.72) times less likely
    int margin;           // centipawns: a move more than that below the best is never chosen
};

// The first iteration, which never stops early, runs whole whatever the
// nodes (with many lines in a position full of captures, some tens of
// thousands of moves).
//
// The setting of an Elo figure, clamped to the range: between two rows of
// the table, interpolated (the nodes geometrically). Full strength
// (STRENGTH_FULL) has no limits: depth MAX_ITERATIONS, nodes 0, one line,
// no spread.
strength_setting strength_at(int elo);

// Whether the figure asks for the engine's full strength.
constexpr bool is_full_strength(int elo) { return elo >= STRENGTH_FULL; }

// The generator of the choice: a generator of its own, so that neither
// the book's choice nor the keys depend on it. It starts from the clock;
// a seed makes every choice after it repeat.
struct strength_random {
    std::uint64_t state;
};
extern strength_random strength_generator;
void seed_strength(std::uint64_t seed);
// The next number of the generator, uniform in [0, 1).
double strength_uniform(strength_random& g);

// A root move found by a search, with its score and the reply expected.
struct strength_line {
    move first;
    move reply;
    int score;
};

// Which of the lines (count at least 1, in any order) a player of the
// setting plays: by chance among those within margin of the best, each
// weighted by exp(-(best - score) / spread), the best alone when spread is
// 0. Mate scores count as a large but finite gain or loss.
int choose_line(const strength_line* lines, int count, const strength_setting& s, strength_random& g);

// The time in ticks a move at a limited strength takes with budget ticks
// to spend: a share of the budget by chance, from a quarter to a half, so
// that it neither answers at once nor runs to the end of the budget.
std::int64_t strength_think_time(std::int64_t budget, strength_random& g);

// As think_ticks, at the strength elo. At full strength it is think_ticks
// itself. Otherwise the search runs one thread, to the setting's depth and
// nodes (and the caller's depth_limit, budget and poll), shows the lines
// the caller's multi_pv asks for when game.post is set, and the move comes
// from choose_line among the lines of the deepest iteration that finished
// them; pv[0] then starts with that move and its reply. Unless pondering,
// the move takes at least think_time ticks, spent polling the clock, which
// may end the wait. The keys of full strength alone (TIME_STABLE,
// TIME_CHANGED, STATIC_NULL_ATTACKERS, SEE_PRUNE_DEPTH, OWN_HASH_MOVE) are
// off while it searches.
move think_at_strength(position root, std::int64_t budget, int game_ply, int elo, std::int64_t think_time);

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

// Moves tried in the running search by all its threads: the calling
// thread's node_count, and the helpers' counts as of their last clock check.
std::uint64_t searched_nodes();

// Starts search_threads - 1 helpers on root (which carries the stage key),
// each with the calling thread's root moves left out. A helper that cannot have its record, pawn table or
// thread is not started.
void start_helpers(const position& root);

// Tells the helpers to stop and waits until they have.
void stop_helpers();

// Forgets what earlier searches learnt, as a new game asks: empties the
// transposition table and every thread's pawn table, and clears the calling
// thread's hash move, history, killers and line. Only between searches.
void clear_search_memory();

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
