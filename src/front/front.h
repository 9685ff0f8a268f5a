// SPDX-License-Identifier: GPL-3.0-or-later
// The game window: the five screen areas and the board, the human's input
// and the turn loop, the commands, the making of every game move with the
// clocks and the end-of-game tests, and the game file.
//
// Everything here draws through Allegro bitmaps but needs no display: the
// tests cut the areas out of a memory bitmap and feed the input loop from
// a script, so the whole game runs headless.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "const.h"

// Allegro's records, declared here so that this header stays free of
// Allegro's macros; the .cpp files include <allegro.h> themselves.
struct BITMAP;
struct DATAFILE;

// ---- Screen ------------------------------------------------------------------

// The picture the game draws, and how many times the window may enlarge it.
constexpr int PICTURE_W = 640;
constexpr int PICTURE_H = 480;
constexpr int MAX_SCALE = 4;

// Palette colours every datafile of pieces provides.
enum screen_colour : int {
    BACKGROUND_COLOUR = 0,
    INPUT_COLOUR = 1,   // typed text, hint, thinking line, the hover mark
    PROMPT_COLOUR = 2,  // prompt, messages, clocks, the click mark
    INFO_COLOUR = 6,    // the information panel
    LABEL_COLOUR = 26,  // the board's coordinates
};

// Objects of the pieces datafile: the palette, then 26 square images of
// 40x40 pixels (see square_object).
constexpr int PALETTE_OBJECT = 0;
constexpr int SQUARE_OBJECTS = 26;
constexpr int SQUARE_SIZE = 40;
constexpr int BOARD_MARGIN = 20;  // the squares start 20 pixels in from the area's corner
constexpr int NO_SQUARE = -1;     // a screen column or row off the board

// The graphics half of the game: the screen areas, the loaded pieces and
// the state of the human's input that lives from one turn to the next.
struct front_record {
    BITMAP* board_area;  // (0, 0) 360x360: squares from (20, 20), labels
    BITMAP* think_area;  // (0, 360) 640x50: the thinking line
    BITMAP* input_area;  // (0, 410) 360x70: prompt at y 2, messages at (40, 15)
    BITMAP* clock_area;  // (360, 410) 280x70: the two clock lines
    BITMAP* info_area;   // (360, 0) 280x360: banner, commands, table sizes
    DATAFILE* pieces;
    int hover_col;           // screen column and row of the square with the hover mark,
    int hover_row;           // NO_SQUARE while the mouse is off the board
    int prompt_width;        // pixels of the current prompt
    move hint_move;          // the reply the computer's last search expected
    std::uint64_t hint_key;  // key of the position that reply belongs to
    char message[60];        // the last line drawn at (40, 15), kept for the tests
    int message_colour;
    volatile int close_requested;  // the window's close button was pressed
    int highlight_off;             // "highlight": the last move's squares are not marked
    int moves_off;                 // "moves": the panel shows no move list
    int highlight_colour;          // the palette colour nearest to the last move's green
    char result[48];               // how the game ended, for the move list; "" while it goes on
    int scale;                     // screen pixels per picture pixel in each direction; 0 without a window
    BITMAP* canvas;                // the 640x480 picture the areas are cut from, in a window
    int classic;                   // "classic": the plain screen, none of the marks and lists below
    int selected;                  // board square of the piece the human has picked up; NO_SQUARE when none
    int check_colour;              // the palette colour nearest to the check frame's red
    int target_colour;             // the palette colour nearest to the dark grey of the target marks
    int strength;                  // "strength": the computer's Elo figure; STRENGTH_FULL at full strength
};

extern front_record front;

// Whether the last move's frame, and the move list, are shown: each has its
// own switch, and "classic" turns both off.
inline bool shows_highlight() { return !front.classic && !front.highlight_off; }
inline bool shows_move_list() { return !front.classic && !front.moves_off; }

// ---- The window ------------------------------------------------------------------

// The largest whole number of times (1 to MAX_SCALE) the picture fits a
// desktop of w x h pixels.
int fitting_scale(int desktop_w, int desktop_h);

// The desktop: the screen, and the work area the window manager leaves to
// windows (the whole screen when it publishes none).
struct desktop_size {
    int work_w, work_h;
    int screen_w, screen_h;
    bool has_work_area;
};

// Pixels a window manager's title bar may take above the picture.
constexpr int TITLE_BAR_HEIGHT = 40;

// Asks the X server for the desktop; without one, Allegro's desktop size.
desktop_size query_desktop();

// The largest scale whose window, with a title bar above it, fits the work
// area and is no taller than the screen.
int desktop_scale(const desktop_size& desktop);

// The scale a window opens at when requested (0 or out of range: as
// large as fits), fits being the largest that fits.
int window_scale(int requested, int fits);

// The one-line warning for a scale larger than fits.
std::string scale_warning(int requested, int fits);

// How the window names itself to the desktop: the window class, as the
// launcher's StartupWMClass gives it, and the title.
inline constexpr const char* WINDOW_NAME = "quorvel";
inline constexpr const char* WINDOW_CLASS = "Quorvel";
inline constexpr const char* WINDOW_TITLE = "Quorvel";

// Gives the next window Allegro opens the game's class.
void name_window();

// Puts the window's class and its knight icon on the window Allegro opened.
void dress_window();

// Has the program never move the pointer: Allegro's mouse driver goes
// without its positioning from here on.
void keep_pointer_still();

// Gives the keyboard back to the window, which loses it when Allegro sets
// a new mode (it shows the window anew).
void take_focus();

// Where the pointer is in the window's screen pixels; false when it is
// outside the window (or there is no X server).
bool pointer_in_window(int* x, int* y);

// Opens the window with the picture enlarged scale times (1 to MAX_SCALE;
// any other value: as large as the desktop allows) and cuts the areas out
// of the picture. False when no graphics mode could be set. The pointer
// is not moved.
bool open_window(int scale);

// Sets the window to scale (1 to MAX_SCALE) while the game goes on and
// shows the picture again; the pointer stays where it is. False when that
// scale could not be set (the window then keeps its scale).
bool change_scale(int scale);

// Releases the picture and its areas.
void close_window();

// Every drawing on the areas says here what it changed (area coordinates),
// and show_picture copies the changed part to the window. Without a
// window, nothing is copied.
void touch(BITMAP* area, int x, int y, int w, int h);
void touch_area(BITMAP* area);
void show_picture();

// Clears an area to the background colour.
void clear_area(BITMAP* area);

// Cuts the five areas out of surface (a 640x480 bitmap).
void create_areas(BITMAP* surface);

// Releases the five areas.
void destroy_areas();

// Loads the pieces datafile and sets its palette; returns 0 when the file
// is missing or does not hold a palette and 26 square images of 40x40.
int load_pieces(const char* file_name);

// The datafile object for a square: piece type (EMPTY..KING), owner and
// whether the square is dark.
int square_object(int type, int side, int dark);

// Draws the piece (type, side) without its square, centred on the board
// area's point (x, y) and clipped to the 64 squares: the piece a drag
// carries over the board.
void draw_floating_piece(int type, int side, int x, int y);

// Releases the images draw_floating_piece made.
void release_floating_pieces();

// Draws text on an opaque background of colour 0.
void draw_text(BITMAP* area, const char* text, int x, int y, int colour);

// Pixel width of text in the built-in font.
int text_width(const char* text);

// Repaints all 64 squares and the coordinates from the game's position.
void draw_board();

// Redraws the information panel: the banner, and the command list on
// request; without it, the game's moves once there are any.
void draw_info(bool show_commands);

// Writes the sizes of the transposition and pawn tables into the panel.
void draw_table_sizes();

// Draws a message line at (40, 15) of the input area and remembers it.
void show_message(const char* text, int colour);

// Draws both clock lines; elapsed is what the side to move has spent on
// this turn. Nothing is drawn at Black's turn before the first half-move.
void draw_clocks(int elapsed);

// Saves a picture of the screen to the file named by the environment
// variable QUORVEL_SNAPSHOT, when it is set (the window tests use it).
void snapshot_screen();

// Points the search's clock poll and thinking line at this window.
void install_search_hooks();

// ---- The buttons ------------------------------------------------------------------

// A button under the input line and the clocks: its label, and the command
// line it runs: the command alone, or with level_step the command and the
// level that many steps from the current one.
struct window_button {
    const char* label;
    const char* command;
    int level_step;
};

// Left to right.
inline constexpr std::array<window_button, 8> WINDOW_BUTTONS = {{
    {"New", "new", 0},
    {"Takeback", "takeback", 0},
    {"Flip", "flip", 0},
    {"Hint", "hint", 0},
    {"Save", "save", 0},
    {"Load", "load", 0},
    {"Level -", "level", -1},
    {"Level +", "level", 1},
}};

// Where the row stands on the picture: below the message line and the
// clock lines, in the bottom strip of the screen that nothing else uses.
constexpr int BUTTON_TOP = 452;
constexpr int BUTTON_HEIGHT = 20;
constexpr int BUTTON_LEFT = 2;
constexpr int BUTTON_WIDTH = 76;
constexpr int BUTTON_STEP = 80;

// The button at the picture position (x, y), or -1.
int button_at(int x, int y);

// The command line button i runs at the given level (-1: none of the ten)
// into line; false when it runs nothing (a level step past 0 or 9).
bool button_line(int i, int level, char* line, std::size_t size);

// Draws the row of buttons; on the plain screen, takes it away.
void draw_buttons();

// ---- Game moves, commands and the game file --------------------------------------

// The time of the game's clock in whole seconds.
int now_seconds();

// Whole seconds the side to move has spent on this turn; 0 once the game
// has ended, when the clocks stand still.
int turn_elapsed();

// The share of a clock one move may spend: clock / (moves_to_go + 1) when
// fewer than 25 moves remain to the time control, else 4 % of it (the
// single-precision 0.04 at double precision, so 300 seconds give 11.99..,
// not 12). The division is carried out in single precision; callers
// truncate the result and add their increment.
double clock_share(float clock, int moves_to_go);

// Whole seconds the side may spend on its next move under the time control.
int time_budget(int side);

// Plays one half-move: on the computer's side the search chooses it, on the
// human's it is game.pending_move. Charges the clock, installs the position,
// announces an end of game and records the move. Returns 1 when a move was
// played (the caller then adds 1 to game_ply), 0 when it was refused.
int make_game_move();

// Undoes the last two half-moves by replaying the game from the start.
void take_back();

// Writes the game so far to file_name; returns 1 when the file was written
// whole, 0 when it could not be (an earlier file is then left as it was).
int save_game(const char* file_name = "lastgame.gam");

// Writes the game so far to file_name in PGN, whole or not at all; 1 when written.
int save_pgn(const char* file_name = "lastgame.pgn");

// Tells the save message where the game's files go: "" (the start-up
// default) when the game works in the folder it was started in, as it
// always has; otherwise the folder it works in, which "save" then names.
void set_save_folder(const std::string& folder);

// The message of a save that wrote its files: "Game saved", followed by
// " to <folder>" when a save folder is set, the home folder written as "~"
// and the path cut at its start so that the line fits the message area.
std::string saved_message();

// Replaces the game with the one in the PGN file and continues it: the
// sides as the file names them, the clocks back at the level's time, its
// tags kept for the next saves. A file that cannot be read or holds an
// illegal move leaves the game as it was; either way a one-line message
// says what happened (loaded_message when it was loaded).
void load_game(const char* file_name = "lastgame.pgn", const std::string& loaded_message = "Game loaded");

// Runs the line in game.input_line: a command, or else a move.
void do_command();

// The level (0 to 9) whose time control the game has; -1 when it has none of them.
int current_level();

// Sets the window to the requested scale (1 to MAX_SCALE) while the game
// goes on, or the largest that fits the desktop when it is larger, with a
// one-line message either way.
void request_scale(int requested);

// Starts a new game, keeping the level, the strength, the orientation and
// the switches.
void new_game();

// ---- The strength ------------------------------------------------------------------

// How a strength typed after "strength", or given at start-up, was read.
enum class strength_reading { set, clamped, refused };

// Reads text, an Elo figure or "max" (STRENGTH_FULL), into *elo: a figure
// outside STRENGTH_LOWEST..STRENGTH_HIGHEST is clamped to the nearer end; a
// text that is neither a whole number nor "max" is refused and leaves
// *elo as it was.
strength_reading read_strength(const char* text, int* elo);

// The strength as the messages and the panel write it: "1400", or "max".
std::string strength_text(int elo);

// Whether the computer plays below its full strength.
bool weakened();

// The computer's name in a PGN file's White and Black tags: "Quorvel", or
// below full strength with its strength, "Quorvel (1400)".
std::string program_player_name();

// The milliseconds a move at a limited strength takes in all with budget
// seconds to spend: a quarter to a half of the budget, by chance.
std::int64_t weak_move_pause(int budget);

// The text of the hint for the current position into out (60 bytes).
void hint_text(char* out);

// ---- Input and the turn loop -------------------------------------------------------

// Where the human's input comes from: Allegro's keyboard and mouse in the
// game, a script in the tests.
struct input_source {
    int (*key_waiting)();
    int (*read_key)();                                 // scan code * 256 + ASCII code
    void (*read_mouse)(int* x, int* y, int* buttons);  // picture pixels
    int (*press_waiting)();                            // a press (not a release) waits
    int (*read_press)(int* x,
                      int* y);  // the oldest press or release not yet read: its PRESS_ code; 0 when none
    void (*idle)();             // called once per pass of the input loop
};

extern input_source input;

// What read_press reports.
enum press_code : int {
    PRESS_LEFT = 1,
    PRESS_RIGHT = 2,
    RELEASE_LEFT = 3,  // where the left button came up
};

// Allegro's keyboard and mouse.
extern const input_source allegro_input;

// Has Allegro's mouse handler keep every press for allegro_input.
void latch_mouse_presses();

// Scan codes of the keys the input line treats specially.
extern int enter_scancode;
extern int enter_pad_scancode;
extern int backspace_scancode;

// Collects clicks and keys into game.input_line until it is submitted;
// false when the line was given up because the game ended meanwhile (the
// side to move ran out of time).
bool read_input();

// One pass of the turn loop: one computer move, or one line of the human.
void turn_pass();

// The command line holds pairs "hash" N, "scale" N, "threads" N and
// "strength" N, and the word "classic", in any order.
// The names of those pairs.
inline constexpr std::array<const char*, 4> GAME_ARGUMENT_NAMES = {"hash", "scale", "threads", "strength"};

// Whether text names one of the pairs.
bool is_game_argument_name(const char* text);

// The word that starts the game with the plain screen, and whether the
// command line holds it.
inline constexpr const char* CLASSIC_ARGUMENT = "classic";
bool classic_argument(int argc, char** argv);

// The table size in megabytes, or -1 when there is no "hash" pair.
int hash_argument(int argc, char** argv);

// The scale: 0 when there is no "scale" pair, -1 when its N is not 1 to
// MAX_SCALE.
int scale_argument(int argc, char** argv);

// The search threads: 0 when there is no "threads" pair, -1 when its N is
// not 1 to MAX_THREADS.
int threads_argument(int argc, char** argv);

// The text after "strength", or nullptr when there is no "strength" pair.
const char* strength_argument(int argc, char** argv);

// ---- The end of the game on the modern screen --------------------------------------

// Whether the level gives the whole game a fixed time (levels 5 to 9),
// where a clock that runs out loses; at the levels of a time per move
// the clocks only count.
bool whole_game_clock();

// Whether the side to move has run out of time on the modern screen: a
// whole-game level, the game going on, its clock at zero or below. (A
// human playing White is charged nothing before the first move.)
bool flag_fallen();

// Whether side has men enough to mate: more than its king alone or a king
// with one bishop or one knight.
bool has_mating_material(const position& p, int side);

// Ends the game because the side to move ran out of time: it loses, or
// the game is drawn when the other side cannot mate. The clocks stop, the
// result goes into the move list and the message line, and the board and
// the panel are drawn again.
void lose_on_time();

// The prompt of the input line: the move number of the side to move, or
// on the modern screen "Game over" once the game has ended.
void format_prompt(char* out, std::size_t size);

// Draws, below the message line, how the game ended while it stays ended
// (the modern screen), or a blank line.
void draw_result_line();

// The result ("1-0", "0-1", "1/2-1/2") and its comment of an ended game,
// as the window shows them (a loss on time among them); false while the
// game goes on or when the window shows no such result.
bool shown_result(std::string* result, std::string* comment);

// On the modern screen the board is shown from the human's side: after
// "white" or "black" changed the human's side from side_before, the board
// turns to the side the human now plays. "flip" still turns it at will,
// and "new" leaves it as it is.
void turn_board_to_human(int side_before);

// ---- The promotion picker ------------------------------------------------------------

// Whether a pawn of the side to move may go from from to to, promoting.
bool promotion_move(int from, int to);

// Opens the picker of the promotion from from to to: the queen, rook,
// bishop and knight of the side to move over to's column, from to inward,
// drawn over the board (and again by every draw_board while it is open).
void open_promotion_picker(int from, int to);

// Closes the picker; the next draw_board shows the board without it.
void close_promotion_picker();

// Whether the picker is open, and the square it promotes on.
bool promotion_picker_open();
int promotion_picker_square();

// The piece the picker shows at the board area's point (x, y), or EMPTY
// when the point is not on the picker.
int promotion_choice(int x, int y);

// The letter of a promotion piece on the input line ("e7e8n").
char promotion_letter(int type);

// Draws the open picker over the board; nothing while it is closed.
void draw_promotion_picker();

// ---- Games saved and loaded under a name -----------------------------------------------

// The file a name typed after "save" or "load" stands for: blanks around
// it dropped, "~/" for the home folder, ".pgn" added when it does not end
// so. False, with the message to show in *error, for a name that is empty,
// holds a character that cannot be shown, or names a folder.
bool pgn_file_for(const std::string& typed, std::string* path, std::string* error);

// "save NAME": writes the game in PGN to the file the name stands for,
// whole or not at all, and says so in one line.
void save_named_pgn(const char* typed);

// "load NAME": replaces the game with the one in the file the name stands
// for, as load_game does.
void load_named_pgn(const char* typed);

// The tags of the game last loaded (Event, Site, Date, Round, the players)
// are kept for its saves until a new game; this forgets them.
void forget_loaded_tags();

// A message line of at most width characters, for a text that names a
// file: head, the path and tail when they fit; else the path without its
// first folders (".../games/x.pgn"); else without_name, its last words left
// out if need be. Words are never cut, nor a name in the middle.
std::string fitted_message(const std::string& head, const std::string& path, const std::string& tail,
                           const std::string& without_name, std::size_t width);

// The characters of the font that fit the message line: 320 pixels from
// x 40 of the 360-pixel input area.
constexpr std::size_t MESSAGE_WIDTH = 40;
