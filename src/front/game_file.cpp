// SPDX-License-Identifier: GPL-3.0-or-later
// The game files: "lastgame.gam" with five tags and the numbered moves of
// the game so far, and the same game in PGN, which can be loaded back.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/history.h"
#include "front/front.h"
#include "game/game.h"
#include "game/pgn.h"
#include "game/whole_file.h"
#include "notation/notation.h"

namespace {

// The folder "save" names; "" for the one the game was started in.
std::string save_folder;

// The characters of the font that fit the message line: 320 pixels from
// x 40 of the 360-pixel input area.
constexpr std::size_t MESSAGE_CHARACTERS = 40;

// The half-moves the game's history holds.
int played_moves() { return game.game_ply - 1 < MAX_GAME_PLY ? game.game_ply - 1 : MAX_GAME_PLY; }

// The result tag of the game in position p; each text starts with a space.
const char* result_text(const position& p)
{
    switch (mate_status(p)) {
    case 1: return p.side_to_move == BLACK ? " 1-0 {White Mates}" : " 0-1 {Black Mates}";
    case 2: return " 1/2-1/2 {Stalemate}";
    default: return p.fifty_count >= 100 ? " 1/2-1/2 {50 moves}" : " adjourned";
    }
}

// Writes the whole game to out; returns false when a write failed.
bool write_game(std::FILE* out)
{
    const char* result = result_text(game.pos);
    const bool human_white = game.human_side != 0;
    std::fprintf(out, "[Event: Chess Match ]");
    std::fprintf(out, "\n[Date: ??.??.???? ]");
    std::fprintf(out, "\n[White: %s ]", human_white ? "Human" : "Quorvel");
    std::fprintf(out, "\n[Black: %s ]", human_white ? "Quorvel" : "Human");
    std::fprintf(out, "\n[Result: %s ]\n\n", result);

    position replay{};
    setup_board(replay, game.start_fen, 'w', 1);
    const int played = played_moves();
    for (int h = 1; h <= played; ++h) {
        const move m = game.move_history[h - 1];
        if (replay.side_to_move == WHITE)
            std::fprintf(out, "%i. ", h / 2 + 1);
        char text[MOVE_TEXT_SIZE];
        print_move(replay, m, text);
        std::fprintf(out, "%s ", text);
        if (h % 8 == 0)
            std::fprintf(out, "\n");
        make_move(replay, m);
    }
    std::fprintf(out, "%s", result);
    return std::ferror(out) == 0;
}

constexpr const char* PROGRAM_NAME = "Quorvel";
constexpr std::size_t MAX_PGN_BYTES = 1 << 20;

// Shows a message of the loader on a cleared message line.
void load_message(const std::string& text)
{
    show_message(game.blank_line, PROMPT_COLOUR);
    show_message(text.c_str(), PROMPT_COLOUR);
}

}  // namespace

int save_game(const char* file_name)
{
    // Written beside the file and renamed over it, so that a failed save
    // never leaves half a game where the last good one was.
    const std::string temporary = std::string(file_name) + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 0;
    const bool written = write_game(out);
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), file_name) != 0) {
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}

int save_pgn(const char* file_name)
{
    pgn_game record;
    record.event = "Chess Match";
    record.date = pgn_date_today();
    const std::string user = user_name();
    record.white = game.both_mode || game.human_side != WHITE ? PROGRAM_NAME : user;
    record.black = game.both_mode || game.human_side != BLACK ? PROGRAM_NAME : user;
    record.moves.assign(game.move_history, game.move_history + played_moves());
    shown_result(&record.decided_result, &record.decided_comment);
    return write_file_whole(file_name, pgn_text(record)) ? 1 : 0;
}

void set_save_folder(const std::string& folder) { save_folder = folder; }

std::string saved_message()
{
    const std::string saved = "Game saved";
    if (save_folder.empty())
        return saved;
    std::string where = save_folder;
    const char* home = std::getenv("HOME");
    const std::string home_dir = home ? home : "";
    if (!home_dir.empty() && home_dir != "/" && (where == home_dir || where.rfind(home_dir + "/", 0) == 0))
        where = "~" + where.substr(home_dir.size());
    const std::string to = saved + " to ";
    // The end of a path tells the folder; a long one keeps its end.
    if (to.size() + where.size() > MESSAGE_CHARACTERS)
        where = "..." + where.substr(where.size() - (MESSAGE_CHARACTERS - to.size() - 3));
    return to + where;
}

void load_game(const char* file_name)
{
    std::string text, error;
    pgn_game record;
    if (!read_small_file(file_name, MAX_PGN_BYTES, text, &error) ||
        !read_pgn(text, record, &error, MAX_GAME_PLY - 1)) {
        load_message(std::string("Error - ") + file_name + ": " + error);
        return;
    }
    setup_position(game.start_fen, 'w', 1);
    const int count = static_cast<int>(record.moves.size());
    for (int i = 0; i < count; ++i) {
        make_move(game.pos, record.moves[i]);
        game.move_history[i] = record.moves[i];
        file_position(game.key_history, i + 1, game.pos);
    }
    game.game_ply = count + 1;
    // The human takes the side the file does not give to the program; when
    // it names the program for both sides or for neither, the side to move.
    const bool program_white = record.white == PROGRAM_NAME, program_black = record.black == PROGRAM_NAME;
    game.human_side = program_white && !program_black   ? int{BLACK}
                      : program_black && !program_white ? int{WHITE}
                                                        : int{game.pos.side_to_move};
    game.both_mode = 0;
    const pgn_ending ending = game_ending(record.moves);
    game.game_over = std::string(ending.result) != "*";
    front.result[0] = '\0';
    if (game.game_over)
        std::snprintf(front.result, sizeof front.result, "%s {%s}", ending.result, ending.comment);
    game.clock[WHITE] = game.clock[BLACK] = game.base_time;
    game.moves_to_go = game.moves_per_control;
    game.turn_start = now_seconds();
    front.hint_move = NULL_MOVE;
    draw_board();
    draw_info(false);
    load_message("Game loaded");
}
