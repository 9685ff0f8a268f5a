// TEMPORARY stand-in for the pawn table until the hash tables arrive:
// a small fixed table behind store_pawn and probe_pawn, and an
// alloc_tables that only builds the key tables.
#include "board/board.h"
#include "search/search.h"

namespace {

constexpr int STUB_PAWN_SIZE = 4096;
pawn_rec stub_pawns[STUB_PAWN_SIZE];

}  // namespace

void alloc_tables() { init_keys(); }

void store_pawn(std::uint32_t lock, std::uint32_t index, int score)
{
    pawn_rec& e = stub_pawns[index & (STUB_PAWN_SIZE - 1)];
    e.lock = lock;
    e.score = static_cast<std::int16_t>(score);
}

int probe_pawn(std::uint32_t lock, std::uint32_t index)
{
    const pawn_rec& e = stub_pawns[index & (STUB_PAWN_SIZE - 1)];
    return e.lock == lock ? e.score : HASH_MISS;
}
