// SPDX-License-Identifier: GPL-3.0-or-later
// Book builder: counting moves of opening lines into records, the limits on
// lines, moves and positions, the text's headers, numbers and bad words, the
// console dialogue and its messages, and a book written whole or not at all.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "book/book.h"
#include "notation/notation.h"
#include "test_util.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

long long fake_now = 1;
long long fake_clock() { return fake_now; }

// What one run of the builder left behind.
struct build_run {
    int status;
    std::string said;  // everything written to the console
    bool book_exists;
    std::vector<unsigned char> bytes;  // the book file
    std::vector<book_rec> records;
};

std::vector<unsigned char> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The position after the moves (coordinates) from the start.
position after(const std::vector<std::string>& moves)
{
    position p = fen_position(START_FEN);
    for (const std::string& m : moves) {
        const move found = find_move(p, m);
        EXPECT_NE(found, NULL_MOVE) << m;
        EXPECT_EQ(make_move(p, found), 1) << m;
    }
    return p;
}

// A record for the position after `moves` with the given moves and weights.
book_rec rec_of(const std::vector<std::string>& moves,
                const std::vector<std::pair<std::string, int>>& entries)
{
    const position p = after(moves);
    book_rec rec{};
    rec.key_low = static_cast<std::uint32_t>(book_key(p));
    rec.key_high = static_cast<std::uint32_t>(book_key(p) >> 32);
    rec.count = static_cast<std::int32_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        rec.entries[i] = {find_move(p, entries[i].first), entries[i].second};
    return rec;
}

std::vector<book_rec> sorted(std::vector<book_rec> recs)
{
    std::sort(recs.begin(), recs.end(),
              [](const book_rec& a, const book_rec& b) { return record_key(a) < record_key(b); });
    return recs;
}

std::vector<unsigned char> encoded(const std::vector<book_rec>& recs)
{
    std::vector<unsigned char> bytes(recs.size() * BOOK_REC_BYTES);
    for (std::size_t i = 0; i < recs.size(); ++i)
        encode_book_rec(recs[i], &bytes[i * BOOK_REC_BYTES]);
    return bytes;
}

// The record of the position after `moves`, or a record of count -1.
book_rec find_rec(const std::vector<book_rec>& recs, const std::vector<std::string>& moves)
{
    const std::uint64_t key = book_key(after(moves));
    for (const book_rec& r : recs)
        if (record_key(r) == key)
            return r;
    book_rec none{};
    none.count = -1;
    return none;
}

// The record's moves as "e2e4:3 d2d4:3".
std::string entries_text(const book_rec& rec)
{
    std::string s;
    for (int i = 0; i < rec.count; ++i)
        s += (i ? " " : "") + coord_text(rec.entries[i].move) + ":" + std::to_string(rec.entries[i].weight);
    return rec.count < 0 ? "absent" : s;
}

std::string repeat(const std::string& text, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += text;
    return s;
}

// Lines of random legal play from the start in coordinates: the moves of
// each line, and each line as text behind its header.
struct random_lines {
    std::vector<std::vector<std::string>> moves;
    std::vector<std::string> texts;
};

std::string joined(const std::vector<std::string>& texts)
{
    std::string s;
    for (const std::string& t : texts)
        s += t;
    return s;
}

random_lines make_random_lines(int lines, int plies, unsigned seed)
{
    random_lines out;
    std::mt19937 rng(seed);
    const position start = fen_position(START_FEN);
    for (int l = 0; l < lines; ++l) {
        position p = start;
        std::string text = "[Line " + std::to_string(l) + "]\n";
        out.moves.emplace_back();
        for (int ply = 0; ply < plies; ++ply) {
            const std::vector<move> legal = legal_moves(p);
            if (legal.empty())
                break;
            const move m = legal[rng() % legal.size()];
            text += coord_text(m) + (ply % 10 == 9 ? "\n" : " ");
            out.moves.back().push_back(coord_text(m));
            make_move(p, m);
        }
        out.texts.push_back(text + "\n");
    }
    return out;
}

// Each test builds in its own folder with a fixed clock for the lookups.
class BookBuilder : public ::testing::Test {
  protected:
    void SetUp() override
    {
        init_engine_for_tests();
        std::string templ = (std::filesystem::temp_directory_path() / "quorvel-builder-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        start = fen_position(START_FEN);
        fake_now = 1;
        book_clock = fake_clock;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    void write_text(const std::string& name, const std::string& text)
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // Runs the builder: with typed == nullptr the text file's full path is
    // given as an argument, otherwise typed is what the user types at the
    // prompt, in the folder of the files.
    build_run build(const std::string& text, const char* typed = nullptr)
    {
        write_text("lines.txt", text);
        return run(typed, typed ? nullptr : path("lines.txt").c_str());
    }

    build_run run(const char* typed, const char* text_name)
    {
        build_run result{};
        std::string input = typed ? typed : "";
        std::FILE* in = fmemopen(input.data(), input.size() + 1, "r");
        char* said = nullptr;
        std::size_t said_size = 0;
        std::FILE* out = open_memstream(&said, &said_size);
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        result.status = build_book(start, in, out, text_name, "open_bk.dat");
        std::filesystem::current_path(old);
        std::fclose(in);
        std::fclose(out);
        result.said.assign(said, said_size);
        std::free(said);
        result.book_exists = std::filesystem::exists(path("open_bk.dat"));
        result.bytes = read_bytes(path("open_bk.dat"));
        for (std::size_t at = 0; at + BOOK_REC_BYTES <= result.bytes.size(); at += BOOK_REC_BYTES)
            result.records.push_back(decode_book_rec(&result.bytes[at]));
        return result;
    }

    // Runs the console program in the test's folder with args (shell words);
    // returns its wait status, with what it printed in said.
    int run_program(const std::string& args, std::string& said) const
    {
        // A builder blocked on its input must not hang the tests.
        const std::string command = "cd '" + dir + "' && timeout 20 " + QUORVEL_BOOK + " " + args;
        said.clear();
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return -1;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe))
            said += buf;
        return pclose(pipe);
    }

    // Names of the files in the test's folder.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
    position start{};
};

const std::string E4_E5_NF3 = "[Event \"Test\"]\n1. e4 e5 2. Nf3\n";

TEST_F(BookBuilder, ThreeCopiesOfALineGiveThreeRecordsByteForByte)
{
    const build_run run = build(repeat(E4_E5_NF3, 3), "lines.txt\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.said, " Enter name of book text file: "
                        " Building book.... please wait.\n"
                        "Sorting records... 2 opening lines processed\n"
                        "Writing book file...\n");
    const std::vector<book_rec> expected = sorted({
        rec_of({}, {{"e2e4", 3}}),
        rec_of({"e2e4"}, {{"e7e5", 3}}),
        rec_of({"e2e4", "e7e5"}, {{"g1f3", 3}}),
    });
    EXPECT_EQ(run.bytes, encoded(expected));

    // The layout itself: key, count 1, the move and weight 3, then zeros.
    ASSERT_EQ(run.bytes.size(), 3u * BOOK_REC_BYTES);
    const std::uint64_t start_key = book_key(start);
    const move e4 = find_move(start, "e2e4");
    for (std::size_t at = 0; at < run.bytes.size(); at += BOOK_REC_BYTES) {
        const unsigned char* r = &run.bytes[at];
        std::uint64_t key = 0;
        for (int b = 7; b >= 0; --b)
            key = key << 8 | r[b];
        if (at > 0) {
            EXPECT_LT(record_key(decode_book_rec(r - BOOK_REC_BYTES)), key);  // ascending keys
        }
        EXPECT_EQ((std::vector<int>{r[8], r[9], r[10], r[11]}), (std::vector<int>{1, 0, 0, 0}));
        EXPECT_EQ((std::vector<int>{r[16], r[17], r[18], r[19]}), (std::vector<int>{3, 0, 0, 0}));
        EXPECT_TRUE(std::all_of(r + 20, r + BOOK_REC_BYTES, [](unsigned char c) { return c == 0; }));
        if (key == start_key) {
            EXPECT_EQ((std::vector<int>{r[12], r[13], r[14], r[15]}),
                      (std::vector<int>{static_cast<int>(e4 & 0xFF), static_cast<int>(e4 >> 8 & 0xFF),
                                        static_cast<int>(e4 >> 16 & 0xFF), static_cast<int>(e4 >> 24)}));
        }
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"lines.txt", "open_bk.dat"}));  // no leftovers
}

// Two copies of a line give no record: there is no book to write, so none
// is made (and an old one would be kept, see below).
TEST_F(BookBuilder, TwoCopiesGiveNoBook)
{
    const build_run run = build(repeat(E4_E5_NF3, 2));
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.book_exists);
    EXPECT_EQ(run.said, " Building book.... please wait.\n"
                        "Sorting records... 1 opening lines processed\n"
                        "No move of " +
                            path("lines.txt") +
                            " was played three times from one position: open_bk.dat is kept.\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"lines.txt"}));
}

// Text with moves of which none was played three times from one position
// (one game, a few short lines) would give an empty book: the old book is
// kept byte for byte and the run fails. The count of lines is one less than
// the header words, so a game with four tags counts three.
TEST_F(BookBuilder, TextWithoutARecordKeepsTheOldBook)
{
    const std::string one_game = "[Event \"Club\"]\n[Site \"Here\"]\n[White \"A\"]\n[Black \"B\"]\n\n"
                                 "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0\n";
    struct Case {
        const char* what;
        std::string text;
        int lines;
    };
    const Case cases[] = {
        {"one game with four tags", one_game, 3},
        {"the same game twice", repeat(one_game, 2), 7},
        {"two short lines", "[a]\n1. e4\n[b]\n1. d4 d5\n", 1},
        {"three lines that part at the first move", "[a]\n1. e4\n[b]\n1. d4\n[c]\n1. c4\n", 2},
        {"moves before any header", "1. e4 e5 2. Nf3\n", 0},
        {"a line three times, ended by a bad word at once", repeat("[a]\n1. e5 e4\n", 2) + "[a]\n1. e4\n", 2},
    };
    const build_run good = build(repeat(E4_E5_NF3, 3));
    ASSERT_EQ(good.status, 0);
    ASSERT_EQ(good.records.size(), 3u);
    for (const Case& c : cases) {
        const build_run run = build(c.text);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.said, " Building book.... please wait.\nSorting records... " + std::to_string(c.lines) +
                                " opening lines processed\nNo move of " + path("lines.txt") +
                                " was played three times from one position: open_bk.dat is kept.\n")
            << c.what;
        EXPECT_EQ(run.bytes, good.bytes) << c.what;
        EXPECT_EQ(files(), (std::vector<std::string>{"lines.txt", "open_bk.dat"})) << c.what;  // no leftovers
    }
}

// Each case: a text, and the records (by the moves that lead to them) with
// the moves and weights they must hold; "absent" for no record.
TEST_F(BookBuilder, CountsTheMovesOfEachLine)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::vector<std::string>, std::string>> records;
    };
    std::string eleven;
    for (const char* first : {"a3", "a4", "b3", "b4", "c3", "c4", "d3", "d4", "e3", "e4", "f3"})
        eleven += repeat(std::string("[x]\n") + first + " e5\n", 3);
    const Case cases[] = {
        {"heaviest first, equal weights in the order first met",
         repeat("[a]\n1. d4 d5\n", 3) + repeat("[b]\n1. e4 e5\n", 4) + repeat("[c]\n1. c4\n", 3),
         {{{}, "e2e4:4 d2d4:3 c2c4:3"}, {{"d2d4"}, "d7d5:3"}, {{"e2e4"}, "e7e5:4"}}},
        {"eleven moves from one position: the eleventh is not counted, but played",
         eleven,
         {{{}, "a2a3:3 a2a4:3 b2b3:3 b2b4:3 c2c3:3 c2c4:3 d2d3:3 d2d4:3 e2e3:3 e2e4:3"},
          {{"f2f3"}, "e7e5:3"}}},
        {"a bad word ends its line until the next header",
         repeat("[a]\n1. e4 e5 2. Ke3 Nc6 3. Nf3\n", 3) + repeat("[b]\n1. d4\n", 3),
         {{{}, "e2e4:3 d2d4:3"}, {{"e2e4"}, "e7e5:3"}, {{"e2e4", "e7e5"}, "absent"}}},
        {"numbers and results are skipped, 0-1 ends the line",
         repeat("[a] x\n1. e4 12... e5 1-0 1/2-1/2 2. Nf3 0-1 Nc6\n", 3),
         {{{"e2e4"}, "e7e5:3"}, {{"e2e4", "e7e5"}, "g1f3:3"}, {{"e2e4", "e7e5", "g1f3"}, "absent"}}},
        {"coordinates, captures, castling in both forms",
         repeat("[a]\ne2e4 d7d5 exd5 Qxd5 Nf3 Bg4 Be2 Nc6 O-O O-O-O\n", 2) +
             "[b]\ne2e4 d7d5 exd5 Qxd5 Nf3 Bg4 Be2 Nc6 0-0 0-0-0\n",
         {{{"e2e4", "d7d5"}, "e4d5:3"},
          {{"e2e4", "d7d5", "e4d5", "d8d5", "g1f3", "c8g4", "f1e2", "b8c6"}, "e1g1:3"},
          {{"e2e4", "d7d5", "e4d5", "d8d5", "g1f3", "c8g4", "f1e2", "b8c6", "e1g1"}, "e8c8:3"}}},
        {"the header word alone on its line does not eat the next line",
         repeat("[Event]\n1. d4\n[Event \"x\" 1. e4 e5]\n1. c4 e5\n", 3),
         {{{}, "d2d4:3 c2c4:3"}, {{"c2c4"}, "e7e5:3"}, {{"e2e4"}, "absent"}}},
        {"line breaks inside the moves and CRLF do not matter",
         repeat("[a b c]\r\n1. e4\r\ne5\r\n\r\n2.\r\nNf3\r\n", 3),
         {{{"e2e4"}, "e7e5:3"}, {{"e2e4", "e7e5"}, "g1f3:3"}}},
        {"moves before the first header start from the start position",
         repeat("1. e4 e5 ", 1) + repeat("[a]\ne4 c5\n", 2),
         {{{}, "e2e4:3"}, {{"e2e4"}, "absent"}}},  // c5 twice, e5 once
    };
    for (const Case& c : cases) {
        const build_run run = build(c.text);
        EXPECT_EQ(run.status, 0) << c.what;
        for (const auto& [moves, expect] : c.records) {
            std::string line;
            for (const std::string& m : moves)
                line += m + " ";
            EXPECT_EQ(entries_text(find_rec(run.records, moves)), expect) << c.what << ": " << line;
        }
    }
}

// A line counts its first thirty half-moves only, and every header starts
// the count again.
TEST_F(BookBuilder, MovesAfterTheThirtiethHalfMoveAreNotCounted)
{
    const random_lines one = make_random_lines(1, 34, 7);
    ASSERT_EQ(one.moves[0].size(), 34u);
    const build_run run = build(repeat(one.texts[0], 3));
    std::vector<std::string> played;
    std::vector<std::uint64_t> keys;
    for (std::size_t ply = 0; ply < one.moves[0].size(); ++ply) {
        keys.push_back(book_key(after(played)));
        const book_rec rec = find_rec(run.records, played);
        if (ply < BOOK_LINE_PLIES)
            EXPECT_EQ(entries_text(rec), one.moves[0][ply] + ":3") << "half-move " << ply + 1;
        else
            EXPECT_EQ(entries_text(rec), "absent") << "half-move " << ply + 1;
        played.push_back(one.moves[0][ply]);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());  // 34 different positions
    EXPECT_EQ(run.records.size(), static_cast<std::size_t>(BOOK_LINE_PLIES));
}

// Header lines and words of any length are read without overrun; a long
// word is one word and a header's whole line is skipped.
TEST_F(BookBuilder, LongHeadersAndWords)
{
    const std::string long_header = "[Event " + repeat("x ", 60) + "e4 d4 c4 Nf3 " + repeat("y", 300) + "]\n";
    const std::string long_number = "1" + repeat("x", 150) + "Nf3";
    const std::string long_move = "e4" + repeat("z", 200);
    const std::string text = repeat(long_header + "1. e4 " + long_number + " e5 2. Nf3\n", 3) +
                             repeat("[a]\n1. d4 " + long_move + " d5 2. c4\n", 3);
    const build_run run = build(text);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(entries_text(find_rec(run.records, {})), "e2e4:3 d2d4:3");
    EXPECT_EQ(entries_text(find_rec(run.records, {"e2e4"})), "e7e5:3");
    EXPECT_EQ(entries_text(find_rec(run.records, {"e2e4", "e7e5"})), "g1f3:3");
    EXPECT_EQ(entries_text(find_rec(run.records, {"d2d4"})), "absent");  // the long word ended the line
    EXPECT_EQ(run.records.size(), 3u);
    EXPECT_NE(run.said.find("Sorting records... 5 opening lines processed\n"), std::string::npos) << run.said;
}

// Names typed at the prompt: up to 19 characters are taken; a longer one
// is refused rather than cut to the name of some other file.
TEST_F(BookBuilder, TypedFileNames)
{
    const std::string text = repeat(E4_E5_NF3, 3);
    const std::string name19 = "abcdefghij_lmno.txt";
    ASSERT_EQ(name19.size(), 19u);
    write_text(name19, text);

    struct Case {
        std::string typed;
        bool builds;
    };
    const Case cases[] = {
        {name19 + "\n", true},    {"  \n\t " + name19 + "  and more words\n", true},
        {name19 + "2\n", false},  {repeat("n", 500) + "\n", false},
        {"missing.txt\n", false}, {"", false},
        {"\n\n", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path("open_bk.dat"));
        const build_run run = this->run(c.typed.c_str(), nullptr);
        EXPECT_EQ(run.status, c.builds ? 0 : 1) << c.typed;
        EXPECT_EQ(run.records.size(), c.builds ? 3u : 0u) << c.typed;
        EXPECT_EQ(run.book_exists, c.builds) << c.typed;
        if (!c.builds) {
            EXPECT_EQ(run.said, " Enter name of book text file: "
                                " Building book.... please wait.\n"
                                "File not found!\n")
                << c.typed;
        }
    }
}

// A book that cannot be written leaves the old one and no stray files.
TEST_F(BookBuilder, FailuresKeepTheOldBook)
{
    write_text("open_bk.dat", "old book");

    build_run run = this->run(nullptr, path("missing.txt").c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.said, " Building book.... please wait.\nFile not found!\n");
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "old book");

    // A folder is not a text.
    std::filesystem::create_directory(path("folder"));
    run = this->run(nullptr, path("folder").c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.said, " Building book.... please wait.\n" + path("folder") + " is not a regular file!\n");
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "old book");
    std::filesystem::remove(path("folder"));

    // Writing fails part-way: files may grow to 100 bytes only.
    write_text("lines.txt", repeat(E4_E5_NF3, 3));
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 100;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    run = this->run(nullptr, path("lines.txt").c_str());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.said, " Building book.... please wait.\n"
                        "Sorting records... 2 opening lines processed\n"
                        "Writing book file...\n"
                        "Cannot write open_bk.dat!\n");
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "old book");
    EXPECT_EQ(files(), (std::vector<std::string>{"lines.txt", "open_bk.dat"}));

    // And the next good run replaces it.
    run = this->run(nullptr, path("lines.txt").c_str());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.records.size(), 3u);
}

// A text that yields no move at all keeps the old book; moves before the
// first header are counted, as a line of play.
TEST_F(BookBuilder, TextWithoutAnOpeningLineKeepsTheOldBook)
{
    const char binary_bytes[] = "\x7f"
                                "ELF\x02\x01\x01\0\0\0\xff\xfe[\x01\n\0\0e4\x80";
    const std::string binary(binary_bytes, sizeof binary_bytes - 1);
    const char* const texts[] = {"",
                                 "\n \t\n",
                                 "[Event \"A\"]\n[Event \"B\"]\n",
                                 "1. 2. 1-0\n",
                                 "[Event \"A\"]\n1. e5 e4 2. Nf3\n",
                                 "a plain letter, not moves\n"};
    std::vector<std::string> cases(std::begin(texts), std::end(texts));
    cases.push_back(binary);
    for (const std::string& text : cases) {
        write_text("open_bk.dat", "old book");
        const build_run run = build(text);
        EXPECT_EQ(run.status, 1) << text;
        EXPECT_EQ(run.said, " Building book.... please wait.\nNo opening line in " + path("lines.txt") +
                                ": open_bk.dat is kept.\n")
            << text;
        EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "old book") << text;
        EXPECT_EQ(files(), (std::vector<std::string>{"lines.txt", "open_bk.dat"})) << text;
    }

    const build_run run = build("1. e4 e5 2. Nf3\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.said, " Building book.... please wait.\n"
                        "Sorting records... 0 opening lines processed\n"
                        "No move of " +
                            path("lines.txt") +
                            " was played three times from one position: open_bk.dat is kept.\n");
    EXPECT_EQ(std::string(run.bytes.begin(), run.bytes.end()), "old book");
}

// A builder killed while writing leaves its temporary file: the next run
// removes those of builders that no longer run, and only those.
TEST_F(BookBuilder, StaleTemporariesOfDeadBuildersAreRemoved)
{
    // A process number that no process has now: a child that has ended.
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string live = std::to_string(getppid());  // another process that runs
    const std::string stale = book_temp_name("open_bk.dat", dead);
    EXPECT_EQ(stale, "open_bk.dat.tmp." + std::to_string(dead));
    const std::vector<std::string> kept = {
        "open_bk.dat.tmp." + live, "open_bk.dat.tmp.x" + std::to_string(dead),
        "open_bk.dat.tmp.0" + std::to_string(dead), "other.dat.tmp." + std::to_string(dead)};
    for (const std::string& name : kept)
        write_text(name, "partial");
    write_text(stale, "partial");

    const build_run run = build(repeat(E4_E5_NF3, 3));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.records.size(), 3u);
    std::vector<std::string> expected = kept;
    expected.push_back("lines.txt");
    expected.push_back("open_bk.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
}

TEST_F(BookBuilder, BookThatCannotBeCreated)
{
    write_text("lines.txt", repeat(E4_E5_NF3, 3));
    book_table t{};
    ASSERT_TRUE(alloc_book_table(t));
    std::FILE* text = std::fopen(path("lines.txt").c_str(), "r");
    ASSERT_NE(text, nullptr);
    char* said = nullptr;
    std::size_t said_size = 0;
    std::FILE* out = open_memstream(&said, &said_size);
    read_book_lines(t, start, text, out);
    std::fclose(text);
    const std::string target = path("no/such/folder/open_bk.dat");
    EXPECT_EQ(write_book_file(t, target.c_str(), out), -1);
    free_book_table(t);
    std::fclose(out);
    EXPECT_EQ(std::string(said, said_size), "Cannot create " + target + "!\n");
    std::free(said);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Every move the lookup draws from a built book is one of the moves the
// lines played three times or more from that position.
TEST_F(BookBuilder, BuiltBookAnswersLookups)
{
    const std::string text = repeat("[a]\n1. e4 e5 2. Nf3 Nc6 3. Bb5\n", 5) +
                             repeat("[b]\n1. e4 c5 2. Nf3 d6\n", 3) + repeat("[c]\n1. d4 d5 2. c4\n", 4) +
                             repeat("[d]\n1. d4 Nf6 2. c4\n", 2);
    const build_run run = build(text);
    ASSERT_EQ(run.status, 0);
    const std::string book = path("open_bk.dat");

    std::map<std::string, int> drawn;
    for (fake_now = 1; fake_now <= 300; ++fake_now)
        ++drawn[coord_text(book_move(start, book.c_str()))];
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_GT(drawn["e2e4"], drawn["d2d4"]);
    EXPECT_GT(drawn["d2d4"], 0);

    struct Case {
        std::vector<std::string> moves;
        std::vector<std::string> allowed;
    };
    const Case cases[] = {
        {{"e2e4"}, {"e7e5", "c7c5"}},
        {{"e2e4", "e7e5"}, {"g1f3"}},
        {{"e2e4", "e7e5", "g1f3", "b8c6"}, {"f1b5"}},
        {{"e2e4", "c7c5", "g1f3"}, {"d7d6"}},
        {{"d2d4"}, {"d7d5"}},  // Nf6 twice only
        {{"d2d4", "g8f6"}, {}},
        {{"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"}, {}},  // the lines end here
    };
    for (const Case& c : cases) {
        const position p = after(c.moves);
        for (fake_now = 1; fake_now <= 40; ++fake_now) {
            const std::string m = coord_text(book_move(p, book.c_str()));
            if (c.allowed.empty())
                EXPECT_EQ(m, "0000");
            else
                EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), m), c.allowed.end()) << m;
        }
    }
}

// A plain model of the builder: a position's slot is its place in the order
// positions were first met. Gives the messages and the book the builder must
// produce for text of lines, including when the positions outnumber the table.
struct model_result {
    std::string said;
    std::vector<book_rec> records;
};

model_result model_build(const random_lines& lines)
{
    model_result out;
    std::unordered_map<std::uint64_t, int> slot_of;
    std::vector<book_rec> slots;
    const position start = fen_position(START_FEN);
    long header_words = 0;
    bool full = false;
    for (const auto& line : lines.moves) {
        if (full)
            break;
        ++header_words;
        position p = start;
        for (std::size_t ply = 0; ply < line.size() && ply < BOOK_LINE_PLIES && !full; ++ply) {
            const std::uint64_t key = book_key(p);
            auto [it, added] = slot_of.emplace(key, static_cast<int>(slots.size()));
            if (added) {
                book_rec r{};
                r.key_low = static_cast<std::uint32_t>(key);
                r.key_high = static_cast<std::uint32_t>(key >> 32);
                slots.push_back(r);
            }
            const int slot = it->second;
            if (slot > 0 && slot % 1000 == 0)
                out.said += "Adding " + std::to_string(slot) + "th record....\n";
            book_rec& r = slots[slot];
            const move m = find_move(p, line[ply]);
            int i = 0;
            while (i < BOOK_ENTRIES && r.entries[i].move != m && r.entries[i].move != NULL_MOVE)
                ++i;
            if (i < BOOK_ENTRIES) {
                r.entries[i].move = m;
                ++r.entries[i].weight;
                r.count = std::max(r.count, i + 1);
            }
            make_move(p, m);
            full = slot == BOOK_SLOTS - 1;
        }
    }
    out.said += "Sorting records... " + std::to_string(header_words - 1) + " opening lines processed\n";
    out.said += "Writing book file...\n";
    for (book_rec& r : slots) {
        std::stable_sort(r.entries, r.entries + r.count,
                         [](const book_entry& a, const book_entry& b) { return a.weight > b.weight; });
        if (r.entries[0].weight > 2)
            out.records.push_back(r);
    }
    out.records = sorted(out.records);
    return out;
}

// Enough random lines to fill the table: reading stops once its last slot
// is used, the progress lines come at every use of a thousandth slot, and
// all the positions collected until then are written.
TEST_F(BookBuilder, FullTableAndProgressLinesMatchTheModel)
{
    // Lines from a few fixed beginnings, so that slots are met again and
    // some records reach a weight of three.
    random_lines lines = make_random_lines(4000, BOOK_LINE_PLIES + 2, 99);
    for (int copy = 0; copy < 2; ++copy) {  // the first 400 lines twice more, in front
        lines.texts.insert(lines.texts.begin(), lines.texts.begin() + 400 * copy,
                           lines.texts.begin() + 400 * (copy + 1));
        lines.moves.insert(lines.moves.begin(), lines.moves.begin() + 400 * copy,
                           lines.moves.begin() + 400 * (copy + 1));
    }
    const model_result model = model_build(lines);
    ASSERT_NE(model.said.find("Adding 99000th record....\n"), std::string::npos);
    ASSERT_EQ(model.said.find("Sorting records... 4799 "), std::string::npos);  // stopped before the end

    const build_run run = build(joined(lines.texts));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.said, " Building book.... please wait.\n" + model.said);
    EXPECT_GT(run.records.size(), 1000u);
    EXPECT_EQ(run.bytes, encoded(model.records));
}

// The slot of a position is found again however the table fills; new keys
// take the next slot in turn, and key 0 gets none.
TEST_F(BookBuilder, SlotsAreTakenInTurnAndFoundAgain)
{
    book_table t{};
    ASSERT_TRUE(alloc_book_table(t));
    std::mt19937_64 rng(5);
    std::vector<std::uint64_t> keys;
    // Keys that all start their search in the same index cell, and random ones.
    for (std::uint64_t i = 1; i <= 300; ++i)
        keys.push_back(i << 32 | i);
    while (keys.size() < BOOK_SLOTS)
        keys.push_back(rng() | 1);
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(book_slot(t, keys[i]), static_cast<int>(i));
    EXPECT_EQ(t.used, BOOK_SLOTS);
    for (std::size_t i = 0; i < keys.size(); i += 7)
        ASSERT_EQ(book_slot(t, keys[i]), static_cast<int>(i));
    EXPECT_EQ(book_slot(t, 0), -1);
    EXPECT_EQ(book_slot(t, 12345), -1);  // full
    EXPECT_EQ(t.used, BOOK_SLOTS);
    free_book_table(t);
}

// The console program itself: the file named as an argument or typed, and
// its exit status.
TEST_F(BookBuilder, ConsoleProgram)
{
    write_text("lines.txt", repeat(E4_E5_NF3, 3));
    write_text("typed.txt", "lines.txt\n");
    struct Case {
        std::string args;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"lines.txt", 0,
         " Building book.... please wait.\nSorting records... 2 opening lines processed\nWriting book "
         "file...\n"},
        {"< typed.txt", 0,
         " Enter name of book text file:  Building book.... please wait.\n"
         "Sorting records... 2 opening lines processed\nWriting book file...\n"},
        {"missing.txt", 1, " Building book.... please wait.\nFile not found!\n"},
        {"/dev/null", 1, " Building book.... please wait.\n/dev/null is not a regular file!\n"},
        {"fifo.txt", 1, " Building book.... please wait.\nfifo.txt is not a regular file!\n"},
    };
    ASSERT_EQ(mkfifo(path("fifo.txt").c_str(), 0600), 0);
    for (const Case& c : cases) {
        std::filesystem::remove(path("open_bk.dat"));
        std::string said;
        const int status = run_program(c.args, said);
        EXPECT_EQ(said, c.said) << c.args;
        EXPECT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
        EXPECT_EQ(read_bytes(path("open_bk.dat")).size(), c.status == 0 ? 3u * BOOK_REC_BYTES : 0u) << c.args;
    }
}

// The console program given one game over a book it built before: the book
// stays as it was and the exit status says no book was written.
TEST_F(BookBuilder, ConsoleProgramKeepsTheBookForOneGame)
{
    write_text("lines.txt", repeat(E4_E5_NF3, 3));
    write_text("game.pgn", "[Event \"Club\"]\n[Site \"Here\"]\n[White \"A\"]\n[Black \"B\"]\n\n"
                           "1. d4 d5 2. c4 e6 3. Nc3 Nf6 1/2-1/2\n");
    std::string said;
    ASSERT_EQ(run_program("lines.txt", said), 0);
    const std::vector<unsigned char> book = read_bytes(path("open_bk.dat"));
    ASSERT_EQ(book.size(), 3u * BOOK_REC_BYTES);

    const int status = run_program("game.pgn", said);
    EXPECT_EQ(said, " Building book.... please wait.\n"
                    "Sorting records... 3 opening lines processed\n"
                    "No move of game.pgn was played three times from one position: open_bk.dat is kept.\n");
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_bytes(path("open_bk.dat")), book);
    EXPECT_EQ(files(), (std::vector<std::string>{"game.pgn", "lines.txt", "open_bk.dat"}));
}

// The book that ships with the game, as the build made it from the opening
// lines: every line is read to its end, every record is a position of the
// lines with legal moves, and the start position opens with e4 or d4 most.
TEST(ShippedBook, LinesAndBookAgree)
{
    init_engine_for_tests();
    std::ifstream in(std::string(QUORVEL_DATA) + "/book_lines.txt");
    ASSERT_TRUE(in) << "book_lines.txt";
    std::unordered_map<std::uint64_t, position> positions;
    const position start = fen_position(START_FEN);
    position p = start;
    int lines = 0, ply = 0;
    for (std::string row; std::getline(in, row);) {
        if (row.empty())
            continue;
        if (row[0] == '[') {
            ++lines;
            p = start;
            ply = 0;
            continue;
        }
        std::istringstream words(row);
        for (std::string w; words >> w;) {
            if (w[0] >= '1' && w[0] <= '9')
                continue;
            const move m = parse_move(p, w.c_str());
            ASSERT_NE(m, NULL_MOVE) << "line " << lines << ": " << w;
            ASSERT_LT(++ply, BOOK_LINE_PLIES + 1) << "line " << lines;
            positions.emplace(book_key(p), p);
            make_move(p, m);
        }
    }
    EXPECT_GT(lines, 1000);
    EXPECT_LT(positions.size(), static_cast<std::size_t>(BOOK_SLOTS));

    const std::string book = std::string(QUORVEL_RUN_DIR) + "/open_bk.dat";
    const std::vector<unsigned char> bytes = read_bytes(book);
    ASSERT_EQ(bytes.size() % BOOK_REC_BYTES, 0u);
    ASSERT_GT(bytes.size() / BOOK_REC_BYTES, 1000u);
    std::uint64_t previous = 0;
    for (std::size_t at = 0; at < bytes.size(); at += BOOK_REC_BYTES) {
        const book_rec rec = decode_book_rec(&bytes[at]);
        ASSERT_GT(record_key(rec), previous);
        previous = record_key(rec);
        const auto found = positions.find(record_key(rec));
        ASSERT_NE(found, positions.end()) << "record " << at / BOOK_REC_BYTES;
        ASSERT_GE(rec.count, 1);
        ASSERT_LE(rec.count, BOOK_ENTRIES);
        EXPECT_GT(rec.entries[0].weight, 2);
        for (int i = 0; i < rec.count; ++i) {
            position next = found->second;
            EXPECT_EQ(find_move(next, coord_text(rec.entries[i].move)), rec.entries[i].move);
            EXPECT_EQ(make_move(next, rec.entries[i].move), 1);
            if (i > 0) {
                EXPECT_LE(rec.entries[i].weight, rec.entries[i - 1].weight);
            }
        }
    }
    book_clock = fake_clock;
    std::map<std::string, int> first;
    for (fake_now = 1; fake_now <= 200; ++fake_now)
        ++first[coord_text(book_move(start, book.c_str()))];
    EXPECT_EQ(first.count("0000"), 0u);
    EXPECT_GT(first["e2e4"], first["d2d4"]);
    EXPECT_GT(first["d2d4"], 200 / 5);
}

}  // namespace
