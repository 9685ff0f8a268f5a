// SPDX-License-Identifier: GPL-3.0-or-later
// The screen areas, the board and its coordinates, the information panel,
// the message line, the clocks, and the search's clock poll and thinking line.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "front/command_table.h"
#include "front/front.h"
#include "game/game.h"
#include "notation/notation.h"
#include "quorvel_version.h"
#include "search/search.h"

#include <allegro.h>

front_record front = [] {
    front_record f{};
    f.selected = NO_SQUARE;
    f.strength = STRENGTH_FULL;
    return f;
}();

namespace {

// Datafile object for index type + 6 * white + 13 * dark.
constexpr int object_table[26] = {
    14, 8, 6, 2, 12, 10, 4, 22, 20, 16, 26, 24, 18, 13, 7, 5, 1, 11, 9, 3, 21, 19, 15, 25, 23, 17,
};

// Below full strength, the strength and the level on a line of their own
// between the banner and the move list.
constexpr int STRENGTH_Y = 30;

// The move list: one line per move pair from y 40, as many as fit.
constexpr int LIST_TOP = 40;
constexpr int LIST_STEP = 10;
constexpr int LIST_LINES = 31;
constexpr int LIST_X = 20;

// The last move's mark: a frame two pixels wide just inside the hover and
// click marks, so that neither covers the other.
constexpr int HIGHLIGHT_INSET = 3;
constexpr int HIGHLIGHT_WIDTH = 2;

// The screen column and row of a board square in the current orientation.
void screen_square(int sq, int* col, int* row)
{
    *col = game.orientation == -1 ? 7 - file_of(sq) : file_of(sq);
    *row = game.orientation == -1 ? rank_of(sq) : 7 - rank_of(sq);
}

// Marks the from- and to-squares of the last move played.
void draw_last_move()
{
    const int played = game.game_ply - 1;
    if (!shows_highlight() || played < 1 || played > MAX_GAME_PLY)
        return;
    const move m = game.move_history[played - 1];
    for (const int sq : {move_from(m), move_to(m)}) {
        int col = 0, row = 0;
        screen_square(sq, &col, &row);
        const int x = SQUARE_SIZE * col + BOARD_MARGIN, y = SQUARE_SIZE * row + BOARD_MARGIN;
        for (int inset = HIGHLIGHT_INSET; inset < HIGHLIGHT_INSET + HIGHLIGHT_WIDTH; ++inset)
            rect(front.board_area, x + inset, y + inset, x + SQUARE_SIZE - 1 - inset,
                 y + SQUARE_SIZE - 1 - inset, front.highlight_colour);
    }
}

// The marks on the squares the selected piece may go to: a dot, or a ring
// round a piece it may take.
constexpr int TARGET_DOT_RADIUS = 6;
constexpr int TARGET_RING_RADIUS = 16;

// Marks the squares the selected piece may move to, unless the promotion
// picker stands over the board.
void draw_targets()
{
    if (front.classic || front.selected == NO_SQUARE || promotion_picker_open())
        return;
    for (const move m : legal_moves(game.pos)) {
        if (move_from(m) != front.selected)
            continue;
        int col = 0, row = 0;
        screen_square(move_to(m), &col, &row);
        const int cx = SQUARE_SIZE * col + BOARD_MARGIN + SQUARE_SIZE / 2 - 1;
        const int cy = SQUARE_SIZE * row + BOARD_MARGIN + SQUARE_SIZE / 2 - 1;
        const bool capture = game.pos.board[move_to(m)].type != EMPTY || (move_flags(m) & EN_PASSANT);
        if (capture) {
            circle(front.board_area, cx, cy, TARGET_RING_RADIUS, front.target_colour);
            circle(front.board_area, cx, cy, TARGET_RING_RADIUS - 1, front.target_colour);
        } else {
            circlefill(front.board_area, cx, cy, TARGET_DOT_RADIUS, front.target_colour);
        }
    }
}

// The check mark: a red frame three pixels wide inside the hover and click
// marks, over where the last move's frame would be (the king in check never
// stands on the squares of the move that gave it).
constexpr int CHECK_INSET = 3;
constexpr int CHECK_WIDTH = 3;

// Frames the king of the side to move while it is in check.
void draw_check()
{
    if (front.classic || !game.pos.in_check)
        return;
    int col = 0, row = 0;
    screen_square(game.pos.king_sq[game.pos.side_to_move], &col, &row);
    const int x = SQUARE_SIZE * col + BOARD_MARGIN, y = SQUARE_SIZE * row + BOARD_MARGIN;
    for (int inset = CHECK_INSET; inset < CHECK_INSET + CHECK_WIDTH; ++inset)
        rect(front.board_area, x + inset, y + inset, x + SQUARE_SIZE - 1 - inset, y + SQUARE_SIZE - 1 - inset,
             front.check_colour);
}

// The characters of the font the move list's lines have room for.
constexpr std::size_t LIST_CHARACTERS = (PICTURE_W - 360 - LIST_X) / 8;

// Adds how the game ended to the move list's lines after line count: one
// line indented under the moves (less for a long one), or two when it is
// too long for one, the second starting with a whole word. Returns the new count.
template <std::size_t N>
int add_result_lines(char (*lines)[N], int count)
{
    const std::string result = front.result;
    const std::string indent = "     ";
    if (result.size() <= LIST_CHARACTERS) {
        // Indented as far as the line allows.
        const std::size_t spaces = std::min(indent.size(), LIST_CHARACTERS - result.size());
        std::snprintf(lines[count++], N, "%s%s", indent.substr(0, spaces).c_str(), result.c_str());
        return count;
    }
    std::size_t cut = result.rfind(' ', LIST_CHARACTERS - indent.size());
    if (cut == std::string::npos || cut == 0)
        cut = std::min(result.size(), LIST_CHARACTERS - indent.size());
    std::snprintf(lines[count++], N, "%s%s", indent.c_str(), result.substr(0, cut).c_str());
    std::snprintf(lines[count++], N, "%s  %s", indent.c_str(),
                  result.substr(cut + (result[cut] == ' ')).c_str());
    return count;
}

// The game's moves, numbered, one pair a line, the latest at the bottom,
// and how the game ended once it has.
void draw_move_list()
{
    const int played = game.game_ply - 1 < MAX_GAME_PLY ? game.game_ply - 1 : MAX_GAME_PLY;
    if (!shows_move_list() || played < 1)
        return;
    static char lines[MAX_GAME_PLY / 2 + 3][40];
    int count = 0;
    position replay{};
    setup_board(replay, game.start_fen, 'w', 1);
    for (int h = 1; h <= played; ++h) {
        const move m = game.move_history[h - 1];
        // The list shows the line from the start position as far as it
        // holds: a game set up otherwise shows no moves it cannot replay.
        if (!is_legal_move(replay, m))
            break;
        char text[MOVE_TEXT_SIZE];
        print_move(replay, m, text);
        if (replay.side_to_move == WHITE || count == 0) {
            if (replay.side_to_move == WHITE)
                std::snprintf(lines[count], sizeof lines[count], "%3i. %-9s", h / 2 + 1, text);
            else
                std::snprintf(lines[count], sizeof lines[count], "%3i. %-9s %s", h / 2, "...", text);
            ++count;
        } else {
            const std::size_t used = std::strlen(lines[count - 1]);
            std::snprintf(lines[count - 1] + used, sizeof lines[count - 1] - used, " %s", text);
        }
        make_move(replay, m);
    }
    if (game.game_over && front.result[0])
        count = add_result_lines(lines, count);
    const int first = count > LIST_LINES ? count - LIST_LINES : 0;
    for (int i = first; i < count; ++i)
        draw_text(front.info_area, lines[i], LIST_X, LIST_TOP + LIST_STEP * (i - first), INFO_COLOUR);
}

constexpr double VERSION = QUORVEL_VERSION_NUMBER;

// Draws the clock lines while the search runs; while pondering, tells the
// search to stop as soon as the human touches a key or the mouse.
int window_poll_clock()
{
    draw_clocks(turn_elapsed());
    show_picture();
    // Closing the window stops every search, the computer's own too; so
    // does a clock that runs out, the human's while the computer ponders.
    if (front.close_requested || flag_fallen())
        return 1;
    int x = 0, y = 0, buttons = 0;
    input.read_mouse(&x, &y, &buttons);
    return ponder_interrupted(input.key_waiting() || input.press_waiting(), x, y);
}

// Draws the thinking line under the board.
void window_show_thinking(int score, std::int64_t start, std::uint64_t nodes, int depth)
{
    if (!front.think_area)
        return;
    char line[160];
    const int seconds = static_cast<int>((clock_ticks() - start) / ticks_per_second);
    format_thinking(line, sizeof line, score, seconds, nodes, depth);
    clear_area(front.think_area);
    // The area is 640 pixels wide: 80 characters of the font.
    line[80] = '\0';
    draw_text(front.think_area, line, 2, 20, INPUT_COLOUR);
    show_picture();
}

}  // namespace

void create_areas(BITMAP* surface)
{
    front.board_area = create_sub_bitmap(surface, 0, 0, 360, 360);
    front.think_area = create_sub_bitmap(surface, 0, 360, 640, 50);
    front.input_area = create_sub_bitmap(surface, 0, 410, 360, 70);
    front.clock_area = create_sub_bitmap(surface, 360, 410, 280, 70);
    front.info_area = create_sub_bitmap(surface, 360, 0, 280, 360);
}

void destroy_areas()
{
    BITMAP** areas[] = {&front.board_area, &front.think_area, &front.input_area, &front.clock_area,
                        &front.info_area};
    for (BITMAP** area : areas) {
        if (*area)
            destroy_bitmap(*area);
        *area = nullptr;
    }
}

int load_pieces(const char* file_name)
{
    DATAFILE* data = load_datafile(file_name);
    if (!data)
        return 0;
    // A datafile of the wrong shape would make draw_board blit from nothing.
    int count = 0;
    while (data[count].type != DAT_END)
        ++count;
    bool ok = count >= SQUARE_OBJECTS + 1 && data[PALETTE_OBJECT].type == DAT_PALETTE;
    for (int i = 1; ok && i <= SQUARE_OBJECTS; ++i) {
        const BITMAP* image = static_cast<const BITMAP*>(data[i].dat);
        ok = data[i].type == DAT_BITMAP && image->w == SQUARE_SIZE && image->h == SQUARE_SIZE &&
             bitmap_color_depth(const_cast<BITMAP*>(image)) == 8;
    }
    if (!ok) {
        unload_datafile(data);
        return 0;
    }
    front.pieces = data;
    RGB* colours = static_cast<RGB*>(data[PALETTE_OBJECT].dat);
    set_palette(colours);
    // A green that reads on light and dark squares alike, unlike the
    // blue, red and purple the XOR marks turn the squares into.
    front.highlight_colour = bestfit_color(colours, 10, 50, 10);
    // A dark grey stands out on both square colours and from the marks.
    front.target_colour = bestfit_color(colours, 14, 14, 15);
    front.check_colour = bestfit_color(colours, 60, 4, 4);
    return 1;
}

int square_object(int type, int side, int dark)
{
    if (type < EMPTY || type > KING)
        type = EMPTY;
    return object_table[type + (side == WHITE ? 6 : 0) + (dark ? 13 : 0)];
}

namespace {

// The pieces without their squares, made from the light-square images on
// first use: the square's colour becomes the mask colour 0.
std::array<BITMAP*, 2 * (KING + 1)> floating{};

}  // namespace

void draw_floating_piece(int type, int side, int x, int y)
{
    if (type <= EMPTY || type > KING || !front.pieces)
        return;
    BITMAP*& sprite = floating[(side == WHITE ? KING + 1 : 0) + type];
    if (!sprite) {
        BITMAP* image = static_cast<BITMAP*>(front.pieces[square_object(type, side, 0)].dat);
        sprite = create_bitmap_ex(8, SQUARE_SIZE, SQUARE_SIZE);
        if (!sprite)
            return;
        const int square_colour = getpixel(image, 0, 0);
        for (int j = 0; j < SQUARE_SIZE; ++j)
            for (int i = 0; i < SQUARE_SIZE; ++i) {
                const int c = getpixel(image, i, j);
                putpixel(sprite, i, j, c == square_colour ? 0 : c);
            }
    }
    BITMAP* area = front.board_area;
    set_clip_rect(area, BOARD_MARGIN, BOARD_MARGIN, BOARD_MARGIN + 8 * SQUARE_SIZE - 1,
                  BOARD_MARGIN + 8 * SQUARE_SIZE - 1);
    draw_sprite(area, sprite, x - SQUARE_SIZE / 2, y - SQUARE_SIZE / 2);
    set_clip_rect(area, 0, 0, area->w - 1, area->h - 1);
    touch(area, x - SQUARE_SIZE / 2, y - SQUARE_SIZE / 2, SQUARE_SIZE, SQUARE_SIZE);
}

void release_floating_pieces()
{
    for (BITMAP*& sprite : floating) {
        if (sprite)
            destroy_bitmap(sprite);
        sprite = nullptr;
    }
}

void draw_text(BITMAP* area, const char* text, int x, int y, int colour)
{
    textout_ex(area, font, text, x, y, colour, BACKGROUND_COLOUR);
    touch(area, x, y, text_length(font, text), text_height(font));
}

int text_width(const char* text) { return text_length(font, text); }

void draw_board()
{
    char label[4];
    for (int y = 0; y < 8; ++y) {
        const int rank = game.orientation == -1 ? y : 7 - y;
        std::snprintf(label, sizeof label, " %c ", '1' + rank);
        draw_text(front.board_area, label, 0, SQUARE_SIZE * y + 35, LABEL_COLOUR);
        for (int x = 0; x < 8; ++x) {
            const int file = game.orientation == -1 ? 7 - x : x;
            const square sq = game.pos.board[make_square(file, rank)];
            const int dark = (file + rank) % 2 == 0;
            const int object = square_object(sq.type, sq.side, dark);
            BITMAP* image = static_cast<BITMAP*>(front.pieces[object].dat);
            blit(image, front.board_area, 0, 0, SQUARE_SIZE * x + BOARD_MARGIN,
                 SQUARE_SIZE * y + BOARD_MARGIN, SQUARE_SIZE, SQUARE_SIZE);
            if (rank == 0) {
                std::snprintf(label, sizeof label, " %c ", 'a' + file);
                draw_text(front.board_area, label, SQUARE_SIZE * x + 29, 345, LABEL_COLOUR);
            }
        }
    }
    draw_last_move();
    draw_check();
    draw_targets();
    draw_promotion_picker();
    touch_area(front.board_area);
}

void draw_info(bool show_commands)
{
    clear_area(front.info_area);
    // Formatted apart from text_buf, which may hold the message of a move
    // that redraws the panel.
    char banner[60];
    std::snprintf(banner, sizeof banner, "  Quorvel version %3.2f", VERSION);
    draw_text(front.info_area, banner, 20, 20, INFO_COLOUR);
    if (weakened()) {
        std::string line = "  Strength " + strength_text(front.strength);
        if (current_level() >= 0)
            line += "   Level " + std::to_string(current_level());
        draw_text(front.info_area, line.c_str(), 20, STRENGTH_Y, INFO_COLOUR);
    }
    if (!show_commands) {
        draw_move_list();
        return;
    }
    draw_text(front.info_area, HELP_TITLE, 0, HELP_TITLE_Y, INFO_COLOUR);
    int y = HELP_FIRST_Y - HELP_COMMAND_STEP;
    for (const window_command& command : WINDOW_COMMANDS) {
        if (!command.help[0])
            continue;
        y += HELP_COMMAND_STEP - HELP_LINE_STEP;
        for (const char* text : command.help)
            if (text) {
                y += HELP_LINE_STEP;
                draw_text(front.info_area, text, 0, y, INFO_COLOUR);
            }
    }
}

void draw_table_sizes()
{
    std::snprintf(game.text_buf, sizeof game.text_buf, "Hash size = %i entries,", hash_size);
    draw_text(front.info_area, game.text_buf, 0, 80, INFO_COLOUR);
    std::snprintf(game.text_buf, sizeof game.text_buf, "            %lli bytes",
                  static_cast<long long>(hash_size) * 20);
    draw_text(front.info_area, game.text_buf, 0, 92, INFO_COLOUR);
    std::snprintf(game.text_buf, sizeof game.text_buf, "Pawn size = %i entries,", pawn_size);
    draw_text(front.info_area, game.text_buf, 0, 102, INFO_COLOUR);
    std::snprintf(game.text_buf, sizeof game.text_buf, "            %lli bytes",
                  static_cast<long long>(pawn_size) * 8);
    draw_text(front.info_area, game.text_buf, 0, 114, INFO_COLOUR);
}

void show_message(const char* text, int colour)
{
    std::snprintf(front.message, sizeof front.message, "%s", text);
    front.message_colour = colour;
    draw_text(front.input_area, front.message, 40, 15, colour);
}

namespace {

// A clock's time as a player reads it: "5:00", "0:07", "1:00:00"; a clock
// that has run out shows "0:00", never less.
void clock_time(char* out, std::size_t size, int seconds)
{
    if (seconds < 0)
        seconds = 0;
    if (seconds >= 3600)
        std::snprintf(out, size, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(out, size, "%d:%02d", seconds / 60, seconds % 60);
}

// The clock lines as a player reads them: each side's time in minutes and
// seconds, the side to move's line marked with an arrow. False when no
// clock is shown yet (Black to move before the first half-move).
bool format_modern_clocks(char* white_line, char* black_line, std::size_t size, int elapsed)
{
    const int mover = game.pos.side_to_move;
    if (mover == BLACK && game.game_ply <= 1)
        return false;
    int seconds[2] = {static_cast<int>(game.clock[BLACK]), static_cast<int>(game.clock[WHITE])};
    seconds[mover] = static_cast<int>(game.clock[mover] - static_cast<float>(elapsed));
    char time[2][16];
    for (int side : {BLACK, WHITE})
        clock_time(time[side], sizeof time[side], seconds[side]);
    // Lines of one width, so that each covers the one before it.
    std::snprintf(white_line, size, "%s White %8s", mover == WHITE ? "->" : "  ", time[WHITE]);
    std::snprintf(black_line, size, "%s Black %8s", mover == BLACK ? "->" : "  ", time[BLACK]);
    return true;
}

}  // namespace

void draw_clocks(int elapsed)
{
    char white_line[60];
    char black_line[60];
    const bool shown = front.classic
                           ? format_clocks(white_line, black_line, sizeof white_line, elapsed) != 0
                           : format_modern_clocks(white_line, black_line, sizeof white_line, elapsed);
    if (!shown)
        return;
    draw_text(front.clock_area, white_line, 2, 2, PROMPT_COLOUR);
    draw_text(front.clock_area, black_line, 2, 18, PROMPT_COLOUR);
}

void snapshot_screen()
{
    // The window tests ask for a picture of the screen through this variable.
    // The picture, as the window shows it before enlarging.
    const char* path = std::getenv("QUORVEL_SNAPSHOT");
    if (!path || !front.canvas)
        return;
    show_picture();
    PALETTE colours;
    get_palette(colours);
    const std::string temporary = std::string(path) + ".part.bmp";
    if (save_bitmap(temporary.c_str(), front.canvas, colours) == 0)
        std::rename(temporary.c_str(), path);
}

void install_search_hooks()
{
    hooks.poll_clock = window_poll_clock;
    hooks.show_thinking = window_show_thinking;
}
