// SPDX-License-Identifier: GPL-3.0-or-later
// Games in Portable Game Notation: the text of a game played from the
// standard start, and the reading of such a text back into its moves.
#pragma once

#include <string>
#include <vector>

#include "const.h"

// The standard start position's placement, side, castling and en passant fields.
constexpr const char* STANDARD_START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// One game: the values of the Seven Tag Roster and the moves from the
// standard start position.
struct pgn_game {
    std::string event = "?";
    std::string site = "?";
    std::string date = "????.??.??";
    std::string round = "-";
    std::string white = "?";
    std::string black = "?";
    std::string result = "*";  // as read; pgn_text writes the result of the moves
    std::vector<move> moves;
    // How a game ended that its moves leave going on (a loss on time): the
    // result and the text of its comment, which pgn_text then writes. Empty
    // when the moves tell the whole story. read_pgn fills them from a
    // result of 1-0, 0-1 or 1/2-1/2 after moves that leave the game going
    // on, with the comment just before the result, if any.
    std::string decided_result;
    std::string decided_comment;
};

// How the moves leave the game: the result ("1-0", "0-1", "1/2-1/2", or
// "*" while it goes on) and the text of its termination comment.
struct pgn_ending {
    const char* result;
    const char* comment;
};

// The ending after the moves, legal moves from the standard start: mate,
// stalemate, the fifty-move rule, a position seen for the third time, or
// none ("*", "adjourned").
pgn_ending game_ending(const std::vector<move>& moves);

// The game in PGN export form: the Seven Tag Roster (the result tag from
// game_ending, or the decided result when the moves leave the game going
// on), a blank line, the numbered moves in SAN in lines of at most
// 79 characters, the termination comment and the result.
std::string pgn_text(const pgn_game& game);

// Reads the first game of text: its tags and moves. Comments, variations,
// annotation glyphs and the check, mate and annotation marks after a move
// are skipped; a game from any other start position, a move that is not
// exactly one legal move, or more than max_moves half-moves fail. Returns
// false with a short one-line reason in *error, game then unchanged.
bool read_pgn(const std::string& text, pgn_game& game, std::string* error, std::size_t max_moves);

// Today's date in PGN form, such as 2024.05.31.
std::string pgn_date_today();

// The user's name from the environment (USER, else LOGNAME), cut to
// printable characters, or "Player".
std::string user_name();
