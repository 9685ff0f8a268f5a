// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the game as the modern screen shows it: a clock that runs out
// at a whole-game level, the prompt and the result line once the game has
// ended, and the board that turns to the side the human plays.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "front/front.h"
#include "game/game.h"

namespace {

// The row of the input area below the message line that keeps the result.
constexpr int RESULT_LINE_X = 40;
constexpr int RESULT_LINE_Y = 28;

// The results a game lost on time is written with, before their comment.
constexpr const char* RESULTS[] = {"1-0 ", "0-1 ", "1/2-1/2 "};

}  // namespace

bool whole_game_clock() { return game.moves_per_control > 0; }

bool flag_fallen()
{
    if (front.classic || game.game_over || !whole_game_clock())
        return false;
    const int mover = game.pos.side_to_move;
    if (mover != WHITE && mover != BLACK)
        return false;
    // The human's first move as White is not charged: its clock does not run.
    if (game.game_ply <= 1 && mover == game.human_side)
        return false;
    return game.clock[mover] - static_cast<float>(turn_elapsed()) <= 0.0f;
}

bool has_mating_material(const position& p, int side)
{
    const std::uint64_t own = p.occupied[side];
    if (own & (p.of_type[PAWN] | p.of_type[ROOK] | p.of_type[QUEEN]))
        return true;
    const std::uint64_t minors = own & (p.of_type[KNIGHT] | p.of_type[BISHOP]);
    return (minors & (minors - 1)) != 0;  // two minor pieces or more
}

void lose_on_time()
{
    const int loser = game.pos.side_to_move;
    const int winner = loser ^ 1;
    const char* ending = nullptr;
    if (has_mating_material(game.pos, winner))
        ending = loser == BLACK ? "1-0 {Black forfeits on time}" : "0-1 {White forfeits on time}";
    else
        ending =
            winner == WHITE ? "1/2-1/2 {Time up, White cannot mate}" : "1/2-1/2 {Time up, Black cannot mate}";
    // The clock that ran out stands at zero; the other one where it was.
    game.clock[loser] = 0.0f;
    game.game_over = 1;
    std::snprintf(front.result, sizeof front.result, "%s", ending);
    std::snprintf(game.text_buf, sizeof game.text_buf, "%s", ending);
    draw_board();
    draw_info(false);
    draw_clocks(0);
    draw_result_line();
    show_message(game.blank_line, PROMPT_COLOUR);
    show_message(game.text_buf, PROMPT_COLOUR);
}

void format_prompt(char* out, std::size_t size)
{
    if (game.game_over && !front.classic)
        std::snprintf(out, size, "  Game over: ");
    else if (game.pos.side_to_move == WHITE)
        std::snprintf(out, size, "  White(%i): ", game.game_ply / 2 + 1);
    else
        std::snprintf(out, size, "  Black(%i): ", game.game_ply / 2);
}

void draw_result_line()
{
    // Nothing else stands on this row: the blank leaves the plain screen as it is.
    draw_text(front.input_area, game.blank_line, RESULT_LINE_X, RESULT_LINE_Y, PROMPT_COLOUR);
    if (game.game_over && !front.classic && front.result[0])
        draw_text(front.input_area, front.result, RESULT_LINE_X, RESULT_LINE_Y, PROMPT_COLOUR);
}

bool shown_result(std::string* result, std::string* comment)
{
    if (!game.game_over)
        return false;
    const std::string shown = front.result;
    for (const char* r : RESULTS) {
        const std::size_t length = std::strlen(r);
        if (shown + " " == r) {
            *result = shown;
            comment->clear();
            return true;
        }
        if (shown.compare(0, length, r) != 0 || shown.size() < length + 2 || shown[length] != '{' ||
            shown.back() != '}')
            continue;
        *result = shown.substr(0, length - 1);
        *comment = shown.substr(length + 1, shown.size() - length - 2);
        return true;
    }
    return false;
}

void turn_board_to_human(int side_before)
{
    if (front.classic || game.human_side == side_before)
        return;
    if (game.human_side == WHITE)
        game.orientation = 1;
    else if (game.human_side == BLACK)
        game.orientation = -1;
}
