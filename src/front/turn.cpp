// SPDX-License-Identifier: GPL-3.0-or-later
// The turn loop and the human's input line: clicks on the board and keys,
// the hover and click marks, pondering on the human's time and both mode.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "front/front.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"

#include <allegro.h>

namespace {

constexpr int LINE_LIMIT = static_cast<int>(sizeof game.input_line) - 1;

// Whether a key waits in Allegro's buffer.
int allegro_key_waiting()
{
    if (keyboard_needs_poll())
        poll_keyboard();
    return keypressed();
}

// The next key of Allegro's buffer: scan code * 256 + ASCII code.
int allegro_read_key() { return readkey(); }

// Screen pixels per picture pixel.
int screen_scale() { return front.scale > 0 ? front.scale : 1; }

// Where Allegro's mouse is, in picture pixels, and which buttons are held.
void allegro_read_mouse(int* x, int* y, int* buttons)
{
    if (mouse_needs_poll())
        poll_mouse();
    *x = mouse_x / screen_scale();
    *y = mouse_y / screen_scale();
    *buttons = mouse_b;
    // A pointer that has left the window is on none of its squares (the
    // plain screen keeps the square it left by); one that carries a piece
    // out and back is followed all the way.
    if (!front.classic && !*buttons && mouse_on_screen() == 0)
        *x = *y = -1;
}

// Presses of the left or right button, and releases of the left one (which
// end a drag), latched in order by Allegro's mouse callback (on Allegro's
// input thread) with the mouse position at the time, so that a press counts
// however short it is. One writer, one
// reader: the counters alone hand the slots over.
struct latched_press {
    int x;
    int y;
    int code;  // PRESS_LEFT, PRESS_RIGHT or RELEASE_LEFT
};
constexpr unsigned PRESS_SLOTS = 64;
latched_press latched[PRESS_SLOTS];
std::atomic<unsigned> presses_latched{0};
std::atomic<unsigned> presses_taken{0};

void latch_press(int flags)
{
    if (!(flags & (MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_LEFT_UP)))
        return;
    const unsigned n = presses_latched.load(std::memory_order_relaxed);
    if (n - presses_taken.load(std::memory_order_acquire) >= PRESS_SLOTS)
        return;  // nobody has read the last 64 presses and releases: this one is not kept
    const int code = flags & MOUSE_FLAG_LEFT_DOWN    ? PRESS_LEFT
                     : flags & MOUSE_FLAG_RIGHT_DOWN ? PRESS_RIGHT
                                                     : RELEASE_LEFT;
    latched[n % PRESS_SLOTS] = {mouse_x, mouse_y, code};
    presses_latched.store(n + 1, std::memory_order_release);
}

// Whether the latch holds a press or release not yet read.
bool latch_holds_events()
{
    return presses_taken.load(std::memory_order_relaxed) != presses_latched.load(std::memory_order_acquire);
}

// Whether a press waits: a release alone, left over from the click that
// ended the last line, must not stop the search on the human's time.
int allegro_press_waiting()
{
    const unsigned end = presses_latched.load(std::memory_order_acquire);
    for (unsigned n = presses_taken.load(std::memory_order_relaxed); n != end; ++n)
        if (latched[n % PRESS_SLOTS].code != RELEASE_LEFT)
            return 1;
    return 0;
}

// The oldest latched press or release, in picture pixels: its code; 0
// when there is none.
int allegro_read_press(int* x, int* y)
{
    if (!latch_holds_events())
        return 0;
    const unsigned n = presses_taken.load(std::memory_order_relaxed);
    const latched_press press = latched[n % PRESS_SLOTS];
    *x = press.x / screen_scale();
    *y = press.y / screen_scale();
    presses_taken.store(n + 1, std::memory_order_release);
    return press.code;
}

// A short sleep per pass keeps the waiting loop from taking a whole core.
// (Allegro's own rest() wakes every few microseconds here.)
void allegro_idle() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Draws the three nested rectangles that mark the screen square (col, row);
// in XOR mode a second drawing removes them.
void mark_square(int col, int row, int colour)
{
    const int x = SQUARE_SIZE * col + BOARD_MARGIN;
    const int y = SQUARE_SIZE * row + BOARD_MARGIN;
    for (int inset = 0; inset < 3; ++inset)
        rect(front.board_area, x + inset, y + inset, x + SQUARE_SIZE - 1 - inset, y + SQUARE_SIZE - 1 - inset,
             colour);
    touch(front.board_area, x, y, SQUARE_SIZE, SQUARE_SIZE);
}

// Shows the input line after the prompt.
void echo_line()
{
    const int x = front.prompt_width + 4;
    draw_text(front.input_area, game.blank_line, x, 2, INPUT_COLOUR);
    draw_text(front.input_area, game.input_line, x, 2, PROMPT_COLOUR);
}

// The screen square (column and row, 0-7 from the top left) under the
// picture position (x, y); false when (x, y) is on none of the 64 squares.
bool board_square(int x, int y, int* col, int* row)
{
    if (x < BOARD_MARGIN || y < BOARD_MARGIN)
        return false;
    *col = (x - BOARD_MARGIN) / SQUARE_SIZE;
    *row = (y - BOARD_MARGIN) / SQUARE_SIZE;
    return *col < 8 && *row < 8;
}

// Moves the hover mark to the square under (x, y), or takes it away when
// the mouse is off the board.
void follow_mouse(int x, int y)
{
    int col = NO_SQUARE, row = NO_SQUARE;
    if (!board_square(x, y, &col, &row))
        col = row = NO_SQUARE;
    if (col == front.hover_col && row == front.hover_row)
        return;
    if (front.hover_col != NO_SQUARE)
        mark_square(front.hover_col, front.hover_row, INPUT_COLOUR);
    if (col != NO_SQUARE)
        mark_square(col, row, INPUT_COLOUR);
    front.hover_col = col;
    front.hover_row = row;
}

// Appends the name of the screen square (col, row) to the input line.
void append_square(int& length, int col, int row)
{
    if (game.orientation == -1) {
        game.input_line[length++] = static_cast<char>('h' - col);
        game.input_line[length++] = static_cast<char>('1' + row);
    } else {
        game.input_line[length++] = static_cast<char>('a' + col);
        game.input_line[length++] = static_cast<char>('8' - row);
    }
    game.input_line[length] = '\0';
}

// The board square shown at screen column col and row row.
int square_at(int col, int row)
{
    return game.orientation == -1 ? make_square(7 - col, row) : make_square(col, 7 - row);
}

// The screen column and row of a board square.
void screen_of(int sq, int* col, int* row)
{
    *col = game.orientation == -1 ? 7 - file_of(sq) : file_of(sq);
    *row = game.orientation == -1 ? rank_of(sq) : 7 - rank_of(sq);
}

// Whether the square holds a piece of the side to move.
bool own_piece(int sq) { return game.pos.board[sq].side == game.pos.side_to_move; }

// Paints the board again under the input loop's marks (which are drawn by
// XOR), so that the marks of a selection come and go with it.
void repaint_under_marks()
{
    xor_mode(0);
    draw_board();
    xor_mode(1);
    if (front.hover_col != NO_SQUARE)
        mark_square(front.hover_col, front.hover_row, INPUT_COLOUR);
    // While the picker asks for the pawn's piece, the pawn's marks give it the board.
    if (front.selected != NO_SQUARE && !promotion_picker_open()) {
        int col = 0, row = 0;
        screen_of(front.selected, &col, &row);
        mark_square(col, row, PROMPT_COLOUR);
    }
}

// A piece carried with the left button held: where it was picked up, where
// the press was, whether the pointer has left that point, and where the
// piece was drawn last.
struct drag_state {
    int from;  // NO_SQUARE when no piece is carried
    int press_x, press_y;
    bool moving;
    int drawn_x, drawn_y;
};
drag_state drag = {NO_SQUARE, 0, 0, false, 0, 0};

// Pixels the pointer moves, with the button held, before the piece follows it.
constexpr int DRAG_THRESHOLD = 4;

// Lets go of the selected piece: its square's name leaves the line when
// the line still ends with it.
void clear_selection(int& length)
{
    drag.from = NO_SQUARE;
    if (front.selected == NO_SQUARE)
        return;
    const char name[3] = {static_cast<char>('a' + file_of(front.selected)),
                          static_cast<char>('1' + rank_of(front.selected)), '\0'};
    if (length >= 2 && std::strcmp(game.input_line + length - 2, name) == 0) {
        length -= 2;
        game.input_line[length] = '\0';
    }
    front.selected = NO_SQUARE;
    repaint_under_marks();
    echo_line();
}

// Picks up the piece on screen square (col, row): its name goes on the line.
void select_square(int& length, int col, int row)
{
    append_square(length, col, row);
    front.selected = square_at(col, row);
    repaint_under_marks();
    echo_line();
}

// A press of the modern board, where the human picks a piece up and lets
// it go. True when the press is used up here; false when it names the
// target of the selected piece (or a square after typed text), which the
// plain handling then adds to the line.
bool handle_selection_press(int& length, int button, int x, int y)
{
    if (button == PRESS_RIGHT) {
        clear_selection(length);
        return true;
    }
    int col = 0, row = 0;
    if (!board_square(x, y, &col, &row))
        return true;  // beside the board: the selection stays
    const int sq = square_at(col, row);
    if (front.selected != NO_SQUARE) {
        if (sq == front.selected) {
            clear_selection(length);
            return true;
        }
        if (!own_piece(sq))
            return false;
        clear_selection(length);
        select_square(length, col, row);
        drag = {sq, x, y, false, x, y};
        return true;
    }
    if (length > 0)
        return false;
    // Only one's own pieces can be picked up.
    if (own_piece(sq) && length + 2 <= LINE_LIMIT) {
        select_square(length, col, row);
        drag = {sq, x, y, false, x, y};
    }
    return true;
}

// Whether the piece on from may move to to.
bool legal_target(int from, int to)
{
    for (const move m : legal_moves(game.pos))
        if (move_from(m) == from && move_to(m) == to)
            return true;
    return false;
}

// Draws the carried piece under the pointer (x, y) once the pointer has
// moved with the left button held; nothing while the pointer stands still.
void follow_drag(int x, int y, int buttons)
{
    if (drag.from == NO_SQUARE || front.selected != drag.from || !(buttons & 1))
        return;
    if (!drag.moving && std::abs(x - drag.press_x) + std::abs(y - drag.press_y) < DRAG_THRESHOLD)
        return;
    if (drag.moving && x == drag.drawn_x && y == drag.drawn_y)
        return;
    drag.moving = true;
    drag.drawn_x = x;
    drag.drawn_y = y;
    repaint_under_marks();
    xor_mode(0);
    const square piece = game.pos.board[drag.from];
    draw_floating_piece(piece.type, piece.side, x, y);
    xor_mode(1);
}

// The left button came up at (x, y): a carried piece dropped on a square it
// may go to makes the move (true: the line is complete). Dropped where it
// started it stays picked up, as after a click; dropped beside the board or
// where it may not go it is let go.
bool end_drag(int& length, int x, int y)
{
    const drag_state d = drag;
    drag.from = NO_SQUARE;
    if (d.from == NO_SQUARE || front.selected != d.from)
        return false;
    int col = 0, row = 0;
    const bool on_board = board_square(x, y, &col, &row);
    const int to = on_board ? square_at(col, row) : NO_SQUARE;
    // A release on the square of the press is a click, however the pointer
    // wandered between; one elsewhere is a drop, seen moving or not.
    if (to == d.from) {
        if (d.moving)
            repaint_under_marks();
        return false;
    }
    if (!on_board || !legal_target(d.from, to)) {
        clear_selection(length);
        return false;
    }
    if (promotion_move(d.from, to)) {
        close_promotion_picker();
        open_promotion_picker(d.from, to);
        repaint_under_marks();
        return false;
    }
    if (d.moving)
        repaint_under_marks();
    append_square(length, col, row);
    echo_line();
    return true;
}

// A press or a key while the promotion picker is open: a press on one of
// its pieces completes the line with the target square and the piece's
// letter (true); any other press, the right button or Escape closes it and
// lets the pawn go. Releases change nothing.
bool handle_picker_press(int& length, int button, int x, int y)
{
    if (button == RELEASE_LEFT)
        return false;
    const int choice = button == PRESS_LEFT ? promotion_choice(x, y) : EMPTY;
    const int to = promotion_picker_square();
    close_promotion_picker();
    if (choice == EMPTY || length + 3 > LINE_LIMIT) {
        clear_selection(length);
        return false;
    }
    game.input_line[length++] = static_cast<char>('a' + file_of(to));
    game.input_line[length++] = static_cast<char>('1' + rank_of(to));
    game.input_line[length++] = promotion_letter(choice);
    game.input_line[length] = '\0';
    repaint_under_marks();
    echo_line();
    return true;
}

// Runs a ponder search on the human's time, if one is due this turn.
// Below full strength the computer does not ponder: a ponder search's move
// would be played at full strength.
void ponder()
{
    if (game.game_ply <= 2 || game.pos.side_to_move != game.human_side || game.both_mode || game.pondered ||
        !game.ponder_on || weakened())
        return;
    game.pondering = 1;
    int buttons = 0;
    input.read_mouse(&game.ponder_mouse_x, &game.ponder_mouse_y, &buttons);
    draw_text(front.input_area, "Pondering .... ", front.prompt_width + 4, 2, PROMPT_COLOUR);
    show_picture();
    think(game.pos, 10000, game.game_ply);
    game.pondering = 0;
    draw_text(front.input_area, game.blank_line, front.prompt_width + 3, 2, INPUT_COLOUR);
    game.pondered = 1;
}

}  // namespace

const input_source allegro_input = {allegro_key_waiting,   allegro_read_key,   allegro_read_mouse,
                                    allegro_press_waiting, allegro_read_press, allegro_idle};
input_source input = allegro_input;

void latch_mouse_presses() { mouse_callback = latch_press; }

int enter_scancode = KEY_ENTER;
int enter_pad_scancode = KEY_ENTER_PAD;
int backspace_scancode = KEY_BACKSPACE;

bool read_input()
{
    int length = 0;
    game.input_line[0] = '\0';
    front.selected = NO_SQUARE;
    drag.from = NO_SQUARE;
    close_promotion_picker();
    xor_mode(1);
    if (front.hover_col != NO_SQUARE)
        mark_square(front.hover_col, front.hover_row, INPUT_COLOUR);
    // The clock lines change once a second; drawing them only then keeps
    // a window system from copying them to the screen on every pass.
    int shown_elapsed = -1;
    for (;;) {
        if (front.close_requested) {
            std::strcpy(game.input_line, "quit");
            return true;
        }
        // The side to move ran out of time: the line goes unfinished.
        if (flag_fallen()) {
            xor_mode(0);
            game.input_line[0] = '\0';
            lose_on_time();
            return false;
        }
        int mouse_x_now = 0, mouse_y_now = 0, buttons = 0;
        input.read_mouse(&mouse_x_now, &mouse_y_now, &buttons);
        follow_mouse(mouse_x_now, mouse_y_now);
        int x = 0, y = 0;
        // A click on a square adds its name; two clicks, or a click after
        // two typed characters, submit the line. A full line takes no more,
        // and a press anywhere off the 64 squares does nothing.
        while (const int button = input.read_press(&x, &y)) {
            if (promotion_picker_open()) {
                if (handle_picker_press(length, button, x, y))
                    return true;
                continue;
            }
            // A button submits the line of its command, in place of
            // whatever the line held.
            if (!front.classic && button == PRESS_LEFT && button_at(x, y) >= 0) {
                if (button_line(button_at(x, y), current_level(), game.input_line, sizeof game.input_line))
                    return true;
                continue;
            }
            if (button == RELEASE_LEFT) {
                if (!front.classic && end_drag(length, x, y))
                    return true;
                continue;
            }
            if (!front.classic && handle_selection_press(length, button, x, y))
                continue;
            int col = 0, row = 0;
            if (!board_square(x, y, &col, &row) || length + 2 > LINE_LIMIT)
                continue;
            // A pawn picked up and sent to its last rank asks for its piece.
            if (!front.classic && promotion_move(front.selected, square_at(col, row))) {
                open_promotion_picker(front.selected, square_at(col, row));
                repaint_under_marks();
                continue;
            }
            append_square(length, col, row);
            mark_square(col, row, PROMPT_COLOUR);
            echo_line();
            if (length > 3)
                return true;
        }
        if (!front.classic)
            follow_drag(mouse_x_now, mouse_y_now, buttons);
        if (input.key_waiting()) {
            const int k = input.read_key();
            const int scancode = k >> 8 & 0xFF;
            const int ascii = k & 0xFF;
            const bool enter = scancode == enter_scancode || scancode == enter_pad_scancode || ascii == '\r';
            // Any key closes the picker; Enter and Escape let the pawn go as well.
            if (promotion_picker_open()) {
                close_promotion_picker();
                repaint_under_marks();
                if (enter) {
                    clear_selection(length);
                    continue;
                }
            }
            if (enter)
                return true;
            // On an empty line (where no move or command starts with
            // them) + and - make the window larger and smaller.
            if (!front.classic && length == 0 && (ascii == '+' || ascii == '-')) {
                const int scale = front.scale + (ascii == '+' ? 1 : -1);
                if (front.scale >= 1 && scale >= 1 && scale <= MAX_SCALE)
                    request_scale(scale);
                continue;
            }
            const bool escape = ascii == 27;
            if (!front.classic && escape) {
                clear_selection(length);
            } else if (!front.classic && front.selected != NO_SQUARE) {
                // Editing the line by hand ends the selection and its marks; the text stays.
                front.selected = NO_SQUARE;
                drag.from = NO_SQUARE;
                repaint_under_marks();
            }
            if (scancode == backspace_scancode || ascii == '\b') {
                if (length > 0)
                    game.input_line[--length] = '\0';
                echo_line();
            } else if (ascii >= ' ' && ascii <= '~' && length < LINE_LIMIT) {
                // Keys without a printable character (arrows, Escape, ...) are
                // not part of any command or move.
                game.input_line[length++] = static_cast<char>(ascii);
                game.input_line[length] = '\0';
                echo_line();
            }
        }
        const int elapsed = turn_elapsed();
        if (game.game_ply > 1 && elapsed != shown_elapsed) {
            draw_clocks(elapsed);
            shown_elapsed = elapsed;
        }
        show_picture();
        input.idle();
    }
}

void turn_pass()
{
    if (front.close_requested) {
        game.game_over = 1;
        game.running = 0;
        return;
    }
    draw_board();
    draw_buttons();
    if (game.show_hint) {
        char hint[60];
        hint_text(hint);
        show_message(hint, INPUT_COLOUR);
        game.show_hint = 0;
    }
    if (game.both_mode)
        game.human_side = game.pos.side_to_move == BLACK ? WHITE : BLACK;

    format_prompt(game.text_buf, sizeof game.text_buf);
    draw_text(front.input_area, game.text_buf, 2, 2, PROMPT_COLOUR);
    front.prompt_width = text_width(game.text_buf);
    draw_text(front.input_area, game.blank_line, front.prompt_width + 3, 2, INPUT_COLOUR);

    ponder();
    if (game.both_mode && input.key_waiting()) {
        // The key stays in the buffer: it is the first of the human's line.
        game.both_mode = 0;
        game.human_side = game.pos.side_to_move;
    }
    draw_clocks(0);
    draw_result_line();

    if (game.pos.side_to_move != game.human_side && !game.game_over) {
        draw_text(front.input_area, "Thinking ....", front.prompt_width + 4, 2, PROMPT_COLOUR);
        show_picture();
        const int played = make_game_move();
        // Presses made while the computer thought belong to no line.
        int x = 0, y = 0;
        while (input.read_press(&x, &y)) {
        }
        game.pondered = 0;
        if (played)
            ++game.game_ply;
        return;
    }
    const bool submitted = read_input();
    xor_mode(0);
    front.selected = NO_SQUARE;
    close_promotion_picker();
    if (!submitted)
        return;
    draw_text(front.input_area, game.blank_line, 40, 15, INPUT_COLOUR);
    draw_info(false);
    do_command();
}

namespace {

// The text after the name of the pair "name" N on the command line; nullptr
// when there is none. The pairs are read from the first argument on, and
// the first argument that names no pair ends them.
const char* argument_pair(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], CLASSIC_ARGUMENT) == 0) {
            ++i;  // a word alone, not a pair
            continue;
        }
        if (i + 1 >= argc || !is_game_argument_name(argv[i]))
            return nullptr;
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
        i += 2;
    }
    return nullptr;
}

// The number of the pair "name" N: 0 when there is no such pair, -1 when
// N is not a whole number from 1 to highest.
int bounded_argument(int argc, char** argv, const char* name, long highest)
{
    const char* text = argument_pair(argc, argv, name);
    if (!text)
        return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && n >= 1 && n <= highest ? static_cast<int>(n) : -1;
}

}  // namespace

bool is_game_argument_name(const char* text)
{
    for (const char* name : GAME_ARGUMENT_NAMES)
        if (std::strcmp(text, name) == 0)
            return true;
    return false;
}

int hash_argument(int argc, char** argv)
{
    const char* text = argument_pair(argc, argv, "hash");
    if (!text)
        return -1;
    const long megabytes = std::strtol(text, nullptr, 10);
    if (megabytes > INT_MAX)
        return INT_MAX;
    if (megabytes < 0)
        return 0;
    return static_cast<int>(megabytes);
}

bool classic_argument(int argc, char** argv)
{
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], CLASSIC_ARGUMENT) == 0)
            return true;
        if (!is_game_argument_name(argv[i]))
            return false;
        i += 2;
    }
    return false;
}

int scale_argument(int argc, char** argv) { return bounded_argument(argc, argv, "scale", MAX_SCALE); }

int threads_argument(int argc, char** argv) { return bounded_argument(argc, argv, "threads", MAX_THREADS); }

const char* strength_argument(int argc, char** argv) { return argument_pair(argc, argv, "strength"); }
