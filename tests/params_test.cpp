// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter file reader: defaults, keys and values, comments, skipped
// lines, long words and lines, odd values, the missing file, and the
// parameter file shipped with the game.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "process_util.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using changes = std::map<std::string, int>;

// Every parameter holds its default except the keys in `changed` (and the
// key `unchecked`, whose value is left open).
void expect_parameters(const changes& changed, const std::string& what, const char* unchecked = nullptr)
{
    // The empty square's value must stay 0 whatever a file holds, so it is checked by itself,
    // outside the walk over the table.
    EXPECT_EQ(piece_value[EMPTY], 0) << what;
    for (const parameter& p : parameters) {
        if (unchecked && std::string(p.name) == unchecked)
            continue;
        const auto it = changed.find(p.name);
        // A key missing from `changed` must still hold its default, so a stray write to an
        // unrelated parameter fails too. With {{"BAD_BISHOP", 3}}, BAD_BISHOP must be 3 and the
        // rest must equal their default_value.
        EXPECT_EQ(*p.value, it == changed.end() ? p.default_value : it->second) << what << ": " << p.name;
    }
}

// Each test gets its own empty folder for the files it writes.
class ParameterFile : public testing::Test {
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quorvel-params-XXXXXX").string();
        // mkdtemp writes the folder's final name over the X's in place, so it needs the string's
        // own writable buffer. `folder` is set only after it succeeds; a failed assertion here
        // leaves it empty and the test body does not run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The parameters are globals shared by every test in the process, so they are put back
        // both before and after each test.
        reset_parameters();
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload reports a failure through `ignored` instead of throwing, so the
        // reset below still runs.
        fs::remove_all(folder, ignored);
        reset_parameters();
    }

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        // Binary mode keeps "\r\n" and NUL characters exactly as given. Opening an existing name
        // empties it first, so loops can reuse one file name. The stream flushes and closes when
        // it goes out of scope, before the caller gets to read the file.
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    // Reads the file and returns what the reader printed.
    static std::string read(const std::string& path)
    {
        // Captures do not nest: each one must be ended by GetCapturedStdout before the next
        // begins, so this helper must not be called while a test has its own capture open.
        testing::internal::CaptureStdout();
        read_parameters(path.c_str());
        return testing::internal::GetCapturedStdout();
    }

    fs::path folder;
};

}  // namespace

TEST_F(ParameterFile, DefaultsBeforeAnyFile)
{
    // A plain variable and entries of two arrays are spoiled, so the reset has to reach each of
    // these kinds of storage.
    BAD_BISHOP = 99;
    piece_value[QUEEN] = 1;
    lazy_eval_cutoff[ENDGAME] = 2;
    reset_parameters();
    expect_parameters({}, "defaults");
    // expect_parameters compares the values with the table's own defaults; this literal ties one
    // of them to a fixed number.
    EXPECT_EQ(KING_SHELTER, 7);
}

TEST_F(ParameterFile, ContentsAndWhatTheyChange)
{
    const std::string long_word(1000, 'A');
    const std::string long_line(100000, 'x');
    // One line of over 100000 characters: "BAD_BISHOP 1 " is 13 characters, so the loop adds it
    // 7693 times. Only the closing pair says 7, so a reader that stopped early or cut the line
    // would leave 1.
    std::string many_pairs;
    while (many_pairs.size() < 100000)
        many_pairs += "BAD_BISHOP 1 ";
    many_pairs += "BAD_BISHOP 7\n";
    // An array, because a std::string built from the bare literal would end at the first NUL. The
    // case below passes the size explicitly, less one for the terminator. The second line starts
    // with NULs, which count as an unknown word and drop that line, so PAWN_VALUE keeps its
    // default.
    const char nul_text[] = "WEAK_PAWN 2\n\0\0 PAWN_VALUE 90\nBAD_BISHOP 3\n";

    const struct {
        const char* what;
        std::string text;
        changes changed;
        // The one key whose resulting value the case leaves open, or null when every value is
        // checked. It serves lines such as "BAD_BISHOP abc", where what matters is that the next
        // line is still read properly.
        const char* unchecked;
    } cases[] = {
        {"empty file", "", {}, nullptr},
        {"blanks only", " \n\n\t  \n", {}, nullptr},
        {"comment line, then keys",
         "# A comment line with words\nDOUBLED_PAWN 10\nPASSED_PAWN 12 # with a comment\n",
         {{"DOUBLED_PAWN", 10}, {"PASSED_PAWN", 12}},
         nullptr},
        {"negative null-move reduction", "NULL_MOVE_REDUCTION -3\n", {{"NULL_MOVE_REDUCTION", 0}}, nullptr},
        {"positive null-move reduction", "NULL_MOVE_REDUCTION 5\n", {{"NULL_MOVE_REDUCTION", 5}}, nullptr},
        {"other negatives and zero kept",
         "BAD_BISHOP -4\nKING_VALUE -1\nQUEEN_VALUE 0\n",
         {{"BAD_BISHOP", -4}, {"KING_VALUE", -1}, {"QUEEN_VALUE", 0}},
         nullptr},
        {"plus sign", "WEAK_PAWN +7\n", {{"WEAK_PAWN", 7}}, nullptr},
        {"lower-case key", "bad_bishop 9\n", {}, nullptr},
        {"lower-case key drops its line", "bad_bishop 9 BAD_BISHOP 3\n", {}, nullptr},
        {"lower-case key, next line read", "bad_bishop 9\nBAD_BISHOP 3\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"value on the next line", "KING_VALUE\n20000\n", {{"KING_VALUE", 20000}}, nullptr},
        {"value after empty lines", "KING_VALUE\n\n  \n\t20000", {{"KING_VALUE", 20000}}, nullptr},
        {"unknown word drops its line",
         "UNKNOWN 5 PAWN_VALUE 90\nKNIGHT_VALUE 300\n",
         {{"KNIGHT_VALUE", 300}},
         nullptr},
        {"number first drops its line", "5 PAWN_VALUE 90\n", {}, nullptr},
        {"comment after a value", "BAD_BISHOP 3 # PAWN_VALUE 90\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"comment word glued to #", "#PAWN_VALUE 90\nBAD_BISHOP 3", {{"BAD_BISHOP", 3}}, nullptr},
        {"lone #", "#\nBAD_BISHOP 3\n#", {{"BAD_BISHOP", 3}}, nullptr},
        {"two keys on a line", "BAD_BISHOP 3 WEAK_PAWN 4\n", {{"BAD_BISHOP", 3}, {"WEAK_PAWN", 4}}, nullptr},
        {"last value wins", "BAD_BISHOP 3\nBAD_BISHOP 4\n", {{"BAD_BISHOP", 4}}, nullptr},
        {"whole words only", "BAD_BISHOPS 3\nBAD_BISHOP3\nXBAD_BISHOP 3\n", {}, nullptr},
        {"DOS line ends",
         "BAD_BISHOP 3\r\n# note\r\nWEAK_PAWN 2\r\nUNKNOWN 1\r\nPAWN_ISLAND 4\r\n",
         {{"BAD_BISHOP", 3}, {"WEAK_PAWN", 2}, {"PAWN_ISLAND", 4}},
         nullptr},
        {"tabs", "BAD_BISHOP\t3\t#\tnote\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"no final line break", "BAD_BISHOP 3", {{"BAD_BISHOP", 3}}, nullptr},
        {"no final line break after a comment", "BAD_BISHOP 3 # note", {{"BAD_BISHOP", 3}}, nullptr},
        {"no final line break, comment line", "WEAK_PAWN 2\n# note", {{"WEAK_PAWN", 2}}, nullptr},
        {"no final line break, unknown word", "UNKNOWN 1", {}, nullptr},
        {"key as the last word", "WEAK_PAWN 2\nBAD_BISHOP", {{"WEAK_PAWN", 2}}, nullptr},
        {"key before trailing blanks", "WEAK_PAWN 2\nBAD_BISHOP  \n \n", {{"WEAK_PAWN", 2}}, nullptr},
        {"value not a number", "BAD_BISHOP abc\nWEAK_PAWN 2\n", {{"WEAK_PAWN", 2}}, "BAD_BISHOP"},
        {"value with trailing letters", "BAD_BISHOP 12abc\nWEAK_PAWN 2\n", {{"WEAK_PAWN", 2}}, "BAD_BISHOP"},
        {"value a comment", "BAD_BISHOP # note\nWEAK_PAWN 2\n", {{"WEAK_PAWN", 2}}, "BAD_BISHOP"},
        {"long word", long_word + " 5\nBAD_BISHOP 3\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"long word drops its line", long_word + " BAD_BISHOP 3\nWEAK_PAWN 2\n", {{"WEAK_PAWN", 2}}, nullptr},
        {"long word starting with a key",
         "BAD_BISHOP" + long_word + " 5\nWEAK_PAWN 2",
         {{"WEAK_PAWN", 2}},
         nullptr},
        {"long comment word",
         "#" + long_word + " PAWN_VALUE 90\nBAD_BISHOP 3\n",
         {{"BAD_BISHOP", 3}},
         nullptr},
        {"long comment line",
         "# " + long_line + " PAWN_VALUE 90\nBAD_BISHOP 3\n",
         {{"BAD_BISHOP", 3}},
         nullptr},
        {"long unknown line",
         "UNKNOWN " + long_line + " PAWN_VALUE 90\nBAD_BISHOP 3",
         {{"BAD_BISHOP", 3}},
         nullptr},
        {"long comment after a value",
         "BAD_BISHOP 3 # " + long_line + " PAWN_VALUE 90\nWEAK_PAWN 2\n",
         {{"BAD_BISHOP", 3}, {"WEAK_PAWN", 2}},
         nullptr},
        {"long line of keys", many_pairs, {{"BAD_BISHOP", 7}}, nullptr},
        {"NUL characters",
         std::string(nul_text, sizeof nul_text - 1),
         {{"WEAK_PAWN", 2}, {"BAD_BISHOP", 3}},
         nullptr},
    };
    for (const auto& c : cases) {
        reset_parameters();
        // No case here may print anything: unknown words, dropped lines and malformed values are
        // all passed over in silence.
        EXPECT_EQ(read(write("case.par", c.text)), "") << c.what;
        expect_parameters(c.changed, c.what, c.unchecked);
    }
}

TEST_F(ParameterFile, EveryKeySetsItsOwnParameter)
{
    // A different value for each key, inside its range.
    std::string text;
    changes changed;
    int i = 0;
    for (const parameter& p : parameters) {
        // The offset grows by one per table entry, so keys with the same minimum get different
        // values, and a key tied to another's variable shows up. A key third in the table with
        // minimum -10000 gets -9997. Each entry's place in the table must not exceed the width of
        // its range, or the value would be clamped and the silence expected below would fail.
        changed[p.name] = p.min_value + ++i;
        text += std::string(p.name) + " " + std::to_string(p.min_value + i) + "\n";
    }
    EXPECT_EQ(read(write("all.par", text)), "");
    expect_parameters(changed, "all keys");
}

TEST_F(ParameterFile, MissingFilePrintsTheMessageAndKeepsTheValues)
{
    // The message is compared whole: it has no line break and does not name the file.
    EXPECT_EQ(read((folder / "absent.par").string()), "Error(NoScoreFile)");
    expect_parameters({}, "missing file");

    // The reader never puts values back: what an earlier file set stays.
    read(write("one.par", "BAD_BISHOP 3\n"));
    // The absent file comes second here, so a reader that reset the values before trying to open
    // it would lose the 3.
    EXPECT_EQ(read((folder / "absent.par").string()), "Error(NoScoreFile)");
    expect_parameters({{"BAD_BISHOP", 3}}, "missing file after another");
}

TEST_F(ParameterFile, DefaultNameInTheCurrentFolder)
{
    // The current folder belongs to the whole process. The checks below are EXPECTs, which carry
    // on after a failure, so the last line still restores it before TearDown deletes the folder.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    testing::internal::CaptureStdout();
    // Called without a name, the reader looks for search.par in the current folder, which is still
    // empty at this point.
    read_parameters();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error(NoScoreFile)");

    write("search.par", "BAD_BISHOP 3\n");
    testing::internal::CaptureStdout();
    read_parameters();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_parameters({{"BAD_BISHOP", 3}}, "search.par in the current folder");

    fs::current_path(previous);
}

TEST_F(ParameterFile, OnlyARegularFileIsRead)
{
    // A folder and a device are refused with a message, and every value
    // stays.
    fs::create_directory(folder / "folder.par");
    for (const std::string& path : {(folder / "folder.par").string(), std::string("/dev/zero")}) {
        reset_parameters();
        // Set by hand after the reset, so the check below can tell that a refusal leaves the
        // values alone. /dev/zero would otherwise supply NUL characters without end.
        BAD_BISHOP = 3;
        EXPECT_EQ(read(path), path + " is not a regular file: not read\n") << path;
        expect_parameters({{"BAD_BISHOP", 3}}, path);
    }
    // A FIFO without a writer would block its reader for good: it is read
    // in a copy of the process, which must come back at once.
    static std::string fifo;
    // The lambda below has no captures, and it can use `fifo` only because that variable is
    // static. The name must be set before the fork so that the copy sees it.
    fifo = (folder / "fifo.par").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The lambda runs in the copy, so its write to BAD_BISHOP does not reach this process. Its
    // true result is the expected 1, which takes both readers returning and the value still being
    // 3.
    EXPECT_EQ(run_forked(
                  [] {
                      BAD_BISHOP = 3;
                      read_parameters(fifo.c_str());
                      read_optional_parameters(fifo.c_str());
                      return BAD_BISHOP == 3;
                  },
                  5000),
              1);
}

TEST_F(ParameterFile, EveryDefaultLiesInItsRange)
{
    // A default outside its range would also be clamped with a message when written in a file, and
    // the shipped file of defaults must read silently.
    for (const parameter& p : parameters) {
        EXPECT_LE(p.min_value, p.default_value) << p.name;
        EXPECT_LE(p.default_value, p.max_value) << p.name;
    }
}

TEST_F(ParameterFile, OutOfRangeValuesAreClampedWithAMessage)
{
    // The cases probe both sides of a limit: KING_VALUE -100000 is taken silently, -100001 becomes
    // -100000 with a message. Numbers too big for 32 or 64 bits must land on the nearer end and
    // not wrap: 2147483648 would turn negative in an int, yet must give 1000000. A negative
    // NULL_MOVE_REDUCTION is the exception, becoming 0 without a message.
    const struct {
        std::string text;
        const char* key;
        int value;
        bool message;
    } cases[] = {
        {"QUEEN_VALUE 300000000", "QUEEN_VALUE", 30000, true},
        {"PASSED_PAWN 500000000", "PASSED_PAWN", 10000, true},
        {"KING_VALUE -100001", "KING_VALUE", -100000, true},
        {"KING_VALUE -100000", "KING_VALUE", -100000, false},
        {"CONNECTED_ROOKS 1000", "CONNECTED_ROOKS", 1000, false},
        {"CONNECTED_ROOKS 1001", "CONNECTED_ROOKS", 1000, true},
        {"NULL_MOVE_REDUCTION 64", "NULL_MOVE_REDUCTION", 64, false},
        {"NULL_MOVE_REDUCTION 65", "NULL_MOVE_REDUCTION", 64, true},
        {"NULL_MOVE_REDUCTION -2147483649", "NULL_MOVE_REDUCTION", 0, false},
        {"LAZY_EVAL_CUTOFF_ENDGAME 2147483648", "LAZY_EVAL_CUTOFF_ENDGAME", 1000000, true},
        {"BAD_BISHOP 99999999999999999999", "BAD_BISHOP", 10000, true},
        {"WEAK_PAWN -99999999999999999999", "WEAK_PAWN", -10000, true},
        {"BAD_BISHOP " + std::string(1000, '1'), "BAD_BISHOP", 10000, true},
        {"MOBILITY_KNIGHT 100", "MOBILITY_KNIGHT", 100, false},
        {"MOBILITY_QUEEN 101", "MOBILITY_QUEEN", 100, true},
        {"KING_ATTACK -101", "KING_ATTACK", -100, true},
        {"PASSER_KING_DISTANCE 99999", "PASSER_KING_DISTANCE", 100, true},
        {"PASSER_FREE_PATH -100", "PASSER_FREE_PATH", -100, false},
        {"ROOK_ON_SEVENTH 1001", "ROOK_ON_SEVENTH", 1000, true},
    };
    for (const auto& c : cases) {
        reset_parameters();
        // The second line shows that reading goes on normally after a clamped value, even one of
        // 1000 digits.
        const std::string path = write("case.par", c.text + "\nPAWN_ISLAND 4\n");
        const std::string said = read(path);
        if (c.message) {
            // rfind with position 0 matches only at the start, so this asks whether the output
            // begins with the path and the key.
            EXPECT_EQ(said.rfind(path + ": " + c.key + " ", 0), 0u) << c.text << ": " << said;
            // The first line break must be the last character, so exactly one line is printed. The
            // check above already rules out empty output.
            EXPECT_EQ(said.find('\n'), said.size() - 1) << c.text << ": " << said;
        } else {
            EXPECT_EQ(said, "") << c.text;
        }
        expect_parameters({{c.key, c.value}, {"PAWN_ISLAND", 4}}, c.text);
    }
    const std::string path = write("queen.par", "QUEEN_VALUE 300000000\n");
    // The full wording is pinned once, with the value as written, the range and the value used.
    EXPECT_EQ(read(path), path + ": QUEEN_VALUE 300000000 is out of range (-30000 to 30000), 30000 used\n");
}

TEST_F(ParameterFile, ValuesAtTheEndsOfTheRangesPlayWithoutOverflow)
{
    // The console engine searches with each file for a moment from
    // positions that reach every term: the start, many queens, advanced
    // passed pawns with a king in check, a busy middle game. A sum leaving
    // 32 bits stops the sanitizer build's engine.
    const auto file = [](bool pieces_high, bool others_high) {
        // Builds a file with every parameter at one end of its range. Piece values and the other
        // terms choose their ends separately, so large sums of one sign can meet large terms of
        // the other.
        std::string text;
        for (const parameter& p : parameters) {
            // Piece values are recognised by address: a parameter belongs to them when its
            // variable is one of piece_value[0] to piece_value[6].
            const bool piece = p.value >= &piece_value[0] && p.value < &piece_value[7];
            const bool high = piece ? pieces_high : others_high;
            text += std::string(p.name) + " " + std::to_string(high ? p.max_value : p.min_value) + "\n";
        }
        return text;
    };
    // Numbers beyond 32 bits, which must be clamped before use: a key with a negative minimum ends
    // at that minimum, any other at its maximum.
    std::string hostile;
    for (const parameter& p : parameters)
        hostile += std::string(p.name) + (p.min_value < 0 ? " -3000000000\n" : " 3000000000\n");
    // The order matters: the loop below picks out files[4] by index to check the engine's message.
    const std::string files[] = {file(true, true),
                                 file(false, false),
                                 file(true, false),
                                 file(false, true),
                                 "QUEEN_VALUE 300000000\nPASSED_PAWN 500000000\n",
                                 hostile};
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "3QQQ2/k7/8/8/8/8/7K/2qqq3 w - - 0 1",
        "8/1PP5/8/8/8/5k2/5pp1/6K1 w - - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const std::string& text : files) {
        // Must be written before the engine starts, because the engine is given this folder and
        // reads search.par from it.
        write("search.par", text);
        child_process engine;
        ASSERT_TRUE(start_process(engine, {QUORVEL_UCI}, folder.string()));
        // The engine speaks the protocol only: a clamped value is an info string.
        if (text == files[4]) {
            EXPECT_TRUE(
                wait_for(engine, "info string search.par: QUEEN_VALUE 300000000 is out of range", nullptr));
        }
        for (const char* fen : fens) {
            send_line(engine, std::string("position fen ") + fen);
            send_line(engine, "go movetime 100");
            // Waiting for the move before sending the next position keeps the searches from
            // overlapping, and a failure names the position and file that caused it.
            EXPECT_TRUE(wait_for(engine, "bestmove ", nullptr)) << fen << "\n" << text;
        }
        send_line(engine, "quit");
        // The exit status catches an engine that was stopped by an error even if it had already
        // answered.
        EXPECT_EQ(finish_process(engine), 0) << text;
    }
}

TEST_F(ParameterFile, FilesWithoutTheActivityKeysLeaveThemOff)
{
    // The shipped fitted file without the lines of the activity keys, as a
    // file written before they existed: every other key reads as before
    // and the activity terms stay off.
    const char* const activity[] = {"MOBILITY_KNIGHT",  "MOBILITY_BISHOP", "MOBILITY_ROOK",
                                    "MOBILITY_QUEEN",   "KING_ATTACK",     "PASSER_KING_DISTANCE",
                                    "PASSER_FREE_PATH", "ROOK_ON_SEVENTH"};
    const std::string shipped = test_data("../search-tuned.par");
    std::ifstream in(shipped);
    ASSERT_TRUE(in.is_open()) << shipped;
    std::string older;
    for (std::string line; std::getline(in, line);) {
        // Only the first word decides whether a line is dropped. Blank lines leave `key` empty and
        // comment lines give a word starting with '#', so both are copied unchanged.
        std::istringstream words(line);
        std::string key;
        words >> key;
        bool activity_key = false;
        for (const char* name : activity)
            activity_key = activity_key || key == name;
        if (!activity_key)
            older += line + "\n";
    }
    EXPECT_EQ(read(shipped), "");
    // Values from the complete file, stored in table order so that the second walk over
    // `parameters` can match them by index.
    std::vector<int> full;
    for (const parameter& p : parameters)
        full.push_back(*p.value);

    // Needed because the reader never puts values back: without it the activity values of the
    // complete file would remain and the zeros below would fail.
    reset_parameters();
    EXPECT_EQ(read(write("older.par", older)), "");
    int i = 0;
    for (const parameter& p : parameters) {
        bool activity_key = false;
        for (const char* name : activity)
            activity_key = activity_key || p.name == std::string(name);
        // An activity key absent from the file keeps its default, which therefore has to be 0;
        // every other key must match the complete file.
        EXPECT_EQ(*p.value, activity_key ? 0 : full[i]) << p.name;
        ++i;
    }
    EXPECT_FALSE(activity_terms_on());

    // The keys themselves are read like any other.
    reset_parameters();
    EXPECT_EQ(read(write("activity.par", "MOBILITY_BISHOP 4\nKING_ATTACK -3\nROOK_ON_SEVENTH 25\n")), "");
    expect_parameters({{"MOBILITY_BISHOP", 4}, {"KING_ATTACK", -3}, {"ROOK_ON_SEVENTH", 25}},
                      "activity keys");
    // Three of the eight keys, one of them negative, are enough to switch the terms on.
    EXPECT_TRUE(activity_terms_on());
}

TEST_F(ParameterFile, ShippedFileHoldsEveryDefault)
{
    const std::string path = test_data("../search-default.par");

    // Every line is blank, a comment, or one key with its value and a
    // comment that ends in the key's range, and every key appears exactly
    // once.
    std::map<std::string, int> seen;
    std::ifstream in(path);
    ASSERT_TRUE(in.is_open()) << path;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, value, rest;
        // key[0] is looked at only after a word was read, so it exists; a blank line stops at the
        // first test.
        if (!(words >> key) || key[0] == '#')
            continue;
        // Names are counted before being matched to the table, so an unknown key is counted too
        // and upsets the total below.
        ++seen[key];
        for (const parameter& p : parameters) {
            if (key == p.name) {
                const std::string range =
                    " [" + std::to_string(p.min_value) + " to " + std::to_string(p.max_value) + "]";
                // The range must be the very end of the line, with no trailing blank. For
                // QUEEN_VALUE that is " [-30000 to 30000]".
                EXPECT_TRUE(line.ends_with(range)) << line;
            }
        }
        EXPECT_TRUE(words >> value) << line;
        if (words >> rest) {
            EXPECT_EQ(rest[0], '#') << line;
        }
    }
    // Looking up a missing key adds it with count 0, which fails here. Once each parameter is
    // known to appear exactly once, the size check below can fail only through a key the table
    // does not have.
    for (const parameter& p : parameters)
        EXPECT_EQ(seen[p.name], 1) << p.name;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(PARAMETER_COUNT));

    // Reading it over nonsense values puts back every default, silently.
    for (const parameter& p : parameters)
        *p.value = -12345;
    // Since the reader does not reset anything, a key it failed to set would still hold -12345.
    // The empty output also shows that no shipped value needed clamping.
    EXPECT_EQ(read(path), "");
    expect_parameters({}, "shipped file");
}
