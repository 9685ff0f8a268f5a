// SPDX-License-Identifier: GPL-3.0-or-later
// Book lookup: finds the position's record by seeking in the sorted book
// file (the book is never loaded into memory) and draws one of its moves in
// proportion to how often it was played.
#include "book/book.h"

#include <cstdio>
#include <ctime>

#include "board/board.h"
#include "data_file.h"

namespace {

// The book's own generator instance, apart from the one behind the key
// tables; every lookup reseeds it from the clock.
random_generator book_generator;

// The last book file refused for not being a regular file.
std::string refused_book;

long long system_seconds() { return static_cast<long long>(std::time(nullptr)); }

std::uint32_t get_u32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void put_u32(unsigned char* b, std::uint32_t v)
{
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}

// Reads the record at index; false when it cannot be read whole.
bool read_record(std::FILE* file, long long index, book_rec& rec)
{
    unsigned char bytes[BOOK_REC_BYTES];
    if (std::fseek(file, static_cast<long>(index * BOOK_REC_BYTES), SEEK_SET) != 0)
        return false;
    if (std::fread(bytes, BOOK_REC_BYTES, 1, file) != 1)
        return false;
    rec = decode_book_rec(bytes);
    return true;
}

// Number of whole records in the file; a trailing partial record is ignored.
long long record_count(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file);
    return size > 0 ? size / BOOK_REC_BYTES : 0;
}

// Looks key up in the open book file with halving steps and, once the step
// is down to one upwards, a scan of the ten records either side. Fills rec
// and returns true when a record with the key was read.
bool find_record(std::FILE* file, std::uint64_t key, book_rec& rec)
{
    const long long n = record_count(file);
    long long pos = 0;
    long long step = n / 2;  // a book of one record is never searched
    while (step != 0) {
        pos += step;
        if (pos < 0 || pos >= n || !read_record(file, pos, rec))
            return false;  // ran off the file, or a read failed
        if (record_key(rec) == key)
            return true;
        if (step == 1) {
            for (long long i = pos - 10; i <= pos + 10; ++i) {
                if (i < 0 || i >= n)
                    continue;
                if (!read_record(file, i, rec))
                    return false;
                if (record_key(rec) == key)
                    return true;
            }
            return false;
        }
        const long long next = (step < 0 ? -step : step) / 2;
        step = next < 1 ? 1 : next;
        if (record_key(rec) > key)
            step = -step;
    }
    return false;
}

}  // namespace

long long (*book_clock)() = system_seconds;

std::uint64_t book_key(const position& p) { return p.key; }

std::uint64_t record_key(const book_rec& rec)
{
    return static_cast<std::uint64_t>(rec.key_high) << 32 | rec.key_low;
}

void encode_book_rec(const book_rec& rec, unsigned char* bytes)
{
    put_u32(bytes, rec.key_low);
    put_u32(bytes + 4, rec.key_high);
    put_u32(bytes + 8, static_cast<std::uint32_t>(rec.count));
    for (int i = 0; i < BOOK_ENTRIES; ++i) {
        put_u32(bytes + 12 + 8 * i, rec.entries[i].move);
        put_u32(bytes + 16 + 8 * i, static_cast<std::uint32_t>(rec.entries[i].weight));
    }
}

book_rec decode_book_rec(const unsigned char* bytes)
{
    book_rec rec;
    rec.key_low = get_u32(bytes);
    rec.key_high = get_u32(bytes + 4);
    rec.count = static_cast<std::int32_t>(get_u32(bytes + 8));
    for (int i = 0; i < BOOK_ENTRIES; ++i) {
        rec.entries[i].move = get_u32(bytes + 12 + 8 * i);
        rec.entries[i].weight = static_cast<std::int32_t>(get_u32(bytes + 16 + 8 * i));
    }
    return rec;
}

long long book_total(const book_rec& rec)
{
    const int count = rec.count < 0 ? 0 : rec.count > BOOK_ENTRIES ? BOOK_ENTRIES : rec.count;
    long long total = 0;
    for (int i = 0; i < count; ++i)
        total += rec.entries[i].weight;
    return total;
}

int pick_book_entry(const book_rec& rec, long long r)
{
    const int count = rec.count < 0 ? 0 : rec.count > BOOK_ENTRIES ? BOOK_ENTRIES : rec.count;
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += rec.entries[i].weight;
        if (sum >= r)
            // Rare moves are not worth playing: their share goes to the
            // most frequent one.
            return rec.entries[i].weight <= 2 ? 0 : i;
    }
    return 0;  // only a damaged record (negative weights) gets here
}

std::string book_file_name = "open_bk.dat";

move book_move(const position& p) { return book_move(p, book_file_name.c_str()); }

move book_move(const position& p, const char* file_name)
{
    move_list list;
    gen_moves(p, list);

    // A negative seed makes the generator start afresh from the clock, so
    // two lookups within the same second draw the same number.
    const long long now = book_clock();
    const std::int32_t seed = -static_cast<std::int32_t>(now & 0x7FFFFFFF);

    const std::uint64_t key = book_key(p);
    if (key == 0 || file_name == nullptr)
        return NULL_MOVE;
    data_file_problem problem;
    std::FILE* file = open_data_file(file_name, "rb", &problem);
    if (file == nullptr) {
        // A missing book is normal; anything else in its place is worth a
        // word, once for as long as it stays there.
        if (problem == DATA_FILE_NOT_REGULAR && refused_book != file_name) {
            std::fprintf(stderr, "%s is not a regular file: no book\n", file_name);
            refused_book = file_name;
        }
        return NULL_MOVE;
    }
    refused_book.clear();
    book_rec rec;
    const bool found = find_record(file, key, rec);
    std::fclose(file);

    // A count outside 1..10 can only come from a damaged file.
    if (!found || rec.count < 1 || rec.count > BOOK_ENTRIES || rec.entries[0].weight <= 2)
        return NULL_MOVE;

    book_generator.state = seed;
    const long long total = book_total(rec);
    const long long r = static_cast<long long>(static_cast<double>(random_uniform(book_generator)) *
                                               static_cast<double>(total));
    const move m = rec.entries[pick_book_entry(rec, r)].move;
    return is_legal_move(p, list, m) ? m : NULL_MOVE;
}
