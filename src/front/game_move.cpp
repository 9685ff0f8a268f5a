// SPDX-License-Identifier: GPL-3.0-or-later
// Every half-move of the game: the time budget, the search's or the human's
// move, the clocks and the time control, the end-of-game tests and the
// history; and the takeback that replays the game.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "board/board.h"
#include "board/history.h"
#include "front/front.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

// The share of the clock a move gets when the control is 25 moves or more away.
constexpr float CONTROL_SHARE = 0.04f;

// Charges the time of the turn to the mover and applies the time control.
void charge_clock(int side)
{
    if (game.game_ply == 1 && side == game.human_side)
        game.turn_start = now_seconds();
    const int now = now_seconds();
    game.clock[side] -= static_cast<float>(turn_elapsed());
    game.clock[side] += static_cast<float>(game.increment);
    if (game.moves_to_go != 0) {
        --game.moves_to_go;
        if (game.moves_to_go == 0) {
            game.clock[side] += game.base_time;
            game.moves_to_go = game.moves_per_control;
        }
    }
    if (game.moves_to_go <= 0) {
        game.clock[side] = game.base_time;
        game.moves_to_go = game.moves_per_control;
    }
    if (game.game_ply > 1 && side == game.human_side)
        game.clock[side] += 2.0f;
    game.turn_start = now;
}

// Announces a finished game in text_buf; move_text is the last move.
void test_game_end(const char* move_text)
{
    const position& p = game.pos;
    const int status = mate_status(p);
    const char* ending = nullptr;
    if (status == 1)
        ending = p.side_to_move == BLACK ? "1-0 {White Mates}" : "0-1 {Black Mates}";
    else if (status == 2)
        ending = "1/2-1/2 {Stalemate}";
    else if (p.fifty_count == 100)
        ending = "1/2-1/2 {50 moves}";
    else if (stands_third_time(game.key_history, game.game_ply, repetition_key(p)))
        ending = "1/2-1/2 {Draw by Rep}";  // the start position does not count
    if (!ending && game.game_ply >= MAX_GAME_PLY)
        ending = "{Game too long}";  // the history is full: no further move can be kept
    if (ending) {
        if (!game.game_over)
            std::snprintf(front.result, sizeof front.result, "%s", ending);
        game.game_over = 1;
        std::snprintf(game.text_buf, sizeof game.text_buf, "%s %s", move_text, ending);
    }
}

// The interval at which a weak move that waits to be played polls the window.
constexpr int WAIT_POLL_MS = 10;

// The computer's move below full strength: the weakened search, then, when
// that was quicker, a wait until the move has taken a human-looking share
// of the budget (the clock's whole seconds are too coarse for the search's
// own wait). The clock lines go on counting, drawn once a second; closing
// the window or a clock that runs out ends the wait.
move weakened_move(int budget)
{
    const auto started = std::chrono::steady_clock::now();
    const std::chrono::milliseconds pause{weak_move_pause(budget)};
    const move m = think_at_strength(game.pos, static_cast<std::int64_t>(budget) * ticks_per_second,
                                     game.game_ply, front.strength, 0);
    int shown_elapsed = -1;
    while (std::chrono::steady_clock::now() - started < pause && !front.close_requested && !flag_fallen()) {
        if (const int elapsed = turn_elapsed(); elapsed != shown_elapsed) {
            draw_clocks(elapsed);
            show_picture();
            shown_elapsed = elapsed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_POLL_MS));
    }
    return m;
}

}  // namespace

std::int64_t weak_move_pause(int budget)
{
    return strength_think_time(static_cast<std::int64_t>(budget) * 1000, strength_generator);
}

int now_seconds() { return static_cast<int>(clock_ticks() / ticks_per_second); }

int turn_elapsed() { return game.game_over ? 0 : now_seconds() - game.turn_start; }

double clock_share(float clock, int moves_to_go)
{
    if (moves_to_go > 0 && moves_to_go < 25)
        return static_cast<double>(clock / static_cast<float>(moves_to_go + 1));
    return static_cast<double>(CONTROL_SHARE) * static_cast<double>(clock);
}

int time_budget(int side)
{
    const float left = game.clock[side];
    if (game.moves_to_go == 0)
        return static_cast<int>(left);
    return static_cast<int>(clock_share(left, game.moves_to_go)) + game.increment;
}

int make_game_move()
{
    if (game.game_ply < 1 || game.game_ply > MAX_GAME_PLY) {
        show_message(game.blank_line, PROMPT_COLOUR);
        show_message("No more moves: the game is too long", PROMPT_COLOUR);
        return 0;
    }
    const int side = game.pos.side_to_move;
    const int budget = time_budget(side);
    if (side != game.human_side) {
        if (game.game_ply == 1)
            game.turn_start = now_seconds();
        game.pending_move = weakened() ? weakened_move(budget) : think(game.pos, budget, game.game_ply);
        // The window was closed during the search: the game ends as it stood.
        if (front.close_requested)
            return 0;
        // Keep the reply the search expects while it belongs to this line:
        // a book move leaves the reply of some earlier search behind.
        front.hint_move = searcher->node_count > 0 && searcher->pv[0][0] == game.pending_move
                              ? searcher->pv[0][1]
                              : NULL_MOVE;
    }
    // A clock that ran out before the move was made loses the game; the
    // move is not played.
    if (flag_fallen()) {
        lose_on_time();
        return 0;
    }

    game.next_pos = game.pos;
    if (!is_generated(game.pos, game.pending_move) || !make_move(game.next_pos, game.pending_move)) {
        game.game_over = 1;
        std::snprintf(game.text_buf, sizeof game.text_buf, "Error - please reset");
        show_message(game.blank_line, PROMPT_COLOUR);
        show_message(game.text_buf, PROMPT_COLOUR);
        return 0;
    }
    char move_text[MOVE_TEXT_SIZE];
    print_move(game.pos, game.pending_move, move_text);
    std::snprintf(game.text_buf, sizeof game.text_buf, "last move: %s", move_text);

    // Once the game has ended the clocks stand still; moves played after
    // the end charge nothing.
    if (game.game_over)
        game.turn_start = now_seconds();
    else
        charge_clock(side);
    game.pos = game.next_pos;
    if (side == game.human_side)
        front.hint_move = NULL_MOVE;
    front.hint_key = game.pos.key;
    test_game_end(move_text);
    game.move_history[game.game_ply - 1] = game.pending_move;
    file_position(game.key_history, game.game_ply, game.pos);

    // The board and the move list count the move as played (the caller
    // adds it to game_ply); without the list the panel stays as it was
    // until the next line.
    ++game.game_ply;
    draw_board();
    if (shows_move_list())
        draw_info(false);
    --game.game_ply;
    show_message(game.blank_line, PROMPT_COLOUR);
    show_message(game.text_buf, PROMPT_COLOUR);
    return 1;
}

void take_back()
{
    const int g = game.game_ply;
    // Two half-moves must have been played; the game cannot go back
    // before its start, and the history holds nothing beyond its end.
    if (g < 3 || g > MAX_GAME_PLY + 1) {
        show_message("Nothing to take back", INPUT_COLOUR);
        return;
    }
    // The clocks stood still while the game was over; they go on from now.
    // A clock that ran out starts again from the level's time, or the game
    // would be lost again at once.
    if (game.game_over) {
        game.turn_start = now_seconds();
        for (float& left : game.clock)
            if (!front.classic && whole_game_clock() && left <= 0.0f)
                left = game.base_time;
    }
    setup_position(game.start_fen, 'w', 1);
    front.result[0] = '\0';
    game.game_ply = g;
    if (g % 2 == 0)
        game.human_side = BLACK;
    for (int i = 0; i < g - 3; ++i)
        make_move(game.pos, game.move_history[i]);
    front.hint_move = NULL_MOVE;
    game.game_ply = g - 2;
    draw_board();
}
