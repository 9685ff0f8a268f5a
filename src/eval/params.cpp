// The evaluation and search parameters with their defaults, and the reader
// of the parameter file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
int KING_PROXIMITY_1;
int KING_PROXIMITY_2;
int piece_value[7];
int lazy_eval_cutoff[4];

namespace {

struct parameter {
    const char* name;
    int* value;
    int default_value;
};

// Every key of the file, in the order the reader tests them.
const parameter parameters[] = {
    {"BAD_BISHOP", &BAD_BISHOP, 6},
    {"DOUBLED_PAWN", &DOUBLED_PAWN, 8},
    {"WEAK_PAWN", &WEAK_PAWN, 5},
    {"BACKWARD_PAWN", &BACKWARD_PAWN, 7},
    {"PAWN_ISLAND", &PAWN_ISLAND, 8},
    {"PASSED_PAWN", &PASSED_PAWN, 10},
    {"BISHOP_PAIR", &BISHOP_PAIR, 15},
    {"CONNECTED_ROOKS", &CONNECTED_ROOKS, 10},
    {"CONNECTED_PASSED_PAWNS", &CONNECTED_PASSED_PAWNS, 400},
    {"OPEN_FILE_BONUS", &OPEN_FILE_BONUS, 10},
    {"HALF_OPEN_FILE_BONUS", &HALF_OPEN_FILE_BONUS, 5},
    {"CASTLING_BONUS", &CASTLING_BONUS, 15},
    {"ROOK_ON_OPEN_FILE_NEAR_KING", &ROOK_ON_OPEN_FILE_NEAR_KING, 15},
    {"PAWN_VALUE", &piece_value[PAWN], 100},
    {"KNIGHT_VALUE", &piece_value[KNIGHT], 330},
    {"BISHOP_VALUE", &piece_value[BISHOP], 330},
    {"ROOK_VALUE", &piece_value[ROOK], 550},
    {"QUEEN_VALUE", &piece_value[QUEEN], 1000},
    {"KING_VALUE", &piece_value[KING], 10000},
    {"LAZY_EVAL_CUTOFF_OPENING", &lazy_eval_cutoff[OPENING], 150},
    {"LAZY_EVAL_CUTOFF_EARLY_MID", &lazy_eval_cutoff[EARLY_MID], 300},
    {"LAZY_EVAL_CUTOFF_LATE_MID", &lazy_eval_cutoff[LATE_MID], 600},
    {"LAZY_EVAL_CUTOFF_ENDGAME", &lazy_eval_cutoff[ENDGAME], 1000},
    {"EXTENSION_THRESHOLD", &EXTENSION_THRESHOLD, 12},
    {"CAPTURE_EXTENSION", &CAPTURE_EXTENSION, 0},
    {"CHECK_EXTENSION", &CHECK_EXTENSION, 12},
    {"PAWN_PUSH_EXTENSION", &PAWN_PUSH_EXTENSION, 9},
    {"RECAPTURE_EXTENSION", &RECAPTURE_EXTENSION, 12},
    {"INITIAL_EXTENSION", &INITIAL_EXTENSION, 3},
    {"MATE_EXTENSION", &MATE_EXTENSION, 12},
    {"NULL_MOVE_REDUCTION", &NULL_MOVE_REDUCTION, 2},
    {"RAZORING_DEPTH", &RAZORING_DEPTH, 1},
    {"KING_PROXIMITY_1", &KING_PROXIMITY_1, 8},
    {"KING_PROXIMITY_2", &KING_PROXIMITY_2, 5},
};
static_assert(sizeof parameters / sizeof parameters[0] == 34);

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

// Reads a decimal integer word; a word that is not one leaves the value.
void read_value(std::FILE* f, int& value)
{
    char buf[WORD_SIZE];
    if (!read_word(f, buf))
        return;
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 10);
    if (end == buf || *end != '\0')
        return;
    if (v > 2147483647L)
        value = 2147483647;
    else if (v < -2147483647L - 1)
        value = -2147483647 - 1;
    else
        value = static_cast<int>(v);
}

}  // namespace

void reset_parameters()
{
    piece_value[EMPTY] = 0;
    for (const parameter& p : parameters)
        *p.value = p.default_value;
}

// Defaults are in force before anything reads the file.
static const bool defaults_set = (reset_parameters(), true);

void read_parameters() { read_parameters("search.par"); }

void read_parameters(const char* file_name)
{
    std::FILE* f = std::fopen(file_name, "r");
    if (!f) {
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
        read_value(f, *found->value);
        if (found->value == &NULL_MOVE_REDUCTION && NULL_MOVE_REDUCTION < 0)
            NULL_MOVE_REDUCTION = 0;
    }
    std::fclose(f);
}
