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

// The tags of the game last loaded, kept for its saves; none after "new".
bool tags_loaded = false;
pgn_game loaded_tags;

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

// Whether a player's name in a PGN file names the computer: "Quorvel", or
// "Quorvel (N)" with its strength.
bool names_program(const std::string& name)
{
    const std::string head = std::string(PROGRAM_NAME) + " (";
    if (name == PROGRAM_NAME)
        return true;
    if (name.size() < head.size() + 2 || name.compare(0, head.size(), head) != 0 || name.back() != ')')
        return false;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - 1);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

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
    const std::string program = program_player_name();
    record.white = game.both_mode || game.human_side != WHITE ? program : user;
    record.black = game.both_mode || game.human_side != BLACK ? program : user;
    if (tags_loaded && !front.classic) {
        record.event = loaded_tags.event;
        record.site = loaded_tags.site;
        record.date = loaded_tags.date;
        record.round = loaded_tags.round;
        // The computer's side with the strength it plays at now.
        record.white = names_program(loaded_tags.white) ? program : loaded_tags.white;
        record.black = names_program(loaded_tags.black) ? program : loaded_tags.black;
    }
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
    // The end of a path tells the folder: a long one keeps its last
    // folders whole, or on the plain screen its last characters.
    if (!front.classic)
        return fitted_message(to, where, "", saved, MESSAGE_WIDTH);
    if (to.size() + where.size() > MESSAGE_WIDTH)
        where = "..." + where.substr(where.size() - (MESSAGE_WIDTH - to.size() - 3));
    return to + where;
}

void load_game(const char* file_name, const std::string& loaded_message)
{
    std::string text, error;
    pgn_game record;
    if (!read_small_file(file_name, MAX_PGN_BYTES, text, &error) ||
        !read_pgn(text, record, &error, MAX_GAME_PLY - 1)) {
        const std::string whole = std::string("Error - ") + file_name + ": " + error;
        load_message(front.classic ? whole
                                   : fitted_message("Error - ", file_name, ": " + error, "Error - " + error,
                                                    MESSAGE_WIDTH));
        return;
    }
    tags_loaded = true;
    loaded_tags = record;
    loaded_tags.moves.clear();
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
    const bool program_white = names_program(record.white), program_black = names_program(record.black);
    game.human_side = program_white && !program_black   ? int{BLACK}
                      : program_black && !program_white ? int{WHITE}
                                                        : int{game.pos.side_to_move};
    game.both_mode = 0;
    const pgn_ending ending = game_ending(record.moves);
    game.game_over = std::string(ending.result) != "*";
    front.result[0] = '\0';
    if (game.game_over)
        std::snprintf(front.result, sizeof front.result, "%s {%s}", ending.result, ending.comment);
    // A game the file says was decided otherwise (on time, by resignation)
    // stays decided; its comment when it fits the result's room.
    if (!game.game_over && !record.decided_result.empty() && !front.classic) {
        game.game_over = 1;
        const std::string comment = record.decided_comment;
        if (!comment.empty() && record.decided_result.size() + comment.size() + 3 < sizeof front.result)
            std::snprintf(front.result, sizeof front.result, "%s {%s}", record.decided_result.c_str(),
                          comment.c_str());
        else
            std::snprintf(front.result, sizeof front.result, "%s", record.decided_result.c_str());
    }
    game.clock[WHITE] = game.clock[BLACK] = game.base_time;
    game.moves_to_go = game.moves_per_control;
    game.turn_start = now_seconds();
    front.hint_move = NULL_MOVE;
    draw_board();
    draw_info(false);
    load_message(loaded_message);
}

void forget_loaded_tags()
{
    tags_loaded = false;
    loaded_tags = pgn_game{};
}

std::string fitted_message(const std::string& head, const std::string& path, const std::string& tail,
                           const std::string& without_name, std::size_t width)
{
    if (head.size() + path.size() + tail.size() <= width)
        return head + path + tail;
    // The end of a path names the file: its first folders go first.
    if (head.size() + tail.size() + 4 < width) {
        const std::size_t room = width - head.size() - tail.size();
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const std::string shorter = ".../" + path.substr(slash + 1);
            if (shorter.size() <= room && slash + 1 < path.size())
                return head + shorter + tail;
        }
    }
    if (without_name.size() <= width)
        return without_name;
    // The last words give way, whole.
    const std::size_t cut = without_name.rfind(' ', width - 3);
    return without_name.substr(0, cut == std::string::npos || cut == 0 ? width - 3 : cut) + "...";
}

bool pgn_file_for(const std::string& typed, std::string* path, std::string* error)
{
    const std::size_t first = typed.find_first_not_of(' ');
    if (first == std::string::npos) {
        *error = "Error - no file name given";
        return false;
    }
    std::string name = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    for (const char c : name)
        if (c < ' ' || c > '~') {
            *error = "Error - the file name cannot be read";
            return false;
        }
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == ".." || name == "~") {
        *error =
            fitted_message("Error - ", name, " is a folder", "Error - that names a folder", MESSAGE_WIDTH);
        return false;
    }
    if (name.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME"); home && home[0])
            name = std::string(home) + name.substr(1);
    const std::string extension = ".pgn";
    std::string ending = name.size() >= extension.size() ? name.substr(name.size() - extension.size()) : "";
    for (char& c : ending)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ending != extension)
        name += extension;
    *path = name;
    return true;
}

void save_named_pgn(const char* typed)
{
    std::string path, error;
    if (!pgn_file_for(typed, &path, &error)) {
        show_message(error.c_str(), PROMPT_COLOUR);
        return;
    }
    // Where the file went: in the folder the game works in when the name
    // does not say, the home folder written as "~".
    std::string shown = path;
    if (!save_folder.empty() && path[0] != '/')
        shown = save_folder + "/" + path;
    const char* home = std::getenv("HOME");
    const std::string home_dir = home ? home : "";
    if (!home_dir.empty() && home_dir != "/" && shown.rfind(home_dir + "/", 0) == 0)
        shown = "~" + shown.substr(home_dir.size());
    if (save_pgn(path.c_str()))
        show_message(fitted_message("Game saved to ", shown, "", "Game saved", MESSAGE_WIDTH).c_str(),
                     PROMPT_COLOUR);
    else
        show_message(
            fitted_message("Error - ", shown, " not saved", "Error - game not saved", MESSAGE_WIDTH).c_str(),
            PROMPT_COLOUR);
}

void load_named_pgn(const char* typed)
{
    std::string path, error;
    if (!pgn_file_for(typed, &path, &error)) {
        load_message(error);
        return;
    }
    load_game(path.c_str(), fitted_message("Game loaded from ", path, "", "Game loaded", MESSAGE_WIDTH));
}
