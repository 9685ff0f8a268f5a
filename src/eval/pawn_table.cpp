// SPDX-License-Identifier: GPL-3.0-or-later
// The pawn table: the evaluation's cache of pawn-structure sums, one per
// search thread.
#include <cstdlib>

#include "eval/eval.h"

// The entry is a memory budget (entries x 8 bytes on the start-up screen).
static_assert(sizeof(pawn_rec) == 8, "pawn_rec must stay 8 bytes");

int pawn_size = 65536;
thread_local constinit pawn_rec* pawn_table = nullptr;

pawn_rec* new_pawn_table()
{
    return static_cast<pawn_rec*>(std::calloc(static_cast<std::size_t>(pawn_size), sizeof(pawn_rec)));
}

void store_pawn(std::uint32_t lock, std::uint32_t index, int score)
{
    pawn_rec& slot = pawn_table[index & (static_cast<std::uint32_t>(pawn_size) - 1)];
    slot.lock = lock;
    slot.score = static_cast<std::int16_t>(score);  // wraps: the table keeps 16 bits
}

int probe_pawn(std::uint32_t lock, std::uint32_t index)
{
    const pawn_rec& slot = pawn_table[index & (static_cast<std::uint32_t>(pawn_size) - 1)];
    return slot.lock == lock ? slot.score : HASH_MISS;
}
