// SPDX-License-Identifier: GPL-3.0-or-later
// The command interpreter: the handlers of the command table, and any
// other line read as a move.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "front/command_table.h"
#include "front/front.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

// One step of the level command: clock seconds, half-moves per control
// (0: a fixed time per move) and the confirmation.
struct level_rec {
    float seconds;
    int moves;
    const char* message;
};
constexpr level_rec levels[10] = {
    {0.0f, 0, "Level = Instant Move"},     {1.0f, 0, "Level = 1 sec/move"},
    {5.0f, 0, "Level = 5 sec/move"},       {10.0f, 0, "Level = 10 sec/move"},
    {30.0f, 0, "Level = 30 sec/move"},     {300.0f, 300, "Level = 5 min/game"},
    {600.0f, 300, "Level = 10 min/game"},  {1800.0f, 300, "Level = 30 min/game"},
    {3600.0f, 300, "Level = 60 min/game"}, {7200.0f, 80, "Level = Tournament"},
};

// Toggles a switch and shows which way it went.
void toggle(int& value, const char* now_off, const char* now_on)
{
    show_message(value ? now_off : now_on, INPUT_COLOUR);
    value = !value;
}

// Sets the time control of level n.
void set_level(int n)
{
    const level_rec& level = levels[n];
    game.increment = 0;
    game.moves_to_go = game.moves_per_control = level.moves;
    game.base_time = game.clock[BLACK] = game.clock[WHITE] = level.seconds;
    show_message(level.message, INPUT_COLOUR);
}

// Whether the line is exactly the command: its name alone, or with digit
// its name, one blank and one digit.
bool matches(const window_command& command, const char* line)
{
    const std::size_t length = std::strlen(command.name);
    if (std::strncmp(line, command.name, length) != 0)
        return false;
    const char* rest = line + length;
    // The plain screen reads "save NAME" as it always has: as a move.
    if (command.file_name && rest[0] == ' ' && !front.classic)
        return true;  // the name, checked by the command
    if (command.word && rest[0] == ' ')
        return true;  // the word, checked by the command
    if (!command.digit)
        return rest[0] == '\0';
    return rest[0] == ' ' && rest[1] >= '0' && rest[1] <= '9' && rest[2] == '\0';
}

// Plays the line as a move, or says it is neither a move nor a command.
void play_line()
{
    game.pending_move = parse_move(game.pos, game.input_line);
    if (game.pending_move == NULL_MOVE) {
        show_message("Bad Move or Command, Try 'help' ", PROMPT_COLOUR);
        return;
    }
    if (make_game_move())
        ++game.game_ply;
}

}  // namespace

int current_level()
{
    for (int n = 0; n < 10; ++n)
        if (levels[n].seconds == game.base_time && levels[n].moves == game.moves_per_control)
            return n;
    return -1;
}

void new_game()
{
    game.human_side = WHITE;
    game.both_mode = 0;
    game.book_on = 1;
    game.game_ply = 1;
    game.moves_to_go = game.moves_per_control;
    game.game_over = 0;
    setup_position(game.start_fen, 'w', 1);
    game.clock[BLACK] = game.clock[WHITE] = game.base_time;
    front.hint_move = NULL_MOVE;
    front.result[0] = '\0';
    forget_loaded_tags();
    clear_area(front.think_area);
}

namespace {

// The longest a hint below full strength searches, in seconds: a quarter
// of the human's budget within these bounds.
constexpr int HINT_SECONDS_LEAST = 1;
constexpr int HINT_SECONDS_MOST = 3;

// Below full strength the computer's search expects weak replies: the
// hint is searched afresh at full strength, on the human's time.
void search_full_strength_hint()
{
    if (game.game_over || count_legal_moves(game.pos) == 0)
        return;
    const int budget =
        std::clamp(time_budget(game.pos.side_to_move) / 4, HINT_SECONDS_LEAST, HINT_SECONDS_MOST);
    show_message("Thinking of a hint ....", INPUT_COLOUR);
    show_picture();
    const move m = think(game.pos, budget, game.game_ply);
    show_message(game.blank_line, INPUT_COLOUR);
    front.hint_move = m;
    front.hint_key = game.pos.key;
}

}  // namespace

void hint_text(char* out)
{
    if (weakened())
        search_full_strength_hint();
    // The reply the computer's search expected, while the position is still
    // the one that search left and the move is legal in it.
    if (front.hint_key == game.pos.key && is_legal_move(game.pos, front.hint_move)) {
        print_move(game.pos, front.hint_move, out);
        return;
    }
    std::snprintf(out, 60, "No hint available");
}

// ---- The handlers of the command table ------------------------------------------

void command_level(const char* line) { set_level(line[std::strlen("level ")] - '0'); }

void command_display(const char*)
{
    // The turn loop redraws the board and the banner anyway.
    snapshot_screen();
}

void command_both(const char*)
{
    game.human_side = -1;
    game.both_mode = 1;
    show_message("Computer plays both sides", INPUT_COLOUR);
}

void command_black(const char*)
{
    const int side_before = game.human_side;
    game.human_side = WHITE;
    turn_board_to_human(side_before);
    game.both_mode = 0;
    show_message("Computer plays black", INPUT_COLOUR);
}

void command_white(const char*)
{
    const int side_before = game.human_side;
    game.human_side = BLACK;
    turn_board_to_human(side_before);
    game.both_mode = 0;
    show_message("Computer plays white", INPUT_COLOUR);
}

void command_flip(const char*)
{
    game.orientation = -game.orientation;
    draw_board();
}

void command_ponder(const char*) { toggle(game.ponder_on, "Pondering Off", "Pondering On"); }

void command_new(const char*) { new_game(); }

void command_takeback(const char*) { take_back(); }

void command_book(const char*) { toggle(game.book_on, "Book Off", "Book On"); }

void command_hint(const char*) { game.show_hint = 1; }

void command_help(const char*) { draw_info(true); }

void command_post(const char*)
{
    game.post = !game.post;
    clear_area(front.think_area);
}

void command_quit(const char*)
{
    game.game_over = 1;
    game.running = 0;
}

void command_save(const char* line)
{
    // "save NAME": the game in PGN to the file of that name.
    if (line[std::strlen("save")] == ' ') {
        save_named_pgn(line + std::strlen("save "));
        return;
    }
    const int saved = save_game();
    const int saved_pgn = saved && save_pgn();
    show_message(saved_pgn ? saved_message().c_str()
                 : saved   ? "Error - lastgame.pgn not saved"
                           : "Error - game not saved",
                 PROMPT_COLOUR);
}

void command_load(const char* line)
{
    if (line[std::strlen("load")] == ' ')
        load_named_pgn(line + std::strlen("load "));
    else
        load_game();
}

void command_scale(const char* line) { request_scale(line[std::strlen("scale ")] - '0'); }

void command_highlight(const char*)
{
    toggle(front.highlight_off, "Highlight On", "Highlight Off");
    draw_board();
}

void command_moves(const char*)
{
    toggle(front.moves_off, "Move list On", "Move list Off");
    draw_info(false);
}

void command_classic(const char*)
{
    toggle(front.classic, "Classic screen Off", "Classic screen On");
    // The clock lines change their form; the next pass draws them again.
    clear_area(front.clock_area);
}

void command_strength(const char* line)
{
    const char* word = line + std::strlen("strength");
    if (word[0] == '\0') {
        show_message(("Strength = " + strength_text(front.strength)).c_str(), INPUT_COLOUR);
        return;
    }
    const int before = front.strength;
    const strength_reading reading = read_strength(word + 1, &front.strength);
    const std::string range = "Strength " + std::to_string(STRENGTH_LOWEST) + " to " +
                              std::to_string(STRENGTH_HIGHEST) + " or max; ";
    if (reading == strength_reading::refused)
        show_message((range + "kept " + strength_text(before)).c_str(), PROMPT_COLOUR);
    else if (reading == strength_reading::clamped)
        show_message((range + "set to " + strength_text(front.strength)).c_str(), PROMPT_COLOUR);
    else
        show_message(("Strength = " + strength_text(front.strength)).c_str(), INPUT_COLOUR);
    draw_info(false);
}

strength_reading read_strength(const char* text, int* elo)
{
    if (std::strcmp(text, "max") == 0) {
        *elo = STRENGTH_FULL;
        return strength_reading::set;
    }
    // Digits alone, a sign at most before them.
    const char* digits = text + (text[0] == '-' || text[0] == '+');
    if (digits[0] < '0' || digits[0] > '9')
        return strength_reading::refused;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0')
        return strength_reading::refused;
    if (errno == ERANGE || n < STRENGTH_LOWEST || n > STRENGTH_HIGHEST) {
        *elo = n < STRENGTH_LOWEST ? STRENGTH_LOWEST : STRENGTH_HIGHEST;
        return strength_reading::clamped;
    }
    *elo = static_cast<int>(n);
    return strength_reading::set;
}

std::string strength_text(int elo) { return is_full_strength(elo) ? "max" : std::to_string(elo); }

bool weakened() { return !is_full_strength(front.strength); }

std::string program_player_name()
{
    return weakened() ? "Quorvel (" + std::to_string(front.strength) + ")" : "Quorvel";
}

void do_command()
{
    const char* line = game.input_line;
    for (const window_command& command : WINDOW_COMMANDS) {
        if (!matches(command, line))
            continue;
        command.run(line);
        // The turn loop drew the panel before the command ran; the board
        // would be drawn again by its next pass, the panel not before the
        // next line.
        if (command.changes_game) {
            draw_board();
            draw_info(false);
        }
        return;
    }
    play_line();
}
