// The parameter file reader: defaults, keys and values, comments, skipped
// lines, long words and lines, odd values, the missing file, and the
// parameter file shipped with the game.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

struct parameter_ref {
    const char* key;
    int* value;
    int default_value;
};

// Every key of the file with the global it sets and its built-in value.
const parameter_ref all_parameters[] = {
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
static_assert(sizeof all_parameters / sizeof all_parameters[0] == 34);

using changes = std::map<std::string, int>;

// Every parameter holds its default except the keys in `changed` (and the
// key `unchecked`, whose value is left open).
void expect_parameters(const changes& changed, const std::string& what,
                       const char* unchecked = nullptr)
{
    EXPECT_EQ(piece_value[EMPTY], 0) << what;
    for (const parameter_ref& p : all_parameters) {
        if (unchecked && std::string(p.key) == unchecked)
            continue;
        const auto it = changed.find(p.key);
        EXPECT_EQ(*p.value, it == changed.end() ? p.default_value : it->second)
            << what << ": " << p.key;
    }
}

// Each test gets its own empty folder for the files it writes.
class ParameterFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quorvel-params-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        reset_parameters();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        reset_parameters();
    }

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    // Reads the file and returns what the reader printed.
    static std::string read(const std::string& path)
    {
        testing::internal::CaptureStdout();
        read_parameters(path.c_str());
        return testing::internal::GetCapturedStdout();
    }

    fs::path folder;
};

}  // namespace

TEST_F(ParameterFile, DefaultsBeforeAnyFile)
{
    BAD_BISHOP = 99;
    piece_value[QUEEN] = 1;
    lazy_eval_cutoff[ENDGAME] = 2;
    reset_parameters();
    expect_parameters({}, "defaults");
    EXPECT_EQ(KING_SHELTER, 7);
}

TEST_F(ParameterFile, ContentsAndWhatTheyChange)
{
    const std::string long_word(1000, 'A');
    const std::string long_line(100000, 'x');
    std::string many_pairs;
    while (many_pairs.size() < 100000)
        many_pairs += "BAD_BISHOP 1 ";
    many_pairs += "BAD_BISHOP 7\n";
    const char nul_text[] = "WEAK_PAWN 2\n\0\0 PAWN_VALUE 90\nBAD_BISHOP 3\n";

    const struct {
        const char* what;
        std::string text;
        changes changed;
        const char* unchecked;
    } cases[] = {
        {"empty file", "", {}, nullptr},
        {"blanks only", " \n\n\t  \n", {}, nullptr},
        {"comment line, then keys",
         "# A comment line with words\nDOUBLED_PAWN 10\nPASSED_PAWN 12 # with a comment\n",
         {{"DOUBLED_PAWN", 10}, {"PASSED_PAWN", 12}}, nullptr},
        {"negative null-move reduction", "NULL_MOVE_REDUCTION -3\n", {{"NULL_MOVE_REDUCTION", 0}}, nullptr},
        {"positive null-move reduction", "NULL_MOVE_REDUCTION 5\n", {{"NULL_MOVE_REDUCTION", 5}}, nullptr},
        {"other negatives and zero kept", "BAD_BISHOP -4\nKING_VALUE -1\nQUEEN_VALUE 0\n",
         {{"BAD_BISHOP", -4}, {"KING_VALUE", -1}, {"QUEEN_VALUE", 0}}, nullptr},
        {"plus sign", "WEAK_PAWN +7\n", {{"WEAK_PAWN", 7}}, nullptr},
        {"lower-case key", "bad_bishop 9\n", {}, nullptr},
        {"lower-case key drops its line", "bad_bishop 9 BAD_BISHOP 3\n", {}, nullptr},
        {"lower-case key, next line read", "bad_bishop 9\nBAD_BISHOP 3\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"value on the next line", "KING_VALUE\n20000\n", {{"KING_VALUE", 20000}}, nullptr},
        {"value after empty lines", "KING_VALUE\n\n  \n\t20000", {{"KING_VALUE", 20000}}, nullptr},
        {"unknown word drops its line", "UNKNOWN 5 PAWN_VALUE 90\nKNIGHT_VALUE 300\n",
         {{"KNIGHT_VALUE", 300}}, nullptr},
        {"number first drops its line", "5 PAWN_VALUE 90\n", {}, nullptr},
        {"comment after a value", "BAD_BISHOP 3 # PAWN_VALUE 90\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"comment word glued to #", "#PAWN_VALUE 90\nBAD_BISHOP 3", {{"BAD_BISHOP", 3}}, nullptr},
        {"lone #", "#\nBAD_BISHOP 3\n#", {{"BAD_BISHOP", 3}}, nullptr},
        {"two keys on a line", "BAD_BISHOP 3 WEAK_PAWN 4\n", {{"BAD_BISHOP", 3}, {"WEAK_PAWN", 4}}, nullptr},
        {"last value wins", "BAD_BISHOP 3\nBAD_BISHOP 4\n", {{"BAD_BISHOP", 4}}, nullptr},
        {"whole words only", "BAD_BISHOPS 3\nBAD_BISHOP3\nXBAD_BISHOP 3\n", {}, nullptr},
        {"DOS line ends",
         "BAD_BISHOP 3\r\n# note\r\nWEAK_PAWN 2\r\nUNKNOWN 1\r\nPAWN_ISLAND 4\r\n",
         {{"BAD_BISHOP", 3}, {"WEAK_PAWN", 2}, {"PAWN_ISLAND", 4}}, nullptr},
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
        {"values beyond 32 bits",
         "BAD_BISHOP 99999999999999999999\nWEAK_PAWN -99999999999999999999\nPAWN_ISLAND 4\n",
         {{"BAD_BISHOP", INT_MAX}, {"WEAK_PAWN", INT_MIN}, {"PAWN_ISLAND", 4}}, nullptr},
        {"long value", "BAD_BISHOP " + std::string(1000, '1') + "\nWEAK_PAWN 2\n",
         {{"WEAK_PAWN", 2}}, "BAD_BISHOP"},
        {"long word", long_word + " 5\nBAD_BISHOP 3\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"long word drops its line", long_word + " BAD_BISHOP 3\nWEAK_PAWN 2\n", {{"WEAK_PAWN", 2}}, nullptr},
        {"long word starting with a key", "BAD_BISHOP" + long_word + " 5\nWEAK_PAWN 2",
         {{"WEAK_PAWN", 2}}, nullptr},
        {"long comment word", "#" + long_word + " PAWN_VALUE 90\nBAD_BISHOP 3\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"long comment line", "# " + long_line + " PAWN_VALUE 90\nBAD_BISHOP 3\n", {{"BAD_BISHOP", 3}}, nullptr},
        {"long unknown line", "UNKNOWN " + long_line + " PAWN_VALUE 90\nBAD_BISHOP 3", {{"BAD_BISHOP", 3}}, nullptr},
        {"long comment after a value", "BAD_BISHOP 3 # " + long_line + " PAWN_VALUE 90\nWEAK_PAWN 2\n",
         {{"BAD_BISHOP", 3}, {"WEAK_PAWN", 2}}, nullptr},
        {"long line of keys", many_pairs, {{"BAD_BISHOP", 7}}, nullptr},
        {"NUL characters", std::string(nul_text, sizeof nul_text - 1),
         {{"WEAK_PAWN", 2}, {"BAD_BISHOP", 3}}, nullptr},
    };
    for (const auto& c : cases) {
        reset_parameters();
        EXPECT_EQ(read(write("case.par", c.text)), "") << c.what;
        expect_parameters(c.changed, c.what, c.unchecked);
    }
}

TEST_F(ParameterFile, EveryKeySetsItsOwnParameter)
{
    std::string text;
    int value = 1000;
    for (const parameter_ref& p : all_parameters)
        text += std::string(p.key) + " " + std::to_string(value++) + "\n";
    EXPECT_EQ(read(write("all.par", text)), "");
    changes changed;
    value = 1000;
    for (const parameter_ref& p : all_parameters)
        changed[p.key] = value++;
    expect_parameters(changed, "all keys");
}

TEST_F(ParameterFile, MissingFilePrintsTheMessageAndKeepsTheValues)
{
    EXPECT_EQ(read((folder / "absent.par").string()), "Error(NoScoreFile)");
    expect_parameters({}, "missing file");

    // The reader never puts values back: what an earlier file set stays.
    read(write("one.par", "BAD_BISHOP 3\n"));
    EXPECT_EQ(read((folder / "absent.par").string()), "Error(NoScoreFile)");
    expect_parameters({{"BAD_BISHOP", 3}}, "missing file after another");
}

TEST_F(ParameterFile, DefaultNameInTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    testing::internal::CaptureStdout();
    read_parameters();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error(NoScoreFile)");

    write("search.par", "BAD_BISHOP 3\n");
    testing::internal::CaptureStdout();
    read_parameters();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_parameters({{"BAD_BISHOP", 3}}, "search.par in the current folder");

    fs::current_path(previous);
}

TEST_F(ParameterFile, AFolderInPlaceOfTheFileEnds)
{
    fs::create_directory(folder / "search.par");
    read((folder / "search.par").string());
    expect_parameters({}, "folder");
}

TEST_F(ParameterFile, ShippedFileHoldsEveryDefault)
{
    const std::string path = test_data("../search.par");

    // Every line is blank, a comment, or one key with its value, and every
    // key appears exactly once.
    std::map<std::string, int> seen;
    std::ifstream in(path);
    ASSERT_TRUE(in.is_open()) << path;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, value, rest;
        if (!(words >> key) || key[0] == '#')
            continue;
        ++seen[key];
        EXPECT_TRUE(words >> value) << line;
        if (words >> rest) {
            EXPECT_EQ(rest[0], '#') << line;
        }
    }
    for (const parameter_ref& p : all_parameters)
        EXPECT_EQ(seen[p.key], 1) << p.key;
    EXPECT_EQ(seen.size(), 34u);

    // Reading it over nonsense values puts back every default, silently.
    for (const parameter_ref& p : all_parameters)
        *p.value = -12345;
    EXPECT_EQ(read(path), "");
    expect_parameters({}, "shipped file");
}
