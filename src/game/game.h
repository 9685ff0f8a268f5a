// SPDX-License-Identifier: GPL-3.0-or-later
// The game record: the one global set of game-level state shared by the
// front end, the position setup and the search.
#pragma once

#include <cstdint>

#include "const.h"

// Half-moves a game may hold; the key history keeps room beyond that for
// the plies of a search started at the last of them.
constexpr int MAX_GAME_PLY = 1000;
constexpr int SEARCH_PLY_ROOM = 64;

struct game_record {
    int game_ply;    // half-move about to be played, 1 = White's first
    int human_side;  // WHITE, BLACK, or -1 between "both" and the next turn
    int game_over;
    int book_on;
    int both_mode;
    char start_fen[60];
    int moves_per_control;
    int moves_to_go;
    int increment;
    float base_time;
    float clock[2];  // seconds left, by side
    int show_hint;
    int running;
    int orientation;  // 1: White at the bottom, -1: Black at the bottom
    int ponder_on;
    position pos;
    position next_pos;
    move move_history[MAX_GAME_PLY];
    std::uint64_t key_history[MAX_GAME_PLY + SEARCH_PLY_ROOM];
    move pending_move;
    char input_line[60];
    int turn_start;
    int post;
    int ponder_mouse_x;
    int ponder_mouse_y;
    int pondering;
    int pondered;
    int ponder_time;
    // Screen text: a line of 59 spaces drawn to erase a line, and the
    // scratch line into which messages are formatted before drawing.
    char blank_line[60];
    char text_buf[60];
};

extern game_record game;

// Resets the game record's fields to their start-of-run values.
void init_game();

// Sets up the game's position from a piece-placement text, gives the human
// the side to move and clears game_over (see setup_board for the reading).
void setup_position(const char* text, char side_letter, int castling_allowed);
