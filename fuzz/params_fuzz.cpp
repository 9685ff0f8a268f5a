// Fuzz target: the parameter file reader on arbitrary bytes, read after a
// first line that sets PAWN_VALUE. A parameter whose key does not occur in
// the bytes keeps its value (the first line's for PAWN_VALUE, the default
// for the others); NULL_MOVE_REDUCTION is never negative; and the values
// read, written back one key to a line, read back the same.
#include <cstdio>
#include <string>

#include "eval/eval.h"
#include "fuzz_util.h"

namespace {

struct parameter_ref {
    const char* key;
    int* value;
};

// Every key of the file with the global it sets.
const parameter_ref all_parameters[] = {
    {"BAD_BISHOP", &BAD_BISHOP},
    {"DOUBLED_PAWN", &DOUBLED_PAWN},
    {"WEAK_PAWN", &WEAK_PAWN},
    {"BACKWARD_PAWN", &BACKWARD_PAWN},
    {"PAWN_ISLAND", &PAWN_ISLAND},
    {"PASSED_PAWN", &PASSED_PAWN},
    {"BISHOP_PAIR", &BISHOP_PAIR},
    {"CONNECTED_ROOKS", &CONNECTED_ROOKS},
    {"CONNECTED_PASSED_PAWNS", &CONNECTED_PASSED_PAWNS},
    {"OPEN_FILE_BONUS", &OPEN_FILE_BONUS},
    {"HALF_OPEN_FILE_BONUS", &HALF_OPEN_FILE_BONUS},
    {"CASTLING_BONUS", &CASTLING_BONUS},
    {"ROOK_ON_OPEN_FILE_NEAR_KING", &ROOK_ON_OPEN_FILE_NEAR_KING},
    {"PAWN_VALUE", &piece_value[PAWN]},
    {"KNIGHT_VALUE", &piece_value[KNIGHT]},
    {"BISHOP_VALUE", &piece_value[BISHOP]},
    {"ROOK_VALUE", &piece_value[ROOK]},
    {"QUEEN_VALUE", &piece_value[QUEEN]},
    {"KING_VALUE", &piece_value[KING]},
    {"LAZY_EVAL_CUTOFF_OPENING", &lazy_eval_cutoff[OPENING]},
    {"LAZY_EVAL_CUTOFF_EARLY_MID", &lazy_eval_cutoff[EARLY_MID]},
    {"LAZY_EVAL_CUTOFF_LATE_MID", &lazy_eval_cutoff[LATE_MID]},
    {"LAZY_EVAL_CUTOFF_ENDGAME", &lazy_eval_cutoff[ENDGAME]},
    {"EXTENSION_THRESHOLD", &EXTENSION_THRESHOLD},
    {"CAPTURE_EXTENSION", &CAPTURE_EXTENSION},
    {"CHECK_EXTENSION", &CHECK_EXTENSION},
    {"PAWN_PUSH_EXTENSION", &PAWN_PUSH_EXTENSION},
    {"RECAPTURE_EXTENSION", &RECAPTURE_EXTENSION},
    {"INITIAL_EXTENSION", &INITIAL_EXTENSION},
    {"MATE_EXTENSION", &MATE_EXTENSION},
    {"NULL_MOVE_REDUCTION", &NULL_MOVE_REDUCTION},
    {"RAZORING_DEPTH", &RAZORING_DEPTH},
    {"KING_PROXIMITY_1", &KING_PROXIMITY_1},
    {"KING_PROXIMITY_2", &KING_PROXIMITY_2},
};
constexpr int KEY_COUNT = sizeof all_parameters / sizeof all_parameters[0];
static_assert(KEY_COUNT == 34);

const char FIRST_LINE[] = "PAWN_VALUE 123\n";
constexpr int FIRST_LINE_VALUE = 123;

// The current value of every parameter.
void snapshot(int (&values)[KEY_COUNT])
{
    for (int i = 0; i < KEY_COUNT; ++i)
        values[i] = *all_parameters[i].value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    int defaults[KEY_COUNT];
    snapshot(defaults);

    std::string bytes = FIRST_LINE;
    bytes.append(reinterpret_cast<const char*>(data), size);
    static const std::string path = scratch_file("params");
    write_bytes(path, bytes.data(), bytes.size());
    read_parameters(path.c_str());

    int values[KEY_COUNT];
    snapshot(values);
    const std::string tail(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < KEY_COUNT; ++i) {
        if (tail.find(all_parameters[i].key) != std::string::npos)
            continue;
        const int expected = all_parameters[i].value == &piece_value[PAWN] ? FIRST_LINE_VALUE : defaults[i];
        FUZZ_CHECK(values[i] == expected, std::string(all_parameters[i].key) +
                                              " changed by a file that does not name it: " +
                                              std::to_string(values[i]));
    }
    FUZZ_CHECK(NULL_MOVE_REDUCTION >= 0, std::to_string(NULL_MOVE_REDUCTION));
    FUZZ_CHECK(piece_value[EMPTY] == 0, std::to_string(piece_value[EMPTY]));

    std::string canonical;
    for (int i = 0; i < KEY_COUNT; ++i)
        canonical += std::string(all_parameters[i].key) + " " + std::to_string(values[i]) + "\n";
    write_bytes(path, canonical.data(), canonical.size());
    reset_parameters();
    read_parameters(path.c_str());
    for (int i = 0; i < KEY_COUNT; ++i)
        FUZZ_CHECK(*all_parameters[i].value == values[i],
                   std::string(all_parameters[i].key) + " does not read back: " + canonical);
    std::remove(path.c_str());
    return 0;
}
