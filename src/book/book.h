// Opening book: the book file "open_bk.dat" of sorted fixed-size records,
// its lookup with a weighted random choice, and the record's byte layout
// shared with the book builder.
#pragma once

#include <cstdint>
#include <string>

#include "const.h"

// ---- Book file ------------------------------------------------------------

constexpr int BOOK_ENTRIES = 10;     // moves a record can hold
constexpr int BOOK_REC_BYTES = 92;   // one record in the file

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
// when the book has none. The first form reads book_file_name.
move book_move(const position& p);
move book_move(const position& p, const char* file_name);
