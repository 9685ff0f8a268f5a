// The screen areas, the board and its coordinates, the information panel,
// the message line, the clocks, and the search's clock poll and thinking line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "front/front.h"
#include "game/game.h"
#include "search/search.h"

#include <allegro.h>

front_record front;

namespace {

// Datafile object for index type + 6 * white + 13 * dark.
constexpr int object_table[26] = {
    14, 8, 6, 2, 12, 10, 4, 22, 20, 16, 26, 24, 18,
    13, 7, 5, 1, 11, 9, 3, 21, 19, 15, 25, 23, 17,
};

// The command list of the information panel, with the row of each line.
struct info_line {
    int y;
    const char* text;
};
constexpr info_line command_lines[] = {
    {80, "   Commands......."},
    {100, "     new   -  starts a new game"},
    {114, "     quit  -  ends program"},
    {128, "     white -  computer white"},
    {142, "     black -  computer black"},
    {156, "     both  -  computer plays"},
    {166, "               both sides"},
    {180, "     takeback -  undo last move"},
    {194, "     display  -  refresh view"},
    {208, "     flip  -  flip display"},
    {222, "     post  -  toggle display"},
    {232, "               of thinking"},
    {246, "     hint  -  get a hint"},
    {260, "     level # - sets the level to #,"},
    {270, "                where # ranges"},
    {280, "                from 0 to 9"},
    {294, "     save  -  save game"},
    {308, "     book  -  toggle book"},
    {322, "     ponder -  toggle pondering"},
    {336, "     load  -  load lastgame.pgn"},
};

constexpr double VERSION = 2.32;

// Draws the clock lines while the search runs; while pondering, tells the
// search to stop as soon as the human touches a key or the mouse.
int window_poll_clock()
{
    draw_clocks(now_seconds() - game.turn_start);
    if (front.close_requested)
        return game.pondering ? 1 : 0;
    int x = 0, y = 0, buttons = 0;
    input.read_mouse(&x, &y, &buttons);
    return ponder_interrupted(input.key_waiting(), x, y);
}

// Draws the thinking line under the board.
void window_show_thinking(int score, std::int64_t start, std::uint32_t nodes, int depth)
{
    if (!front.think_area)
        return;
    char line[160];
    const int seconds = static_cast<int>((clock_ticks() - start) / ticks_per_second);
    format_thinking(line, sizeof line, score, seconds, nodes, depth);
    clear_bitmap(front.think_area);
    // The area is 640 pixels wide: 80 characters of the font.
    line[80] = '\0';
    draw_text(front.think_area, line, 2, 20, INPUT_COLOUR);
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
    set_palette(static_cast<RGB*>(data[PALETTE_OBJECT].dat));
    return 1;
}

int square_object(int type, int side, int dark)
{
    if (type < EMPTY || type > KING)
        type = EMPTY;
    return object_table[type + (side == WHITE ? 6 : 0) + (dark ? 13 : 0)];
}

void draw_text(BITMAP* area, const char* text, int x, int y, int colour)
{
    textout_ex(area, font, text, x, y, colour, BACKGROUND_COLOUR);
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
            blit(image, front.board_area, 0, 0, SQUARE_SIZE * x + BOARD_MARGIN, SQUARE_SIZE * y + BOARD_MARGIN,
                 SQUARE_SIZE, SQUARE_SIZE);
            if (rank == 0) {
                std::snprintf(label, sizeof label, " %c ", 'a' + file);
                draw_text(front.board_area, label, SQUARE_SIZE * x + 29, 345, LABEL_COLOUR);
            }
        }
    }
}

void draw_info(bool show_commands)
{
    clear_bitmap(front.info_area);
    std::snprintf(game.text_buf, sizeof game.text_buf, "  Quorvel version %3.2f", VERSION);
    draw_text(front.info_area, game.text_buf, 20, 20, INFO_COLOUR);
    if (!show_commands)
        return;
    for (const info_line& line : command_lines)
        draw_text(front.info_area, line.text, 0, line.y, INFO_COLOUR);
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

void draw_clocks(int elapsed)
{
    char white_line[60];
    char black_line[60];
    if (!format_clocks(white_line, black_line, sizeof white_line, elapsed))
        return;
    draw_text(front.clock_area, white_line, 2, 2, PROMPT_COLOUR);
    draw_text(front.clock_area, black_line, 2, 18, PROMPT_COLOUR);
}

void snapshot_screen()
{
    // The window tests ask for a picture of the screen through this variable.
    const char* path = std::getenv("QUORVEL_SNAPSHOT");
    if (!path || !screen)
        return;
    PALETTE colours;
    get_palette(colours);
    const std::string temporary = std::string(path) + ".part.bmp";
    if (save_bitmap(temporary.c_str(), screen, colours) == 0)
        std::rename(temporary.c_str(), path);
}

void install_search_hooks()
{
    hooks.poll_clock = window_poll_clock;
    hooks.show_thinking = window_show_thinking;
}
