// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the fuzz targets: engine start-up, positions reached by
// play chosen from the input bytes, scratch files and invariant checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "const.h"

// Reads the input front to back; reading past the end gives zeros.
struct byte_reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;

    std::uint8_t next() { return at < size ? data[at++] : 0; }
    std::size_t left() const { return at < size ? size - at : 0; }
    const std::uint8_t* rest() const { return data + (at < size ? at : size); }
};

// Starts the engine core once (engine_startup) and puts the parameters at
// their defaults.
void fuzz_init();

// The start position.
position start_position();

// The legal moves of p, in generation order; returns their number.
int legal_moves(const position& p, move* out);

// Plays up to max_plies legal moves from the start position, each chosen by
// the next input byte; stops early at a mate, a stalemate or the first zero
// byte after the start (so that short inputs stay near the start).
position play_from_bytes(byte_reader& in, int max_plies);

// A scratch file name for this process, quorvel-fuzz-<what>-<pid> in
// /dev/shm (or /tmp without it). Targets remove their files after each
// input: libFuzzer ends a run without the exit handlers.
std::string scratch_file(const char* what);

// Writes the bytes to path, replacing it.
void write_bytes(const std::string& path, const void* data, std::size_t size);

// Reports a broken invariant with what was being checked and stops the run,
// so that the fuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char* what, const std::string& detail);

#define FUZZ_CHECK(cond, detail)                                                                             \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            fuzz_fail(#cond, (detail));                                                                      \
    } while (0)
