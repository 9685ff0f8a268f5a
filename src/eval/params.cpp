// SPDX-License-Identifier: GPL-3.0-or-later
// The evaluation and search parameters with their defaults, and the reader
// of the parameter file.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data_file.h"
#include "eval/eval.h"

int BAD_BISHOP;
int DOUBLED_PAWN;
int WEAK_PAWN;
int BACKWARD_PAWN;
int PAWN_ISLAND;
int PASSED_PAWN;
int BISHOP_PAIR;
int CONNECTED_ROOKS;
int CONNECTED_PASSED_PAWNS;
int OPEN_FILE_BONUS;
int HALF_OPEN_FILE_BONUS;
int CASTLING_BONUS;
int ROOK_ON_OPEN_FILE_NEAR_KING;
int EXTENSION_THRESHOLD;
int CAPTURE_EXTENSION;
int CHECK_EXTENSION;
int PAWN_PUSH_EXTENSION;
int RECAPTURE_EXTENSION;
int INITIAL_EXTENSION;
int MATE_EXTENSION;
int NULL_MOVE_REDUCTION;
int RAZORING_DEPTH;
int KILLER_MOVES;
int LMR_DEPTH;
int LMR_MOVES;
int LMR_REDUCTION;
int STATIC_NULL_DEPTH;
int STATIC_NULL_MARGIN;
int STATIC_NULL_ATTACKERS;
int SEE_PRUNE_DEPTH;
int OWN_HASH_MOVE;
int FUTILITY_MARGIN;
int FUTILITY_DEPTH;
int LMR_SCALE;
int LMP_DEPTH;
int LMP_MOVES;
int NULL_MOVE_DIVISOR;
int SEE_QUIESCE;
int SEE_ORDER;
int HISTORY_GRAVITY;
int COUNTER_MOVES;
int TIME_STABLE;
int TIME_CHANGED;
int KING_PROXIMITY_1;
int KING_PROXIMITY_2;
int MOBILITY_KNIGHT;
int MOBILITY_BISHOP;
int MOBILITY_ROOK;
int MOBILITY_QUEEN;
int KING_ATTACK;
int PASSER_KING_DISTANCE;
int PASSER_FREE_PATH;
int ROOK_ON_SEVENTH;
int piece_value[7];
int lazy_eval_cutoff[4];

// Every key of the file, in the order the reader tests them, with its
// built-in value and its range. How the ranges were chosen: a side has at
// most 16 men, 8 of them pawns; the placement tables add at most 200 a man.
// At the extremes of these ranges a side's static score (men and their
// placement 568,200, bishops 100,000, rooks and queens on files and in
// pairs 390,000, king shelter 54,028, castling 10,000, the activity terms
// 120,000: mobility 22,500, king attack 21,000, passed pawns and the kings
// 64,000, rooks on the seventh 8,000) stays below 1,250,000, the pawn
// structure is cut to 16 bits before it is added, and a king in check
// stands pat 100,000 lower: every static score stays below 2,700,000, far
// from the mate scores (5,000,000 and more), and the search's
// sums of scores, margins, mate scores and move-ordering bonuses stay far
// inside 32 bits. Each pawn-structure sum stays below 2,400,000 before it
// is cut, the extension credit of a line of 48 plies below 250,000, and
// the null-move reduction within the depths the table stores.
const parameter parameters[PARAMETER_COUNT] = {
    {"BAD_BISHOP", &BAD_BISHOP, 6, -10000, 10000},
    {"DOUBLED_PAWN", &DOUBLED_PAWN, 8, -10000, 10000},
    {"WEAK_PAWN", &WEAK_PAWN, 5, -10000, 10000},
    {"BACKWARD_PAWN", &BACKWARD_PAWN, 7, -10000, 10000},
    {"PAWN_ISLAND", &PAWN_ISLAND, 8, -10000, 10000},
    {"PASSED_PAWN", &PASSED_PAWN, 10, -10000, 10000},
    {"BISHOP_PAIR", &BISHOP_PAIR, 15, -10000, 10000},
    {"CONNECTED_ROOKS", &CONNECTED_ROOKS, 10, -1000, 1000},
    {"CONNECTED_PASSED_PAWNS", &CONNECTED_PASSED_PAWNS, 400, -10000, 10000},
    {"OPEN_FILE_BONUS", &OPEN_FILE_BONUS, 10, -1000, 1000},
    {"HALF_OPEN_FILE_BONUS", &HALF_OPEN_FILE_BONUS, 5, -1000, 1000},
    {"CASTLING_BONUS", &CASTLING_BONUS, 15, -10000, 10000},
    {"ROOK_ON_OPEN_FILE_NEAR_KING", &ROOK_ON_OPEN_FILE_NEAR_KING, 15, -10000, 10000},
    {"PAWN_VALUE", &piece_value[PAWN], 100, -30000, 30000},
    {"KNIGHT_VALUE", &piece_value[KNIGHT], 330, -30000, 30000},
    {"BISHOP_VALUE", &piece_value[BISHOP], 330, -30000, 30000},
    {"ROOK_VALUE", &piece_value[ROOK], 550, -30000, 30000},
    {"QUEEN_VALUE", &piece_value[QUEEN], 1000, -30000, 30000},
    {"KING_VALUE", &piece_value[KING], 10000, -100000, 100000},
    {"LAZY_EVAL_CUTOFF_OPENING", &lazy_eval_cutoff[OPENING], 150, -1000000, 1000000},
    {"LAZY_EVAL_CUTOFF_EARLY_MID", &lazy_eval_cutoff[EARLY_MID], 300, -1000000, 1000000},
    {"LAZY_EVAL_CUTOFF_LATE_MID", &lazy_eval_cutoff[LATE_MID], 600, -1000000, 1000000},
    {"LAZY_EVAL_CUTOFF_ENDGAME", &lazy_eval_cutoff[ENDGAME], 1000, -1000000, 1000000},
    {"EXTENSION_THRESHOLD", &EXTENSION_THRESHOLD, 12, -1000, 1000},
    {"CAPTURE_EXTENSION", &CAPTURE_EXTENSION, 0, -1000, 1000},
    {"CHECK_EXTENSION", &CHECK_EXTENSION, 12, -1000, 1000},
    {"PAWN_PUSH_EXTENSION", &PAWN_PUSH_EXTENSION, 9, -1000, 1000},
    {"RECAPTURE_EXTENSION", &RECAPTURE_EXTENSION, 12, -1000, 1000},
    {"INITIAL_EXTENSION", &INITIAL_EXTENSION, 3, -1000, 1000},
    {"MATE_EXTENSION", &MATE_EXTENSION, 12, -1000, 1000},
    {"NULL_MOVE_REDUCTION", &NULL_MOVE_REDUCTION, 2, 0, 64},
    {"RAZORING_DEPTH", &RAZORING_DEPTH, 1, -100, 100},
    {"KILLER_MOVES", &KILLER_MOVES, 0, 0, 1000},
    {"LMR_DEPTH", &LMR_DEPTH, 0, 0, 100},
    {"LMR_MOVES", &LMR_MOVES, 3, 1, 255},
    {"LMR_REDUCTION", &LMR_REDUCTION, 1, 1, 100},
    {"STATIC_NULL_DEPTH", &STATIC_NULL_DEPTH, 0, 0, 100},
    {"STATIC_NULL_MARGIN", &STATIC_NULL_MARGIN, 120, 0, 100000},
    {"STATIC_NULL_ATTACKERS", &STATIC_NULL_ATTACKERS, 0, 0, 1000},
    {"FUTILITY_MARGIN", &FUTILITY_MARGIN, 0, 0, 100000},
    {"FUTILITY_DEPTH", &FUTILITY_DEPTH, 0, 0, 100},
    {"LMR_SCALE", &LMR_SCALE, 0, 0, 1000},
    {"LMP_DEPTH", &LMP_DEPTH, 0, 0, 100},
    {"LMP_MOVES", &LMP_MOVES, 3, 1, 255},
    {"NULL_MOVE_DIVISOR", &NULL_MOVE_DIVISOR, 0, 0, 100},
    {"SEE_QUIESCE", &SEE_QUIESCE, 0, 0, 1000},
    {"SEE_ORDER", &SEE_ORDER, 0, 0, 1000},
    {"HISTORY_GRAVITY", &HISTORY_GRAVITY, 0, 0, 1000},
    {"COUNTER_MOVES", &COUNTER_MOVES, 0, 0, 1000},
    {"SEE_PRUNE_DEPTH", &SEE_PRUNE_DEPTH, 0, 0, 100},
    {"OWN_HASH_MOVE", &OWN_HASH_MOVE, 0, 0, 1000},
    {"TIME_STABLE", &TIME_STABLE, 0, 0, 1000},
    {"TIME_CHANGED", &TIME_CHANGED, 0, 0, 1000},
    {"KING_PROXIMITY_1", &KING_PROXIMITY_1, 8, -1000, 1000},
    {"KING_PROXIMITY_2", &KING_PROXIMITY_2, 5, -1000, 1000},
    {"MOBILITY_KNIGHT", &MOBILITY_KNIGHT, 0, -100, 100},
    {"MOBILITY_BISHOP", &MOBILITY_BISHOP, 0, -100, 100},
    {"MOBILITY_ROOK", &MOBILITY_ROOK, 0, -100, 100},
    {"MOBILITY_QUEEN", &MOBILITY_QUEEN, 0, -100, 100},
    {"KING_ATTACK", &KING_ATTACK, 0, -100, 100},
    {"PASSER_KING_DISTANCE", &PASSER_KING_DISTANCE, 0, -100, 100},
    {"PASSER_FREE_PATH", &PASSER_FREE_PATH, 0, -100, 100},
    {"ROOK_ON_SEVENTH", &ROOK_ON_SEVENTH, 0, -1000, 1000},
};

namespace {

// Longest word kept; longer words are read to their end and cut.
constexpr int WORD_SIZE = 50;

// Reads the next white-space delimited word into buf (cut to WORD_SIZE - 1
// characters). Returns false at the end of the file.
bool read_word(std::FILE* f, char (&buf)[WORD_SIZE])
{
    int c;
    do {
        c = std::fgetc(f);
    } while (c != EOF && std::isspace(c));
    if (c == EOF)
        return false;
    int n = 0;
    while (c != EOF && !std::isspace(c)) {
        if (n < WORD_SIZE - 1)
            buf[n++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    buf[n] = '\0';
    // The delimiter ends the word; a line break stays readable so that
    // skipping the rest of the line does not swallow the next line.
    if (c == '\n')
        std::ungetc(c, f);
    return true;
}

// Discards the rest of the current line and its line break, however long.
void skip_line(std::FILE* f)
{
    int c;
    do {
        c = std::fgetc(f);
    } while (c != EOF && c != '\n');
}

void print_line(const char* text) { std::printf("%s\n", text); }

// Reads a decimal integer word into p's parameter, clamped to its range
// with a message naming the file; a word that is not one leaves the value.
// A negative null-move reduction reads as 0 without a word.
void read_value(std::FILE* f, const parameter& p, const char* file_name)
{
    char buf[WORD_SIZE];
    if (!read_word(f, buf))
        return;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(buf, &end, 10);
    if (end == buf || *end != '\0')
        return;
    if (p.value == &NULL_MOVE_REDUCTION && v < 0) {
        *p.value = 0;
        return;
    }
    const int clamped = v < p.min_value ? p.min_value : v > p.max_value ? p.max_value : static_cast<int>(v);
    if (clamped != v || errno == ERANGE) {
        char text[WORD_SIZE + 200];
        std::snprintf(text, sizeof text, "%s: %s %s is out of range (%d to %d), %d used", file_name, p.name,
                      buf, p.min_value, p.max_value, clamped);
        parameter_message(text);
    }
    *p.value = clamped;
}

// Reads file_name; a missing file prints "Error(NoScoreFile)" unless
// missing_is_quiet.
void read_parameter_file(const char* file_name, bool missing_is_quiet)
{
    data_file_problem problem;
    std::FILE* f = open_data_file(file_name, "r", &problem);
    if (!f) {
        if (problem == DATA_FILE_NOT_REGULAR) {
            const std::string text = std::string(file_name) + " is not a regular file: not read";
            parameter_message(text.c_str());
        } else if (!missing_is_quiet)
            std::fputs("Error(NoScoreFile)", stdout);
        std::fflush(stdout);
        return;
    }
    char word[WORD_SIZE];
    while (read_word(f, word)) {
        const parameter* found = nullptr;
        if (word[0] != '#') {
            for (const parameter& p : parameters) {
                if (std::strcmp(word, p.name) == 0) {
                    found = &p;
                    break;
                }
            }
        }
        if (!found) {
            skip_line(f);
            continue;
        }
        read_value(f, *found, file_name);
    }
    std::fclose(f);
    std::fflush(stdout);
}

}  // namespace

void (*parameter_message)(const char* text) = print_line;

void reset_parameters()
{
    piece_value[EMPTY] = 0;
    for (const parameter& p : parameters)
        *p.value = p.default_value;
}

// Defaults are in force before anything reads the file.
static const bool defaults_set = (reset_parameters(), true);

void read_parameters() { read_parameters("search.par"); }

void read_parameters(const char* file_name) { read_parameter_file(file_name, false); }

void read_optional_parameters(const char* file_name) { read_parameter_file(file_name, true); }
