// SPDX-License-Identifier: GPL-3.0-or-later
// Opening book: the book file "open_bk.dat" of sorted fixed-size records,
// its lookup with a weighted random choice, the record's byte layout, and
// the builder that writes the book from a text file of opening lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "const.h"

// ---- Book file ------------------------------------------------------------

constexpr int BOOK_ENTRIES = 10;    // moves a record can hold
constexpr int BOOK_REC_BYTES = 92;  // one record in the file

// One move of a record and how often it was seen from the position.
struct book_entry {
    ::move move;
    std::int32_t weight;
};

// One position of the book. In the file every field is little-endian and
// the fields follow one another without gaps; entries in use come first,
// heaviest first, and unused entries are all zero.
struct book_rec {
    std::uint32_t key_low;   // bits 0-31 of the book key
    std::uint32_t key_high;  // bits 32-63 of the book key
    std::int32_t count;      // entries in use, 0 to 10
    book_entry entries[BOOK_ENTRIES];
};
static_assert(sizeof(book_rec) == BOOK_REC_BYTES, "book_rec must match the 92-byte file record");

// The key a position is filed under: its plain position key (no stage term).
// Key 0 marks an empty slot and is never a book key.
std::uint64_t book_key(const position& p);

// The 64-bit key of a record.
std::uint64_t record_key(const book_rec& rec);

// Writes rec as its 92 file bytes, and reads it back from them.
void encode_book_rec(const book_rec& rec, unsigned char* bytes);
book_rec decode_book_rec(const unsigned char* bytes);

// ---- Lookup ---------------------------------------------------------------

// The seconds clock that seeds the book's random draw; tests replace it.
extern long long (*book_clock)();

// Sum of the weights of rec's entries in use.
long long book_total(const book_rec& rec);

// The entry drawn by r (0 <= r < book_total): the first whose running weight
// sum reaches r; a drawn entry of weight 2 or less gives way to entry 0.
int pick_book_entry(const book_rec& rec, long long r);

// The book file the first form of book_move reads: "open_bk.dat" in the
// current directory unless the console engine was told another.
extern std::string book_file_name;

// A legal move of p drawn from the book file by weight, or the null move
// when the book has none. The first form reads book_file_name. Only a
// regular file is read: anything else in its place (a FIFO, a device, a
// folder) gives the null move at once, with a message on standard error.
move book_move(const position& p);
move book_move(const position& p, const char* file_name);

// ---- Builder ----------------------------------------------------------------

// The builder's limits: positions it can collect, half-moves of a line of
// play it counts, characters of the file name typed at its prompt and of a
// word of the text it keeps.
constexpr int BOOK_SLOTS = 100000;
constexpr int BOOK_LINE_PLIES = 30;
constexpr int BOOK_NAME_CHARS = 19;
constexpr int BOOK_WORD_CHARS = 99;

// Size of the builder's key index: a power of two well above BOOK_SLOTS, so
// that a lookup probes only a slot or two.
constexpr int BOOK_INDEX_SIZE = 1 << 18;
static_assert(BOOK_INDEX_SIZE >= 2 * BOOK_SLOTS && (BOOK_INDEX_SIZE & (BOOK_INDEX_SIZE - 1)) == 0);

// The builder's working table. Slots fill from 0 upwards in the order in
// which new positions are met; a slot of key 0 is empty. The index maps a
// key to its slot (slot number + 1, 0 for none) by open addressing.
struct book_table {
    book_rec* slots;      // BOOK_SLOTS records
    std::int32_t* index;  // BOOK_INDEX_SIZE cells
    int used;             // slots in use: the first empty slot
    int last_slot;        // slot of the last move counted
    long lines;           // lines of play begun, less one
};

// Allocates the working table, all zero; false (and nothing held) when the
// memory is not there.
bool alloc_book_table(book_table& t);

// Releases the working table.
void free_book_table(book_table& t);

// The slot of key, taking the first empty slot when the key is new; -1 when
// the key is 0 or the table is full.
int book_slot(book_table& t, std::uint64_t key);

// Counts one more m from the position of slot: into the entry that holds m
// or the first free one; an eleventh different move is not counted.
void count_book_move(book_rec& slot, move m);

// Reads lines of play from text and counts their moves into t, each line
// from start, writing a progress line to out at every thousandth slot. Stops
// at the end of the text or when the table's last slot has been used.
void read_book_lines(book_table& t, const position& start, std::FILE* text, std::FILE* out);

// Sorts the used slots by key and their moves by weight, and writes every
// slot whose best move was seen at least three times to book_path, whole or
// not at all (through a temporary file beside it). Returns the number of
// records written, or -1 when the file could not be written.
long write_book_file(book_table& t, const char* book_path, std::FILE* out);

// The temporary file a builder of process pid writes the book into before it
// renames it to book_path: book_path followed by ".tmp." and the number.
std::string book_temp_name(const char* book_path, long pid);

// Removes the temporary files of book_path left by builders that no longer
// run (killed while writing); returns how many it removed.
int remove_stale_book_temps(const char* book_path);

// The book builder's console dialogue: asks on out for the name of a text
// file of opening lines and reads it from in (text_name, when not null,
// gives it instead), counts the lines' moves from start and writes the book
// to book_path. A text that yields no move at all (empty, binary, not
// opening lines), or none played three times from one position (one game,
// a few short lines), leaves the old book as it was. Returns 0 when the
// book was written, 1 when no book was written (the reason is told on out).
int build_book(const position& start, std::FILE* in, std::FILE* out, const char* text_name,
               const char* book_path);
