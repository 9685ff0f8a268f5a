// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the fuzz targets.
#include "fuzz_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

void fuzz_init()
{
    // The static's initializer runs engine_startup on the first call only, while the reset below
    // runs on every call, so parameter values changed by one input do not reach the next.
    [[maybe_unused]] static const bool started = (engine_startup(), true);
    reset_parameters();
}

position start_position()
{
    position p{};
    std::string error;
    setup_fen(p, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", &error);
    return p;
}

// Plays each generated move on a copy and keeps those make_move accepts; out is not
// bounds-checked, so callers pass MAX_MOVES entries.
int legal_moves(const position& p, move* out)
{
    move_list list;
    gen_moves(p, list);
    int n = 0;
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (make_move(next, list.entries[i].move))
            out[n++] = list.entries[i].move;
    }
    return n;
}

position play_from_bytes(byte_reader& in, int max_plies)
{
    position p = start_position();
    for (int ply = 0; ply < max_plies; ++ply) {
        // An exhausted reader also gives zero, so running out of input ends the play too.
        const std::uint8_t b = in.next();
        if (b == 0)
            break;
        move moves[MAX_MOVES];
        const int n = legal_moves(p, moves);
        if (n == 0)
            break;
        // With 20 legal moves, byte 45 picks moves[5] and byte 20 picks moves[0].
        make_move(p, moves[b % n]);
    }
    return p;
}

std::string scratch_file(const char* what)
{
    // Memory-backed when the system has it: a disk file rewritten for every
    // input costs more than the reader under test.
    struct stat st;
    const char* folder = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    // The process id keeps targets running side by side off each other's files.
    return std::string(folder) + "/quorvel-fuzz-" + what + "-" + std::to_string(getpid());
}

void write_bytes(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        fuzz_fail("scratch file opens", path);
    // With size 0 nothing is written, but the fopen has already left an empty file.
    if (size && std::fwrite(data, 1, size, f) != size)
        fuzz_fail("scratch file written", path);
    std::fclose(f);
}

void fuzz_fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "\n*** invariant broken: %s\n*** %s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}
