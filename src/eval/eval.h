// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluation: the parameter globals and their file, the game stage with its
// piece-square tables, and the static evaluation.
#pragma once

#include <cstdint>

#include "const.h"

// ---- Parameters (read from "search.par") -------------------------------

extern int BAD_BISHOP;
extern int DOUBLED_PAWN;
extern int WEAK_PAWN;
extern int BACKWARD_PAWN;
extern int PAWN_ISLAND;
extern int PASSED_PAWN;
extern int BISHOP_PAIR;
extern int CONNECTED_ROOKS;
extern int CONNECTED_PASSED_PAWNS;
extern int OPEN_FILE_BONUS;
extern int HALF_OPEN_FILE_BONUS;
extern int CASTLING_BONUS;
extern int ROOK_ON_OPEN_FILE_NEAR_KING;
extern int EXTENSION_THRESHOLD;
extern int CAPTURE_EXTENSION;
extern int CHECK_EXTENSION;
extern int PAWN_PUSH_EXTENSION;
extern int RECAPTURE_EXTENSION;
extern int INITIAL_EXTENSION;
extern int MATE_EXTENSION;
extern int NULL_MOVE_REDUCTION;
extern int RAZORING_DEPTH;
// The selective search, each technique off at 0 (the built-in value).
extern int KILLER_MOVES;           // above 0: quiet moves that cut off are tried early at their ply
extern int LMR_DEPTH;              // least remaining depth of a late-move reduction
extern int LMR_MOVES;              // moves searched in full before later ones are reduced
extern int LMR_REDUCTION;          // plies taken off a late quiet move
extern int STATIC_NULL_DEPTH;      // most remaining depth at which a static score far above beta cuts
extern int STATIC_NULL_MARGIN;     // the margin, per ply of remaining depth
extern int STATIC_NULL_ATTACKERS;  // above 0: none while that many enemy pieces reach the king's squares
extern int
    FUTILITY_MARGIN;  // at the last ply, quiet moves are skipped when the static score is this far below alpha
extern int FUTILITY_DEPTH;     // most remaining depth of futility pruning, its margin growing by the ply
extern int LMR_SCALE;          // above 0: reductions grow with depth and move number (hundredths of ln*ln)
extern int LMP_DEPTH;          // most remaining depth at which late quiet moves are not searched; 0: none
extern int LMP_MOVES;          // quiet moves searched there before the rest are left out, plus depth squared
extern int NULL_MOVE_DIVISOR;  // above 0: the null move takes a ply more every this many plies of depth
extern int SEE_QUIESCE;        // above 0: the quiescence search leaves out captures that lose material
extern int SEE_ORDER;          // above 0: captures that lose material are tried after the killers
extern int
    HISTORY_GRAVITY;  // above 0: a quiet cutoff raises its move's history, lowers the quiet moves before it
extern int COUNTER_MOVES;    // above 0: the quiet move that last refuted the opponent's move is tried early
extern int SEE_PRUNE_DEPTH;  // most remaining depth at which captures losing a pawn a ply are not searched
extern int OWN_HASH_MOVE;    // above 0: the null move's search leaves a node's table move first in its order
extern int TIME_STABLE;      // above 0: the soft time limit in percent once the best move has stood
extern int TIME_CHANGED;     // above 0: the same after an iteration that changed the best move or lost score
extern int KING_PROXIMITY_1;
extern int KING_PROXIMITY_2;
// The activity terms, each off at 0 (the built-in value).
extern int MOBILITY_KNIGHT;  // per square a knight reaches beyond 4, not held by its own men nor enemy pawns
extern int MOBILITY_BISHOP;  // the same for a bishop, beyond 6
extern int MOBILITY_ROOK;    // for a rook, beyond 6
extern int MOBILITY_QUEEN;   // for a queen, beyond 12
extern int KING_ATTACK;      // per unit of attack on the squares around a king, before the endgame
extern int PASSER_KING_DISTANCE;  // per rank advanced and step the own king stands nearer a passer's path
extern int PASSER_FREE_PATH;      // per rank advanced of a passer whose way to the last rank is empty
extern int ROOK_ON_SEVENTH;       // rook on the seventh rank, with the enemy king or pawns to attack there

// Material by piece type: entry 0 (empty) is always 0, then PAWN_VALUE,
// KNIGHT_VALUE, BISHOP_VALUE, ROOK_VALUE, QUEEN_VALUE, KING_VALUE.
extern int piece_value[7];

// Lazy-evaluation margins by game stage (LAZY_EVAL_CUTOFF_OPENING ..
// LAZY_EVAL_CUTOFF_ENDGAME).
extern int lazy_eval_cutoff[4];

// King-shelter weight; it has no key in the file.
constexpr int KING_SHELTER = 7;

// One key of the parameter file: the global it sets, its built-in value and
// the range a value read from the file is clamped to. The ranges keep every
// sum of the evaluation and the search inside 32 bits and every static score
// far from the mate scores; "search.par" explains them.
struct parameter {
    const char* name;
    int* value;
    int default_value;
    int min_value;
    int max_value;
};

// Every key of the file, in the order the reader tests them.
constexpr int PARAMETER_COUNT = 63;
extern const parameter parameters[PARAMETER_COUNT];

// Puts every parameter back to its built-in default.
void reset_parameters();

// Reads "search.par" from the current directory (or the named file) and
// overwrites the parameters it names. A missing file prints
// "Error(NoScoreFile)" and leaves the values as they are; anything that is
// not a regular file (a folder, a FIFO, a device) is not read either, with a
// message of its own. A value outside its key's range is clamped, with a one-line
// message. The optional form says nothing when the file is missing.
void read_parameters();
void read_parameters(const char* file_name);
void read_optional_parameters(const char* file_name);

// Where the reader's one-line messages (a value clamped, a file that is not
// a regular file) go, without their line break; standard output by default.
extern void (*parameter_message)(const char* text);

// ---- Pawn table -------------------------------------------------------------

// The evaluation's cache of pawn-structure sums, addressed like the
// transposition table by the two halves of a key (the pawns' key, with the
// stage): one entry per index, replaced whenever another lock is stored.
struct pawn_rec {
    std::uint32_t lock;
    std::int16_t score;
};

// What a table probe returns when the table does not hold the position.
constexpr int HASH_MISS = -21000;

extern int pawn_size;  // entries of every pawn table, a power of two, at least 2

// The calling thread's pawn table, pawn_size entries. The thread that
// allocates the tables gets one, a search helper one of its own; any other
// thread has none and must be given one before it evaluates.
extern thread_local constinit pawn_rec* pawn_table;

// A zeroed pawn table of pawn_size entries, or nullptr when memory is short.
pawn_rec* new_pawn_table();

// Stores a pawn-structure score in the one slot of index, replacing what was
// there. The entry holds 16 bits: a score outside them wraps.
void store_pawn(std::uint32_t lock, std::uint32_t index, int score);

// The pawn-structure score stored for lock at index, or HASH_MISS when the
// slot holds another lock. A zeroed slot matches lock 0 with a score of 0.
int probe_pawn(std::uint32_t lock, std::uint32_t index);

// ---- Game stage, piece-square tables and static evaluation ---------------

// Stage of the running search (OPENING .. ENDGAME), fixed from its root.
extern int stage;

// Placement bonuses by stage, piece type and table entry; each 64-entry
// block is a board seen from White, eighth rank first (entry 0 is a8):
// White reads entry sq ^ 56, Black entry sq.
extern const std::int32_t stage_tables[4][7][64];

// Piece value + placement bonus + nearness to the enemy king, by side, piece
// type and square, for the running search; type EMPTY is all zero.
extern std::int32_t piece_square[2][7][64];

// Chooses the stage from the root position p and rebuilds piece_square for
// it, and notes in activity_on whether the activity terms are on; run
// before the search or evaluate reads either, and again after the weights
// change.
void prepare_evaluation(const position& p);

// Static score of p in hundredths of a pawn, positive when good for the side
// to move; needs prepare_evaluation for the running search.
int evaluate(const position& p);

// ---- Activity terms ------------------------------------------------------

// Whether any weight of the activity terms is not 0.
inline bool activity_terms_on()
{
    return (MOBILITY_KNIGHT | MOBILITY_BISHOP | MOBILITY_ROOK | MOBILITY_QUEEN | KING_ATTACK |
            PASSER_KING_DISTANCE | PASSER_FREE_PATH | ROOK_ON_SEVENTH) != 0;
}

// activity_terms_on for the running search, set by prepare_evaluation.
extern bool activity_on;

// The activity terms of p, White minus Black: mobility, attacks on the
// squares around each king, passed pawns against the kings in the late
// stages and rooks on the seventh rank. Each term is skipped while its
// weights are 0; evaluate adds the sum only when activity_on.
int activity_score(const position& p);

// Each term alone, for side (positive is good for side).
int mobility_score(const position& p, int side);
int king_attack_score(const position& p, int side);  // side's attack on the other king
int passer_score(const position& p, int side);
int rook_on_seventh_score(const position& p, int side);

// How many of side's knights, bishops, rooks and queens reach the other
// king's square or a square next to it, whatever the weights.
int king_attackers(const position& p, int side);
