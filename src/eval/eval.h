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
extern int KING_PROXIMITY_1;
extern int KING_PROXIMITY_2;

// Material by piece type: entry 0 (empty) is always 0, then PAWN_VALUE,
// KNIGHT_VALUE, BISHOP_VALUE, ROOK_VALUE, QUEEN_VALUE, KING_VALUE.
extern int piece_value[7];

// Lazy-evaluation margins by game stage (LAZY_EVAL_CUTOFF_OPENING ..
// LAZY_EVAL_CUTOFF_ENDGAME).
extern int lazy_eval_cutoff[4];

// King-shelter weight; it has no key in the file.
constexpr int KING_SHELTER = 7;

// Puts every parameter back to its built-in default.
void reset_parameters();

// Reads "search.par" from the current directory (or the named file) and
// overwrites the parameters it names. A missing file prints
// "Error(NoScoreFile)" and leaves the defaults.
void read_parameters();
void read_parameters(const char* file_name);
