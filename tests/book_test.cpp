// SPDX-License-Identifier: GPL-3.0-or-later
// Book lookup: the record's file layout, finding records by halving steps
// and the final scan, the weighted draw, and damaged or missing files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "book/book.h"
#include "process_util.h"
#include "test_util.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

long long fake_now = 1;
long long fake_clock() { return fake_now; }

// A record for p holding the given moves (coordinates) and weights.
book_rec make_rec(const position& p, const std::vector<std::pair<std::string, int>>& moves)
{
    book_rec rec{};
    const std::uint64_t key = book_key(p);
    rec.key_low = static_cast<std::uint32_t>(key);
    rec.key_high = static_cast<std::uint32_t>(key >> 32);
    rec.count = static_cast<std::int32_t>(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        rec.entries[i].move = find_move(p, moves[i].first);
        EXPECT_NE(rec.entries[i].move, NULL_MOVE) << moves[i].first;
        rec.entries[i].weight = moves[i].second;
    }
    return rec;
}

std::vector<unsigned char> file_bytes(const std::vector<book_rec>& recs)
{
    std::vector<unsigned char> bytes(recs.size() * BOOK_REC_BYTES);
    for (std::size_t i = 0; i < recs.size(); ++i)
        encode_book_rec(recs[i], &bytes[i * BOOK_REC_BYTES]);
    return bytes;
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// The start position and every position one and two half-moves from it,
// in key order, each with its first legal move.
struct book_position {
    position pos;
    move first_legal;
};

std::vector<book_position> opening_positions()
{
    std::vector<book_position> out;
    auto add = [&out](const position& p) {
        move_list list;
        gen_moves(p, list);
        for (int i = 0; i < list.count; ++i) {
            position next = p;
            if (make_move(next, list.entries[i].move)) {
                out.push_back({p, list.entries[i].move});
                return;
            }
        }
    };
    const position start = fen_position(START_FEN);
    add(start);
    move_list first;
    gen_moves(start, first);
    for (int i = 0; i < first.count; ++i) {
        position p1 = start;
        if (!make_move(p1, first.entries[i].move))
            continue;
        add(p1);
        move_list second;
        gen_moves(p1, second);
        for (int j = 0; j < second.count; ++j) {
            position p2 = p1;
            if (make_move(p2, second.entries[j].move))
                add(p2);
        }
    }
    std::sort(out.begin(), out.end(),
              [](const book_position& a, const book_position& b) { return a.pos.key < b.pos.key; });
    return out;
}

book_rec single_move_rec(const book_position& bp, int weight = 5)
{
    book_rec rec{};
    rec.key_low = static_cast<std::uint32_t>(bp.pos.key);
    rec.key_high = static_cast<std::uint32_t>(bp.pos.key >> 32);
    rec.count = 1;
    rec.entries[0] = {bp.first_legal, weight};
    return rec;
}

// Each test gets its own folder for its book files and a fixed clock.
class Book : public ::testing::Test {
  protected:
    void SetUp() override
    {
        init_engine_for_tests();
        std::string templ = (std::filesystem::temp_directory_path() / "quorvel-book-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        fake_now = 1;
        book_clock = fake_clock;
        start = fen_position(START_FEN);
        positions = opening_positions();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Writes recs as a book file and returns its path.
    std::string write_book(const std::vector<book_rec>& recs, const std::string& name = "book.dat")
    {
        write_file(path(name), file_bytes(recs));
        return path(name);
    }

    // A sorted book of the first n opening positions.
    std::string opening_book(std::size_t n)
    {
        std::vector<book_rec> recs;
        for (std::size_t i = 0; i < n; ++i)
            recs.push_back(single_move_rec(positions[i]));
        return write_book(recs);
    }

    // A book holding rec for the start position among other records.
    std::string start_book(const book_rec& rec)
    {
        std::vector<book_rec> recs{rec};
        for (std::size_t i = 0; i < 30; ++i)
            if (positions[i].pos.key != start.key)
                recs.push_back(single_move_rec(positions[i]));
        std::sort(recs.begin(), recs.end(),
                  [](const book_rec& a, const book_rec& b) { return record_key(a) < record_key(b); });
        return write_book(recs);
    }

    // How often each move was drawn at the clock seconds 1..draws.
    std::map<std::string, int> draw_counts(const std::string& file, int draws)
    {
        std::map<std::string, int> counts;
        for (int t = 1; t <= draws; ++t) {
            fake_now = t;
            ++counts[coord_text(book_move(start, file.c_str()))];
        }
        return counts;
    }

    std::string dir;
    position start{};
    std::vector<book_position> positions;
};

TEST(BookRecord, FileLayoutIsLittleEndianWithoutGaps)
{
    book_rec rec{};
    rec.key_low = 0x04030201u;
    rec.key_high = 0x08070605u;
    rec.count = 2;
    rec.entries[0] = {0x0D0C0B0Au, 0x11100F0E};
    rec.entries[9] = {0xA1B2C3D4u, -2};
    unsigned char bytes[BOOK_REC_BYTES];
    encode_book_rec(rec, bytes);
    const unsigned char head[] = {1, 2, 3,    4,    5,    6,    7,    8,    2,    0,
                                  0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11};
    for (std::size_t i = 0; i < sizeof head; ++i)
        EXPECT_EQ(bytes[i], head[i]) << "byte " << i;
    const unsigned char tail[] = {0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF, 0xFF, 0xFF};
    for (std::size_t i = 0; i < sizeof tail; ++i)
        EXPECT_EQ(bytes[84 + i], tail[i]) << "byte " << 84 + i;
    EXPECT_EQ(record_key(rec), 0x0807060504030201ull);

    const book_rec back = decode_book_rec(bytes);
    EXPECT_EQ(back.key_low, rec.key_low);
    EXPECT_EQ(back.key_high, rec.key_high);
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.entries[0].move, rec.entries[0].move);
    EXPECT_EQ(back.entries[9].weight, -2);
}

// Every record of a sorted book is found, whatever its place and the size
// of the book, from two records up.
TEST_F(Book, EveryRecordIsFound)
{
    ASSERT_GT(positions.size(), 400u);
    for (std::size_t i = 1; i < positions.size(); ++i)
        ASSERT_LT(positions[i - 1].pos.key, positions[i].pos.key);
    const std::size_t sizes[] = {
        2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 21, 22, 31, 32, 33, 64, 100, 255, positions.size()};
    for (std::size_t n : sizes) {
        const std::string file = opening_book(n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(book_move(positions[i].pos, file.c_str()), positions[i].first_legal)
                << "record " << i << " of " << n;
    }
}

TEST_F(Book, OneRecordIsNeverSearched)
{
    const std::string file = opening_book(1);
    EXPECT_EQ(book_move(positions[0].pos, file.c_str()), NULL_MOVE);
}

// Keys below the first record, above the last and between records.
TEST_F(Book, AbsentKeyGivesTheNullMove)
{
    const std::size_t n = positions.size();
    std::vector<book_rec> recs;
    for (std::size_t i = 1; i + 1 < n; i += 2)  // odd records only
        recs.push_back(single_move_rec(positions[i]));
    const std::string file = write_book(recs);
    for (std::size_t i = 0; i < n; i += 2)
        ASSERT_EQ(book_move(positions[i].pos, file.c_str()), NULL_MOVE) << "record " << i;
    EXPECT_EQ(book_move(positions[n - 1].pos, file.c_str()), NULL_MOVE);
    EXPECT_EQ(book_move(positions[1].pos, file.c_str()), positions[1].first_legal);
}

TEST_F(Book, ReadsTheBookInTheCurrentFolder)
{
    opening_book(10);
    std::filesystem::rename(path("book.dat"), path("open_bk.dat"));
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const move found = book_move(positions[3].pos);
    std::filesystem::current_path(old);
    EXPECT_EQ(found, positions[3].first_legal);
}

// Weights 10, 6 and 2 (total 18): draws 0..10 give entry 0, 11..16 entry 1,
// and 17 reaches entry 2, whose weight of 2 sends it back to entry 0.
TEST_F(Book, DrawMapsToEntries)
{
    const book_rec rec = make_rec(start, {{"e2e4", 10}, {"d2d4", 6}, {"g1f3", 2}});
    ASSERT_EQ(book_total(rec), 18);
    for (int r = 0; r < 18; ++r)
        EXPECT_EQ(pick_book_entry(rec, r), r <= 10 || r == 17 ? 0 : 1) << "r = " << r;

    const std::map<std::string, int> counts = draw_counts(start_book(rec), 1800);
    EXPECT_EQ(counts.count("g1f3"), 0u);
    EXPECT_EQ(counts.count("0000"), 0u);
    EXPECT_NEAR(counts.at("e2e4") / 1800.0, 12.0 / 18, 0.04);
    EXPECT_NEAR(counts.at("d2d4") / 1800.0, 6.0 / 18, 0.04);
}

// Weights 30 and 10 split the draws 31 : 9 (a draw equal to a running sum
// stays with that entry); a zero weight is never drawn.
TEST_F(Book, DrawsFollowTheWeights)
{
    const book_rec rec = make_rec(start, {{"e2e4", 30}, {"d2d4", 10}, {"c2c4", 0}});
    const std::map<std::string, int> counts = draw_counts(start_book(rec), 4000);
    EXPECT_EQ(counts.count("c2c4"), 0u);
    EXPECT_EQ(counts.at("e2e4") + counts.at("d2d4"), 4000);
    EXPECT_NEAR(counts.at("e2e4") / 4000.0, 31.0 / 40, 0.03);
}

TEST_F(Book, SameSecondDrawsTheSameMove)
{
    const std::string file = start_book(make_rec(start, {{"e2e4", 10}, {"d2d4", 10}, {"c2c4", 10}}));
    std::map<std::string, int> seen;
    for (int t = 100; t < 160; ++t) {
        fake_now = t;
        const move first = book_move(start, file.c_str());
        EXPECT_EQ(book_move(start, file.c_str()), first) << "second " << t;
        ++seen[coord_text(first)];
    }
    EXPECT_EQ(seen.size(), 3u);  // and the clock does change the draw
}

TEST_F(Book, BestWeightMustBeAboveTwo)
{
    struct Case {
        int weight;
        bool found;
    };
    for (const Case c : {Case{3, true}, Case{2, false}, Case{0, false}, Case{-7, false}}) {
        const std::string file = start_book(make_rec(start, {{"e2e4", c.weight}}));
        EXPECT_EQ(book_move(start, file.c_str()), c.found ? find_move(start, "e2e4") : NULL_MOVE)
            << "weight " << c.weight;
    }
}

// A stored move the position does not allow gives no book move.
TEST_F(Book, IllegalStoredMoveIsRejected)
{
    struct Case {
        const char* fen;
        move stored;
        bool legal;
        const char* what;
    };
    const position pinned = fen_position("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1");
    const Case cases[] = {
        {START_FEN, make_move_value(E2, E5, PAWN_PUSH), false, "no such move"},
        {START_FEN, make_move_value(E2, E4), false, "right squares, wrong flags"},
        {START_FEN, make_move_value(E7, E5, DOUBLE_PUSH), false, "the other side's move"},
        {START_FEN, find_move(start, "e2e4"), true, "a legal move"},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", find_move(pinned, "e1f2"), false, "king into check"},
        {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", find_move(pinned, "e1f1"), true, "king out of reach"},
    };
    ASSERT_NE(find_move(pinned, "e1f2"), NULL_MOVE);  // the generator does produce it
    for (const Case& c : cases) {
        const position p = fen_position(c.fen);
        book_rec rec{};
        rec.key_low = static_cast<std::uint32_t>(p.key);
        rec.key_high = static_cast<std::uint32_t>(p.key >> 32);
        rec.count = 1;
        rec.entries[0] = {c.stored, 9};
        std::vector<book_rec> recs{rec, single_move_rec(positions[0]), single_move_rec(positions[1])};
        std::sort(recs.begin(), recs.end(),
                  [](const book_rec& a, const book_rec& b) { return record_key(a) < record_key(b); });
        const std::string file = write_book(recs);
        EXPECT_EQ(book_move(p, file.c_str()), c.legal ? c.stored : NULL_MOVE) << c.what;
    }
}

TEST_F(Book, DamagedCountOrWeightsGiveNoFalseMove)
{
    struct Case {
        int count;
        int weights[3];
        const char* what;
    };
    const Case cases[] = {
        {0, {9, 9, 9}, "count 0"},
        {11, {9, 9, 9}, "count 11"},
        {-1, {9, 9, 9}, "negative count"},
        {0x7FFFFFFF, {9, 9, 9}, "huge count"},
        {3, {9, -100, 50}, "negative weight"},
        {3, {9, -2000000000, -2000000000}, "negative total"},
        {3, {2000000000, 2000000000, 2000000000}, "total beyond 32 bits"},
    };
    const move legal[] = {find_move(start, "e2e4"), find_move(start, "d2d4"), find_move(start, "c2c4")};
    for (const Case& c : cases) {
        book_rec rec =
            make_rec(start, {{"e2e4", c.weights[0]}, {"d2d4", c.weights[1]}, {"c2c4", c.weights[2]}});
        rec.count = c.count;
        const std::string file = start_book(rec);
        for (int t = 1; t <= 50; ++t) {
            fake_now = t;
            const move m = book_move(start, file.c_str());
            const bool ok = m == NULL_MOVE || m == legal[0] || m == legal[1] || m == legal[2];
            EXPECT_TRUE(ok) << c.what;
            if (c.count < 1 || c.count > BOOK_ENTRIES) {
                EXPECT_EQ(m, NULL_MOVE) << c.what;
            }
        }
    }
}

TEST_F(Book, MissingEmptyAndShortFiles)
{
    EXPECT_EQ(book_move(start, path("absent.dat").c_str()), NULL_MOVE);
    EXPECT_EQ(book_move(start, nullptr), NULL_MOVE);
    write_file(path("empty.dat"), {});
    EXPECT_EQ(book_move(start, path("empty.dat").c_str()), NULL_MOVE);

    // Less than one record, even when the bytes begin with the right key.
    const std::vector<unsigned char> one = file_bytes({make_rec(start, {{"e2e4", 9}})});
    for (std::size_t size : {std::size_t{8}, std::size_t{91}}) {
        write_file(path("short.dat"), std::vector<unsigned char>(one.begin(), one.begin() + size));
        EXPECT_EQ(book_move(start, path("short.dat").c_str()), NULL_MOVE) << size << " bytes";
    }
    // A folder is not a book.
    EXPECT_EQ(book_move(start, dir.c_str()), NULL_MOVE);
}

// A FIFO, a device or a folder in the book's place is refused at once: the
// lookup runs in a copy of the process, so that one blocked on the FIFO
// cannot hang the tests.
TEST_F(Book, OnlyARegularFileIsRead)
{
    static std::string fifo;
    fifo = path("fifo.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    static position from;
    from = start;
    EXPECT_EQ(run_forked(
                  [] {
                      return book_move(from, fifo.c_str()) == NULL_MOVE &&
                             book_move(from, "/dev/zero") == NULL_MOVE &&
                             book_move(from, fifo.c_str()) == NULL_MOVE;
                  },
                  5000),
              1);
}

// The console engine with FIFOs for its parameter file, its book and the
// book it is told to use: it answers every command and plays.
TEST_F(Book, FifosInPlaceOfTheDataFilesNeverStallTheEngine)
{
    for (const char* name : {"search.par", "open_bk.dat", "other.dat"})
        ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0) << name;
    child_process engine;
    ASSERT_TRUE(start_process(engine, {QUORVEL_UCI}, dir));
    send_line(engine, "uci");
    EXPECT_TRUE(wait_for(engine, "uciok", nullptr, 5000));
    send_line(engine, "isready");
    EXPECT_TRUE(wait_for(engine, "readyok", nullptr, 5000));
    for (const std::string& book : {std::string("open_bk.dat"), path("other.dat")}) {
        send_line(engine, "setoption name BookFile value " + book);
        send_line(engine, "position startpos");
        send_line(engine, "go depth 2");
        EXPECT_TRUE(wait_for(engine, "bestmove ", nullptr, 5000)) << book;
    }
    send_line(engine, "quit");
    EXPECT_EQ(finish_process(engine, 5000), 0);
}

// A partial record at the end is not part of the book: the whole records
// before it are found, the cut one is not.
TEST_F(Book, TruncatedFileUsesOnlyWholeRecords)
{
    const std::size_t n = 40;
    std::vector<book_rec> recs;
    for (std::size_t i = 0; i < n; ++i)
        recs.push_back(single_move_rec(positions[i]));
    const std::vector<unsigned char> bytes = file_bytes(recs);
    for (std::size_t cut : {std::size_t{1}, std::size_t{50}, std::size_t{91}}) {
        write_file(path("cut.dat"), std::vector<unsigned char>(bytes.begin(), bytes.end() - cut));
        for (std::size_t i = 0; i + 1 < n; ++i)
            ASSERT_EQ(book_move(positions[i].pos, path("cut.dat").c_str()), positions[i].first_legal)
                << "record " << i << ", cut " << cut;
        EXPECT_EQ(book_move(positions[n - 1].pos, path("cut.dat").c_str()), NULL_MOVE) << "cut " << cut;
    }
}

// Out of order the search may miss records, but it never answers for a
// position with another position's move.
TEST_F(Book, UnsortedKeysGiveNoFalseMatch)
{
    std::vector<book_rec> recs;
    for (std::size_t i = 0; i < 100; ++i)
        recs.push_back(single_move_rec(positions[i]));
    std::mt19937 rng(12345);
    std::shuffle(recs.begin(), recs.end(), rng);
    const std::string file = write_book(recs);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const move m = book_move(positions[i].pos, file.c_str());
        if (i < 100)
            EXPECT_TRUE(m == NULL_MOVE || m == positions[i].first_legal) << "record " << i;
        else
            EXPECT_EQ(m, NULL_MOVE) << "position " << i;
    }
}

// The format allows one record per key; if a file repeats one, the lookup
// still answers with that position's move.
TEST_F(Book, RepeatedKeyStillAnswersForItsPosition)
{
    std::vector<book_rec> recs;
    for (std::size_t i = 0; i < 50; ++i) {
        recs.push_back(single_move_rec(positions[i]));
        if (i == 20)
            for (int copy = 0; copy < 3; ++copy)
                recs.push_back(single_move_rec(positions[i]));
    }
    const std::string file = write_book(recs);
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_EQ(book_move(positions[i].pos, file.c_str()), positions[i].first_legal) << "record " << i;
}

// Zeroed records and random bytes around a few real keys: every answer is
// the null move or a legal move of the position.
TEST_F(Book, GarbageFilesNeverGiveAnIllegalMove)
{
    write_file(path("zero.dat"), std::vector<unsigned char>(BOOK_REC_BYTES * 20, 0));
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(book_move(positions[i].pos, path("zero.dat").c_str()), NULL_MOVE);

    std::mt19937 rng(2024);
    int answered = 0;
    for (int round = 0; round < 200; ++round) {
        const std::size_t size = rng() % (BOOK_REC_BYTES * 30);
        std::vector<unsigned char> bytes(size);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(rng());
        // Plant the keys of a few positions, with random moves and weights.
        for (std::size_t at = 0; at + BOOK_REC_BYTES <= size; at += BOOK_REC_BYTES) {
            if (rng() % 3 != 0)
                continue;
            const book_position& planted = positions[rng() % 8];
            unsigned char* rec = &bytes[at];
            for (int k = 0; k < 8; ++k)
                rec[k] = static_cast<unsigned char>(planted.pos.key >> (8 * k));
            if (rng() % 2 == 0) {
                rec[8] = static_cast<unsigned char>(rng() % 12);
                rec[9] = rec[10] = rec[11] = 0;
            }
            if (rng() % 2 == 0) {  // a real move of some position in entry 0, weight 9
                const move m = positions[rng() % 8].first_legal;
                for (int k = 0; k < 4; ++k)
                    rec[12 + k] = static_cast<unsigned char>(m >> (8 * k));
                rec[16] = 9;
                rec[17] = rec[18] = rec[19] = 0;
            }
        }
        write_file(path("garbage.dat"), bytes);
        for (std::size_t i = 0; i < 8; ++i) {
            fake_now = round * 8 + static_cast<long long>(i);
            const move m = book_move(positions[i].pos, path("garbage.dat").c_str());
            if (m == NULL_MOVE)
                continue;
            ++answered;
            position next = positions[i].pos;
            EXPECT_EQ(make_move(next, m), 1) << "round " << round << ", move " << coord_text(m);
        }
    }
    EXPECT_GT(answered, 0);  // the planted records were reached
}

}  // namespace
