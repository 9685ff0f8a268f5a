// SPDX-License-Identifier: GPL-3.0-or-later
// The game record and the setup of the game's position.
#include "game/game.h"

#include <cstring>

#include "board/board.h"

// Owns the program's single game record and gives it its values. init_game zeroes the whole
// record, so pos holds no pieces until setup_position fills it; setup_position leaves clocks,
// histories and settings as they were.
game_record game;

void init_game()
{
    std::memset(&game, 0, sizeof game);
    game.game_ply = 1;
    game.human_side = WHITE;
    game.book_on = 1;
    std::strcpy(game.start_fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    game.moves_per_control = 300;
    game.moves_to_go = 300;
    game.base_time = 300.0f;
    game.clock[BLACK] = game.clock[WHITE] = 300.0f;
    game.running = 1;
    game.orientation = 1;
    game.ponder_on = 1;
    game.post = 1;
    // The last byte keeps its zero from the memset above, so the spaces form a terminated string.
    std::memset(game.blank_line, ' ', sizeof game.blank_line - 1);
}

void setup_position(const char* text, char side_letter, int castling_allowed)
{
    game.game_over = 0;
    if (side_letter == 'b') {
        game.game_ply = 2;
        game.human_side = BLACK;
    } else {
        game.game_ply = 1;
        game.human_side = WHITE;
    }
    setup_board(game.pos, text, side_letter, castling_allowed);
}
