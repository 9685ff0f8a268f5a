// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the book lookup on arbitrary "open_bk.dat" bytes. The input
// is up to 30 move-choice bytes ended by a zero byte (the position looked
// up), a control byte, a record index and the file's bytes. The control
// byte can file that record under the position's key, turn its moves into
// legal moves of the position, and sort the records as a real book is, so
// that the search and the draw are reached. A move returned must be legal.
// From a sorted book of two or more records with unique keys, it must come
// from the position's record, and a record whose first weight is above 2
// and whose moves are all legal must give a move.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "fuzz_util.h"
#include "notation/notation.h"

namespace {

constexpr int PLANT_KEY = 1;
constexpr int LEGAL_MOVES = 2;
constexpr int SORT_RECORDS = 4;

long long fuzz_seconds = 1;
long long fuzz_clock() { return fuzz_seconds; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    byte_reader in{data, size, 0};
    const position p = play_from_bytes(in, 30);
    const int control = in.next();
    const int index = in.next();
    fuzz_seconds = 1 + (control >> 3);
    book_clock = fuzz_clock;

    std::vector<unsigned char> bytes(in.rest(), in.rest() + in.left());
    const std::size_t records = bytes.size() / BOOK_REC_BYTES;
    std::vector<book_rec> recs(records);
    for (std::size_t i = 0; i < records; ++i)
        recs[i] = decode_book_rec(&bytes[i * BOOK_REC_BYTES]);

    const std::uint64_t key = book_key(p);
    move legal[MAX_MOVES];
    const int legal_count = legal_moves(p, legal);
    if (records && (control & PLANT_KEY)) {
        book_rec& rec = recs[static_cast<std::size_t>(index) % records];
        rec.key_low = static_cast<std::uint32_t>(key);
        rec.key_high = static_cast<std::uint32_t>(key >> 32);
        if ((control & LEGAL_MOVES) && legal_count)
            for (book_entry& e : rec.entries)
                e.move = legal[e.move % static_cast<std::uint32_t>(legal_count)];
    }
    if (control & SORT_RECORDS)
        std::stable_sort(recs.begin(), recs.end(),
                         [](const book_rec& a, const book_rec& b) { return record_key(a) < record_key(b); });
    for (std::size_t i = 0; i < records; ++i)
        encode_book_rec(recs[i], &bytes[i * BOOK_REC_BYTES]);

    static const std::string path = scratch_file("book");
    write_bytes(path, bytes.data(), bytes.size());
    const move m = book_move(p, path.c_str());
    std::remove(path.c_str());

    const std::string where = position_to_fen(p) + " with " + std::to_string(records) + " records";
    FUZZ_CHECK(m == NULL_MOVE || is_legal_move(p, m), where + ": book move " + coordinate_text(m));

    // With the records in order and no key twice, the position's record,
    // if there is one, is the one the lookup must use.
    bool ordered = true;
    const book_rec* own = nullptr;
    for (std::size_t i = 0; i < records; ++i) {
        if (i && record_key(recs[i - 1]) >= record_key(recs[i]))
            ordered = false;
        if (record_key(recs[i]) == key)
            own = &recs[i];
    }
    // A book of one record is never searched.
    if (!ordered || own == nullptr || records < 2)
        return 0;
    bool from_record = false, all_legal = own->count >= 1 && own->count <= BOOK_ENTRIES;
    for (int i = 0; all_legal && i < own->count; ++i)
        all_legal = is_legal_move(p, own->entries[i].move);
    for (int i = 0; i < BOOK_ENTRIES && i < own->count; ++i)
        from_record = from_record || own->entries[i].move == m;
    FUZZ_CHECK(m == NULL_MOVE || from_record, where + ": move not in the record " + coordinate_text(m));
    if (all_legal && own->entries[0].weight > 2)
        FUZZ_CHECK(m != NULL_MOVE, where + ": record with legal moves gives no move");
    return 0;
}
