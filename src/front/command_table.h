// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the game window's input line, in one table: do_command
// runs them from it, the help panel draws its lines from it, and the
// documentation test reads their names from it. Nothing here needs Allegro.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The handlers of the table (commands.cpp); each is given the whole line.
void command_level(const char* line);
void command_display(const char* line);
void command_both(const char* line);
void command_black(const char* line);
void command_white(const char* line);
void command_flip(const char* line);
void command_ponder(const char* line);
void command_new(const char* line);
void command_takeback(const char* line);
void command_book(const char* line);
void command_hint(const char* line);
void command_help(const char* line);
void command_post(const char* line);
void command_quit(const char* line);
void command_save(const char* line);
void command_load(const char* line);
void command_highlight(const char* line);
void command_moves(const char* line);
void command_classic(const char* line);
void command_scale(const char* line);
void command_strength(const char* line);

// One command: the line that runs it (with digit, the name, a blank and one
// digit: "level 0" to "level 9"), whether it changes the game or who plays
// it (the board and the panel are then drawn again as soon as it has run,
// so that the list of moves and the last move's frame never show the game
// as it was), what runs it, its lines on the help panel, whether a file
// name may follow the name after a blank ("save NAME"), and whether a word
// may, on either screen ("strength 1400").
struct window_command {
    const char* name;
    bool digit;
    bool changes_game;
    void (*run)(const char* line);
    std::array<const char*, 3> help;  // unused lines nullptr; none at all for a command listed with another
    bool file_name = false;
    bool word = false;
};

// In the order of the help panel.
inline constexpr std::array<window_command, 21> WINDOW_COMMANDS = {{
    {"new", false, true, command_new, {"     new   -  starts a new game"}},
    {"quit", false, false, command_quit, {"     quit  -  ends program"}},
    {"white", false, true, command_white, {"     white -  computer white"}},
    {"black", false, true, command_black, {"     black -  computer black"}},
    {"both", false, true, command_both, {"     both  -  computer plays", "               both sides"}},
    {"takeback", false, true, command_takeback, {"     takeback -  undo last move"}},
    {"display", false, false, command_display, {"     display  -  refresh view"}},
    {"flip", false, false, command_flip, {"     flip  -  flip display"}},
    {"post", false, false, command_post, {"     post  -  toggle display", "               of thinking"}},
    {"hint", false, false, command_hint, {"     hint  -  get a hint"}},
    {"level",
     true,
     false,
     command_level,
     {"     level # - sets the level to #,", "                where # ranges",
      "                from 0 to 9"}},
    {"save", false, false, command_save, {"     save  -  save game"}, true},
    {"book", false, false, command_book, {"     book  -  toggle book"}},
    {"ponder", false, false, command_ponder, {"     ponder -  toggle pondering"}},
    {"highlight", false, false, command_highlight, {"     highlight, moves - on/off"}},
    {"moves", false, false, command_moves, {}},
    {"load", false, true, command_load, {"     load  -  load lastgame.pgn"}, true},
    {"help", false, false, command_help, {}},
    // The panel has no free row left for a line of its own.
    {"classic", false, true, command_classic, {}},
    {"scale", true, false, command_scale, {}},
    {"strength", false, false, command_strength, {}, false, true},
}};

// The help panel: its title, and the rows of the commands' lines below it
// (a command's first line a little further from the one before than its
// own further lines are).
inline constexpr const char* HELP_TITLE = "   Commands.......";
constexpr int HELP_TITLE_Y = 80;
constexpr int HELP_FIRST_Y = 100;
constexpr int HELP_COMMAND_STEP = 14;
constexpr int HELP_LINE_STEP = 10;

// A command's name and whether a digit follows it.
struct window_command_name {
    std::string_view name;
    bool digit;
};

// The names of the commands, worked out while compiling: a reader that only
// names the commands (the documentation test) links none of the handlers.
consteval std::array<window_command_name, WINDOW_COMMANDS.size()> window_command_names()
{
    std::array<window_command_name, WINDOW_COMMANDS.size()> names{};
    for (std::size_t i = 0; i < WINDOW_COMMANDS.size(); ++i)
        names[i] = {WINDOW_COMMANDS[i].name, WINDOW_COMMANDS[i].digit};
    return names;
}
