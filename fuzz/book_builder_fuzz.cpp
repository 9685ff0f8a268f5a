// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the book builder on an arbitrary text of opening lines. The
// book it writes must hold exactly the records that a plain reading of the
// text gives: every "[" word starts a line of play from the start position
// and ends its text line, words starting with 1-9 are skipped, the first 30
// half-moves of a line are counted until a word that is not a legal move,
// a position keeps its first ten moves, and a position is written, in key
// order with its moves heaviest first, when its best move was seen more
// than twice.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "fuzz_util.h"
#include "notation/notation.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Moves seen from one position, in the order first met, with their counts.
using seen_moves = std::vector<book_entry>;

// The records the text should give, by key.
std::map<std::uint64_t, seen_moves> expected_records(const std::string& text, long& lines)
{
    const position start = start_position();
    std::map<std::uint64_t, seen_moves> seen;
    position working = start;
    int ply = 0;
    lines = -1;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        for (std::size_t i = 0; i < line.size();) {
            if (is_space(line[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && !is_space(line[j]))
                ++j;
            const std::string word = line.substr(i, std::min<std::size_t>(j - i, BOOK_WORD_CHARS));
            i = j;
            if (word[0] == '[') {
                ++lines;
                ply = 0;
                working = start;
                break;  // the rest of its text line is not moves
            }
            if (word[0] >= '1' && word[0] <= '9')
                continue;
            if (++ply > BOOK_LINE_PLIES)
                continue;
            const move m = parse_move(working, word.c_str());
            if (m == NULL_MOVE) {
                ply = BOOK_LINE_PLIES + 1;
                continue;
            }
            seen_moves& moves = seen[book_key(working)];
            auto found =
                std::find_if(moves.begin(), moves.end(), [m](const book_entry& e) { return e.move == m; });
            if (found != moves.end())
                ++found->weight;
            else if (moves.size() < BOOK_ENTRIES)
                moves.push_back({m, 1});
            make_move(working, m);
        }
    }
    return seen;
}

// The bytes of the book those records make.
std::vector<unsigned char> expected_book(std::map<std::uint64_t, seen_moves>& seen)
{
    std::vector<unsigned char> bytes;
    for (auto& [key, moves] : seen) {
        std::stable_sort(moves.begin(), moves.end(),
                         [](const book_entry& a, const book_entry& b) { return a.weight > b.weight; });
        if (moves[0].weight <= 2)
            continue;
        book_rec rec{};
        rec.key_low = static_cast<std::uint32_t>(key);
        rec.key_high = static_cast<std::uint32_t>(key >> 32);
        rec.count = static_cast<std::int32_t>(moves.size());
        std::copy(moves.begin(), moves.end(), rec.entries);
        unsigned char record[BOOK_REC_BYTES];
        encode_book_rec(rec, record);
        bytes.insert(bytes.end(), record, record + BOOK_REC_BYTES);
    }
    return bytes;
}

std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// A short description of the first record where the books differ.
std::string first_difference(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want)
{
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "books of " + std::to_string(got.size() / BOOK_REC_BYTES) + " and " +
           std::to_string(want.size() / BOOK_REC_BYTES) + " records differ in record " +
           std::to_string(i / BOOK_REC_BYTES) + " byte " + std::to_string(i % BOOK_REC_BYTES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    static const std::string text_path = scratch_file("book-text");
    static const std::string book_path = scratch_file("book-built");
    static std::FILE* quiet = std::fopen("/dev/null", "w");
    write_bytes(text_path, data, size);

    // One table for the whole run, cleared as a new one starts: a fresh
    // 10 MB table for every input would cost more than the builder.
    static book_table t{};
    if (t.slots == nullptr && !alloc_book_table(t))
        fuzz_fail("book table allocated", "no memory");
    std::memset(t.slots, 0, sizeof(book_rec) * static_cast<std::size_t>(t.used));
    std::memset(t.index, 0, sizeof(std::int32_t) * BOOK_INDEX_SIZE);
    t.used = 0;
    t.last_slot = 0;
    t.lines = -1;
    std::FILE* text = std::fopen(text_path.c_str(), "r");
    if (text == nullptr)
        fuzz_fail("text opens", text_path);
    read_book_lines(t, start_position(), text, quiet);
    std::fclose(text);
    std::remove(text_path.c_str());
    const long lines = t.lines;
    const long written = write_book_file(t, book_path.c_str(), quiet);

    const std::string input(reinterpret_cast<const char*>(data), size);
    long expected_lines = 0;
    std::map<std::uint64_t, seen_moves> seen = expected_records(input, expected_lines);
    const std::vector<unsigned char> want = expected_book(seen);
    const std::vector<unsigned char> got = file_bytes(book_path);
    std::remove(book_path.c_str());
    FUZZ_CHECK(lines == expected_lines,
               std::to_string(lines) + " lines, not " + std::to_string(expected_lines));
    FUZZ_CHECK(written == static_cast<long>(want.size() / BOOK_REC_BYTES),
               std::to_string(written) + " records written");
    FUZZ_CHECK(got == want, first_difference(got, want));
    return 0;
}
