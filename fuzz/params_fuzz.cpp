// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the parameter file reader on arbitrary bytes, read after a
// first line that sets PAWN_VALUE. A parameter whose key does not occur in
// the bytes keeps its value (the first line's for PAWN_VALUE, the default
// for the others); every value lies in its key's range; and the values
// read, written back one key to a line, read back the same.
#include <cstdio>
#include <string>

#include "eval/eval.h"
#include "fuzz_util.h"

namespace {

const char FIRST_LINE[] = "PAWN_VALUE 123\n";
constexpr int FIRST_LINE_VALUE = 123;

// The current value of every parameter.
void snapshot(int (&values)[PARAMETER_COUNT])
{
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        values[i] = *parameters[i].value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    int defaults[PARAMETER_COUNT];
    snapshot(defaults);

    std::string bytes = FIRST_LINE;
    bytes.append(reinterpret_cast<const char*>(data), size);
    static const std::string path = scratch_file("params");
    write_bytes(path, bytes.data(), bytes.size());
    read_parameters(path.c_str());

    int values[PARAMETER_COUNT];
    snapshot(values);
    const std::string tail(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < PARAMETER_COUNT; ++i) {
        if (tail.find(parameters[i].name) != std::string::npos)
            continue;
        const int expected = parameters[i].value == &piece_value[PAWN] ? FIRST_LINE_VALUE : defaults[i];
        FUZZ_CHECK(values[i] == expected,
                   std::string(parameters[i].name) +
                       " changed by a file that does not name it: " + std::to_string(values[i]));
    }
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        FUZZ_CHECK(values[i] >= parameters[i].min_value && values[i] <= parameters[i].max_value,
                   std::string(parameters[i].name) + " outside its range: " + std::to_string(values[i]));
    FUZZ_CHECK(piece_value[EMPTY] == 0, std::to_string(piece_value[EMPTY]));

    std::string canonical;
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        canonical += std::string(parameters[i].name) + " " + std::to_string(values[i]) + "\n";
    write_bytes(path, canonical.data(), canonical.size());
    reset_parameters();
    read_parameters(path.c_str());
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        FUZZ_CHECK(*parameters[i].value == values[i],
                   std::string(parameters[i].name) + " does not read back: " + canonical);
    std::remove(path.c_str());
    return 0;
}
