// SPDX-License-Identifier: GPL-3.0-or-later
// Repetitions: a game's positions filed by their repetition keys, and how
// often a position has stood before, under the rule of whoever asks.
//
// A game's history is an array of keys: entry n - 1 holds the position
// after move n (1 up); the start position has no entry. Two positions are
// the same when their repetition keys are (repetition_key, board.h). The
// rules, side by side:
// - the game window ends a game when a move brings about a position for the
//   third time, the start position not counted (stands_third_time with no
//   start key);
// - a saved game (PGN) is drawn by the same count with the start position
//   counted (stands_third_time with its key), as the laws of chess count;
// - the match tool counts like the PGN, looking back only as far as the
//   last capture or pawn move (count_key over that stretch);
// - the search scores a node as drawn when its position stood once before,
//   in its own line (a stack of its own, root included) or in the game
//   since the last capture or pawn move (search_thread, alphabeta.cpp).
#pragma once

#include <cstdint>

#include "board/board.h"

// Files p as the position after move n (1 up) in keys.
inline void file_position(std::uint64_t* keys, int n, const position& p) { keys[n - 1] = repetition_key(p); }

// How many of keys[first..last] equal key; none when first > last.
inline int count_key(const std::uint64_t* keys, int first, int last, std::uint64_t key)
{
    int seen = 0;
    for (int i = first; i <= last; ++i)
        seen += keys[i] == key;
    return seen;
}

// Whether keys[first..last] holds key; not when first > last.
inline bool has_key(const std::uint64_t* keys, int first, int last, std::uint64_t key)
{
    for (int i = first; i <= last; ++i)
        if (keys[i] == key)
            return true;
    return false;
}

// Whether key, the position after move n, stands for at least the third
// time: it stood twice or more after moves 1..n-1 (keys[0..n-2]), counting
// the start position as one more when start_key is given and equal.
inline bool stands_third_time(const std::uint64_t* keys, int n, std::uint64_t key,
                              const std::uint64_t* start_key = nullptr)
{
    const int before = count_key(keys, 0, n - 2, key) + (start_key != nullptr && *start_key == key);
    return before >= 2;
}
