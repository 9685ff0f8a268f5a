// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the PGN reader on arbitrary text. A game it reads holds only
// legal moves from the start, and written back out it reads as the same
// moves and result (the decided one where the moves leave the game going on).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "fuzz_util.h"
#include "game/pgn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    const std::string text(reinterpret_cast<const char*>(data), size);
    pgn_game game;
    std::string error;
    if (!read_pgn(text, game, &error, 400)) {
        if (error.empty() || error.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    position p = start_position();
    for (move m : game.moves)
        if (!is_legal_move(p, m) || !make_move(p, m))
            std::abort();
    // The result written is the moves' own, or the decided one (a loss on
    // time, a resignation) when the moves leave the game going on.
    std::string written = game_ending(game.moves).result;
    if (written == "*" && !game.decided_result.empty())
        written = game.decided_result;
    pgn_game again;
    if (!read_pgn(pgn_text(game), again, &error, 400) || again.moves != game.moves ||
        again.result != written || again.white != game.white)
        std::abort();
    return 0;
}
