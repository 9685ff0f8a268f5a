// SPDX-License-Identifier: GPL-3.0-or-later
// The window's drawing and input, headless: the pieces datafile, the board
// in both orientations, the marks, the input line, and the turn loop.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "window_fixture.h"

namespace {

// Palette entry as 0-63 components.
RGB palette_entry(int index) { return static_cast<const RGB*>(front.pieces[PALETTE_OBJECT].dat)[index]; }

// Perceived brightness of a palette entry, 0-63.
double brightness(int index)
{
    const RGB c = palette_entry(index);
    return 0.30 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// Distance between two palette entries, 0-63 per component.
int colour_distance(int a, int b)
{
    const RGB x = palette_entry(a), y = palette_entry(b);
    return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
}

int pixel(int object, int x, int y) { return getpixel(static_cast<BITMAP*>(front.pieces[object].dat), x, y); }

// Pixels in which two square images differ.
int differing_pixels(int a, int b)
{
    int n = 0;
    for (int y = 0; y < SQUARE_SIZE; ++y)
        for (int x = 0; x < SQUARE_SIZE; ++x)
            n += pixel(a, x, y) != pixel(b, x, y);
    return n;
}

// Pixels of a square image that are not its bare square colour.
int piece_pixels(int object)
{
    const int square_colour = pixel(object, 0, 0);
    int n = 0;
    for (int y = 0; y < SQUARE_SIZE; ++y)
        for (int x = 0; x < SQUARE_SIZE; ++x)
            n += pixel(object, x, y) != square_colour;
    return n;
}

// Runs the script and reads the input line it makes; a line that is not a
// whole move in coordinates (expected, four characters) does not submit
// itself, so an Enter away from the board ends it. Whether it submitted itself.
bool read_scripted_line(const char* expected)
{
    const bool submits = std::strlen(expected) == 4;
    if (!submits) {
        script.push_back({500, 100, 0, {}});
        add_keys({enter_key()});
    }
    start_script();
    read_input();
    xor_mode(0);
    return submits;
}

}  // namespace

// ---- The pieces datafile ---------------------------------------------------------------

TEST_F(window_test, datafile_holds_a_palette_and_26_square_images)
{
    int count = 0;
    while (front.pieces[count].type != DAT_END)
        ++count;
    EXPECT_EQ(count, 27);
    EXPECT_EQ(front.pieces[0].type, DAT_PALETTE);
    for (int i = 1; i <= 26; ++i) {
        const BITMAP* b = static_cast<const BITMAP*>(front.pieces[i].dat);
        EXPECT_EQ(front.pieces[i].type, DAT_BITMAP);
        EXPECT_EQ(b->w, 40);
        EXPECT_EQ(b->h, 40);
    }
    // The empty squares are bare, dark at 13 and light at 14; every piece
    // image stands on the square colour of its pair.
    EXPECT_EQ(piece_pixels(13), 0);
    EXPECT_EQ(piece_pixels(14), 0);
    const int dark = pixel(13, 0, 0), light = pixel(14, 0, 0);
    EXPECT_LT(brightness(dark), brightness(light));
    for (int i = 1; i <= 26; ++i) {
        if (i == 13 || i == 14)
            continue;
        EXPECT_EQ(pixel(i, 0, 0), (i % 2 == 1) ? dark : light) << "object " << i;
        EXPECT_GT(piece_pixels(i), 150) << "object " << i;
    }
}

TEST_F(window_test, every_piece_has_its_own_silhouette)
{
    // Black pieces 1-12, white 15-26: bishop, king, knight, pawn, queen, rook.
    for (int side_base : {1, 15})
        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b)
                EXPECT_GT(differing_pixels(side_base + 2 * a, side_base + 2 * b), 60)
                    << "objects " << side_base + 2 * a << " and " << side_base + 2 * b;
    // The same piece of the two sides differs in its body colour.
    for (int k = 0; k < 12; ++k)
        EXPECT_GT(differing_pixels(1 + k, 15 + k), 100) << "pair " << k;
}

TEST_F(window_test, text_colours_read_on_the_background_and_marks_show_on_the_squares)
{
    for (int colour : {INPUT_COLOUR, PROMPT_COLOUR, INFO_COLOUR, LABEL_COLOUR})
        EXPECT_GT(brightness(colour) - brightness(BACKGROUND_COLOUR), 25) << "colour " << colour;
    // The marks XOR the outer three pixels of a square with 1 and 2; those
    // pixels are bare square in every image, so the marks always land on
    // the two square colours and turn them into clearly different ones.
    for (int i = 1; i <= 26; ++i) {
        const int square_colour = pixel(i, 0, 0);
        for (int inset = 0; inset < 3; ++inset)
            for (int t = inset; t < SQUARE_SIZE - inset; ++t) {
                ASSERT_EQ(pixel(i, t, inset), square_colour) << "object " << i;
                ASSERT_EQ(pixel(i, t, SQUARE_SIZE - 1 - inset), square_colour) << "object " << i;
                ASSERT_EQ(pixel(i, inset, t), square_colour) << "object " << i;
                ASSERT_EQ(pixel(i, SQUARE_SIZE - 1 - inset, t), square_colour) << "object " << i;
            }
    }
    for (int square_colour : {pixel(13, 0, 0), pixel(14, 0, 0)}) {
        EXPECT_GT(colour_distance(square_colour, square_colour ^ 1), 60);
        EXPECT_GT(colour_distance(square_colour, square_colour ^ 2), 60);
        EXPECT_GT(colour_distance(square_colour ^ 1, square_colour ^ 2), 60);
        EXPECT_GT(colour_distance(square_colour, square_colour ^ 3), 60);
    }
}

TEST_F(window_test, a_missing_or_wrong_datafile_is_refused)
{
    DATAFILE* loaded = front.pieces;
    EXPECT_EQ(load_pieces("no-such-file.dat"), 0);
    const std::string bad = "/tmp/quorvel_bad_pieces.dat";
    {
        std::ofstream out(bad, std::ios::binary);
        out << "slh.ALL.";  // the magic words and no objects
        out.put(0).put(0).put(0).put(0);
    }
    EXPECT_EQ(load_pieces(bad.c_str()), 0);
    std::remove(bad.c_str());
    EXPECT_EQ(front.pieces, loaded);
}

// ---- The board -------------------------------------------------------------------------------

TEST_F(window_test, square_objects_follow_the_fixed_table)
{
    const int expected[26] = {14, 8, 6, 2, 12, 10, 4, 22, 20, 16, 26, 24, 18,
                              13, 7, 5, 1, 11, 9,  3, 21, 19, 15, 25, 23, 17};
    for (int dark = 0; dark < 2; ++dark)
        for (int white = 0; white < 2; ++white)
            for (int type = EMPTY; type <= KING; ++type) {
                if (type == EMPTY && white)
                    continue;
                const int side = type == EMPTY ? NO_SIDE : white ? WHITE : BLACK;
                EXPECT_EQ(square_object(type, side, dark), expected[type + 6 * white + 13 * dark]);
            }
    EXPECT_EQ(square_object(EMPTY, NO_SIDE, 1), 13);
    EXPECT_EQ(square_object(EMPTY, NO_SIDE, 0), 14);
}

TEST_F(window_test, the_start_position_with_white_at_the_bottom)
{
    draw_board();
    EXPECT_TRUE(shows_object(0, 7, 25)) << "white rook on a1, dark, bottom left";
    EXPECT_TRUE(shows_object(7, 0, 11)) << "black rook on h8, dark, top right";
    EXPECT_TRUE(shows_object(4, 7, 17)) << "white king on e1, dark";
    EXPECT_TRUE(shows_object(3, 7, 24)) << "white queen on d1, light";
    EXPECT_TRUE(shows_object(3, 0, 9)) << "black queen on d8, dark";
    EXPECT_TRUE(shows_object(1, 1, 8)) << "black pawn on b7, light";
    EXPECT_TRUE(shows_object(0, 3, 13)) << "a5 empty, dark";
    EXPECT_TRUE(shows_object(0, 4, 14)) << "a4 empty, light";
    const char* ranks = "87654321";
    const char* files = "abcdefgh";
    for (int i = 0; i < 8; ++i) {
        const char file_label[4] = {' ', files[i], ' ', '\0'};
        EXPECT_TRUE(shows_text(front.board_area, file_label, 40 * i + 29, 345, LABEL_COLOUR)) << files[i];
        // The squares cover the right edge of the rank label " 8 ": check its digit.
        const char digit[2] = {ranks[i], '\0'};
        EXPECT_TRUE(shows_text(front.board_area, digit, 8, 40 * i + 35, LABEL_COLOUR)) << ranks[i];
    }
}

TEST_F(window_test, flipped_board_has_black_at_the_bottom)
{
    command("flip");
    EXPECT_TRUE(shows_object(0, 7, 11)) << "h8 bottom left";
    EXPECT_TRUE(shows_object(7, 0, 25)) << "a1 top right";
    EXPECT_TRUE(shows_object(3, 7, 4)) << "black king on e8 in the fourth column";
    const char* ranks = "12345678";
    const char* files = "hgfedcba";
    for (int i = 0; i < 8; ++i) {
        const char file_label[4] = {' ', files[i], ' ', '\0'};
        const char digit[2] = {ranks[i], '\0'};
        EXPECT_TRUE(shows_text(front.board_area, file_label, 40 * i + 29, 345, LABEL_COLOUR)) << files[i];
        EXPECT_TRUE(shows_text(front.board_area, digit, 8, 40 * i + 35, LABEL_COLOUR)) << ranks[i];
    }
    command("highlight");  // the squares as the datafile draws them, without the last move's frame
    play("e4");
    EXPECT_TRUE(shows_object(3, 3, 22)) << "white pawn on e4, light, after the move";
    EXPECT_TRUE(shows_object(3, 1, 14)) << "e2 now empty, light";
}

TEST_F(window_test, redrawing_the_board_wipes_the_marks)
{
    draw_board();
    BITMAP* clean = create_bitmap(360, 360);
    blit(front.board_area, clean, 0, 0, 0, 0, 360, 360);
    script.push_back({square_x(2), square_y(5), 0, typed("", true)});
    start_script();
    read_input();
    xor_mode(0);
    const int ring = getpixel(front.board_area, 20 + 80, 20 + 200);
    const int square_colour = getpixel(clean, 20 + 80, 20 + 200);
    EXPECT_EQ(ring, square_colour ^ INPUT_COLOUR) << "the hover mark on c3";
    EXPECT_EQ(getpixel(front.board_area, 20 + 83, 20 + 203), square_colour) << "only three pixels deep";
    draw_board();
    for (int y = 0; y < 360; y += 3)
        for (int x = 0; x < 360; x += 3)
            ASSERT_EQ(getpixel(front.board_area, x, y), getpixel(clean, x, y)) << x << "," << y;
    destroy_bitmap(clean);
}

TEST_F(window_test, the_last_move_is_framed_on_both_squares)
{
    // The frame: two pixels just inside the three the XOR marks use.
    auto framed = [](int col, int row) {
        const int x = 20 + 40 * col, y = 20 + 40 * row;
        for (int inset : {3, 4})
            if (getpixel(front.board_area, x + inset, y + 20) != front.highlight_colour ||
                getpixel(front.board_area, x + 20, y + 39 - inset) != front.highlight_colour)
                return false;
        return true;
    };
    const int light = pixel(14, 0, 0), dark = pixel(13, 0, 0);
    for (int c : {light, dark})
        for (int mark : {0, 1, 2, 3})
            EXPECT_GT(colour_distance(front.highlight_colour, c ^ mark), 60) << c << " ^ " << mark;
    draw_board();
    EXPECT_FALSE(framed(4, 6));
    play("e4");
    draw_board();
    EXPECT_TRUE(framed(4, 6)) << "e2";
    EXPECT_TRUE(framed(4, 4)) << "e4";
    EXPECT_EQ(getpixel(front.board_area, 20 + 160 + 2, 20 + 240 + 20), light)
        << "the marks' pixels stay bare";
    EXPECT_EQ(getpixel(front.board_area, 20 + 160 + 5, 20 + 240 + 20), light);
    play("c5");
    draw_board();
    EXPECT_FALSE(framed(4, 4)) << "only the last move";
    EXPECT_TRUE(framed(2, 1)) << "c7";
    EXPECT_TRUE(framed(2, 3)) << "c5";
    command("flip");
    EXPECT_TRUE(framed(5, 6)) << "c7 seen from Black";
    EXPECT_TRUE(framed(5, 4)) << "c5 seen from Black";
    command("highlight");
    EXPECT_STREQ(front.message, "Highlight Off");
    EXPECT_TRUE(shows_object(5, 6, 13)) << "c7 bare";
    command("highlight");
    EXPECT_STREQ(front.message, "Highlight On");
    EXPECT_TRUE(framed(5, 6));
    // The hover mark over a framed square leaves the frame whole.
    game.orientation = 1;
    draw_board();
    script.push_back({square_x(2), square_y(3), 0, typed("", true)});
    start_script();
    read_input();
    xor_mode(0);
    EXPECT_TRUE(framed(2, 3));
    EXPECT_EQ(getpixel(front.board_area, 20 + 80, 20 + 120 + 20), dark ^ INPUT_COLOUR);
}

// ---- The input line ----------------------------------------------------------------------------

TEST_F(window_test, two_clicks_submit_the_squares_in_either_orientation)
{
    draw_board();
    add_click(4, 6);
    add_click(4, 4);
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "e2e4");
    // The first clicked square keeps a click mark, the second carries both.
    xor_mode(0);
    const int light = pixel(14, 0, 0);
    EXPECT_EQ(getpixel(front.board_area, 20 + 160, 20 + 240), light ^ PROMPT_COLOUR);
    EXPECT_EQ(getpixel(front.board_area, 20 + 160, 20 + 160), light ^ PROMPT_COLOUR ^ INPUT_COLOUR);

    // Seen from Black; the plain board takes any two squares.
    game.orientation = -1;
    front.classic = 1;
    script.clear();
    add_click(4, 6);
    add_click(4, 4);
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "d7d5");
}

TEST_F(window_test, a_selection_is_let_go_moved_or_kept_as_the_presses_say)
{
    // Each case: the presses and keys, then Enter with the pointer on the
    // panel (a case that ends in a move submits it by itself).
    struct step {
        int col, row;  // a square, or a press beside the board when col < 0
        int button;    // 1 left, 2 right, 0 the key
        int key;
    };
    struct selection_case {
        const char* name;
        int orientation;
        std::vector<step> steps;
        const char* line;
    };
    const int escape = KEY_ESC << 8 | 27;
    const selection_case cases[] = {
        {"a second press on e2 lets it go", 1, {{4, 6, 1, 0}, {4, 6, 1, 0}}, ""},
        {"Escape lets it go", 1, {{4, 6, 1, 0}, {0, 0, 0, escape}}, ""},
        {"the right button lets it go", 1, {{4, 6, 1, 0}, {4, 4, 2, 0}}, ""},
        {"a press on d2 moves the selection there", 1, {{4, 6, 1, 0}, {3, 6, 1, 0}}, "d2"},
        {"Black's pawn cannot be picked up", 1, {{4, 1, 1, 0}}, ""},
        {"an empty square cannot be picked up", 1, {{4, 4, 1, 0}}, ""},
        {"a press beside the board keeps it", 1, {{4, 6, 1, 0}, {-1, 0, 1, 0}, {4, 4, 1, 0}}, "e2e4"},
        {"the knight goes to f3", 1, {{6, 7, 1, 0}, {5, 5, 1, 0}}, "g1f3"},
        {"seen from Black, e2 to e4", -1, {{3, 1, 1, 0}, {3, 3, 1, 0}}, "e2e4"},
        {"let go, picked up again, played",
         1,
         {{4, 6, 1, 0}, {4, 6, 1, 0}, {4, 6, 1, 0}, {4, 4, 1, 0}},
         "e2e4"},
        {"typed text stays when the selection ends", 1, {{4, 6, 1, 0}, {0, 0, 0, '4'}}, "e24"},
    };
    for (const selection_case& c : cases) {
        game.orientation = c.orientation;
        front.selected = NO_SQUARE;
        draw_board();
        BITMAP* clean = create_bitmap(360, 360);
        blit(front.board_area, clean, 0, 0, 0, 0, 360, 360);
        script.clear();
        for (const step& s : c.steps) {
            if (s.button == 0)
                add_keys({s.key});
            else if (s.col < 0)
                add_press(500, 100);
            else if (s.button == 2)
                add_right_click(s.col, s.row);
            else
                add_click(s.col, s.row);
        }
        const bool submits = read_scripted_line(c.line);
        EXPECT_STREQ(game.input_line, c.line) << c.name;
        if (!c.line[0]) {
            EXPECT_EQ(front.selected, NO_SQUARE) << c.name;
        }
        if (!submits) {
            // Nothing marked but a square still picked up (d2 in one case).
            int marked = 0;
            for (int y = 0; y < 360; ++y)
                for (int x = 0; x < 360; ++x)
                    marked += getpixel(front.board_area, x, y) != getpixel(clean, x, y);
            EXPECT_EQ(marked > 0, std::strcmp(c.line, "d2") == 0)
                << c.name << ": " << marked << " pixels marked";
        }
        destroy_bitmap(clean);
    }
}

TEST_F(window_test, presses_off_the_squares_do_nothing)
{
    // Beside the board, the coordinates, the panel on the right and the
    // input line below: none of them is a square.
    const std::pair<int, int> off_board[] = {{500, 100}, {500, 450}, {10, 100},  {100, 345},
                                             {19, 19},   {340, 200}, {200, 340}, {639, 479}};
    // On the plain board and on the one that marks where the picked-up pawn may go.
    for (const int classic : {1, 0}) {
        front.classic = classic;
        front.selected = classic ? NO_SQUARE : make_square(7, 1);
        draw_board();
        BITMAP* clean = create_bitmap(360, 360);
        blit(front.board_area, clean, 0, 0, 0, 0, 360, 360);
        front.selected = NO_SQUARE;
        draw_board();
        script.clear();
        add_click(7, 6);
        for (const auto& [x, y] : off_board)
            add_press(x, y);
        add_keys(typed("", true));
        start_script();
        read_input();
        EXPECT_STREQ(game.input_line, "h2");
        // The mouse left the board: no hover mark stays behind, only the click mark on h2.
        xor_mode(0);
        EXPECT_EQ(front.hover_col, NO_SQUARE);
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 360; ++x) {
                const bool on_h2 = x >= 300 && x < 340 && y >= 260 && y < 300;
                if (!on_h2) {
                    ASSERT_EQ(getpixel(front.board_area, x, y), getpixel(clean, x, y)) << x << "," << y;
                }
            }
        destroy_bitmap(clean);
    }
}

struct input_case {
    const char* name;
    std::vector<int> keys_before;
    int clicks;  // clicks on e4 after the keys
    std::vector<int> keys_after;
    const char* line;
};

TEST_F(window_test, keys_and_clicks_build_the_line)
{
    const std::vector<int> bs = {backspace_key()};
    std::vector<int> long_text = typed(std::string(70, 'x'), true);
    const input_case cases[] = {
        {"typed and Enter", typed("e2e4", true), 0, {}, "e2e4"},
        {"typed e2 then a click", typed("e2"), 1, {}, "e2e4"},
        {"one key and a click wait for Enter", typed("x"), 1, typed("", true), "xe4"},
        {"backspace on an empty line",
         {backspace_key(), backspace_key(), key_code('a'), enter_key()},
         0,
         {},
         "a"},
        {"backspace after e2e",
         {key_code('e'), key_code('2'), key_code('e'), backspace_key(), enter_key()},
         0,
         {},
         "e2"},
        {"enter alone", typed("", true), 0, {}, ""},
        {"keys without a character",
         {KEY_LEFT << 8, KEY_ESC << 8 | 27, key_code('h'), KEY_F1 << 8, enter_key()},
         0,
         {},
         "h"},
        {"a line too long keeps its first 59 characters", long_text, 0, {}, nullptr},
    };
    for (const input_case& c : cases) {
        script.clear();
        add_keys(c.keys_before);
        for (int i = 0; i < c.clicks; ++i)
            add_click(4, 4);
        if (!c.keys_after.empty())
            add_keys(c.keys_after);
        start_script();
        std::memset(game.input_line, 'z', sizeof game.input_line);
        read_input();
        if (c.line)
            EXPECT_STREQ(game.input_line, c.line) << c.name;
        else
            EXPECT_EQ(std::string(game.input_line), std::string(59, 'x')) << c.name;
    }
}

TEST_F(window_test, a_full_line_takes_no_more_clicks)
{
    script.clear();
    add_keys(typed(std::string(58, 'q')));
    add_click(4, 4);
    add_keys(typed("", true));
    start_script();
    read_input();
    EXPECT_EQ(std::string(game.input_line), std::string(58, 'q'));
}

TEST_F(window_test, the_close_button_quits)
{
    front.close_requested = 1;
    read_input();
    EXPECT_STREQ(game.input_line, "quit");
    do_command();
    EXPECT_EQ(game.running, 0);
}

TEST_F(window_test, the_close_button_stops_the_computers_search_and_nothing_is_played)
{
    play("e4");
    command("level 9");
    command("book");
    game.human_side = WHITE;  // the computer is to move for Black, with 287 seconds
    front.close_requested = 1;
    EXPECT_EQ(poll_clock(), 1) << "a search on the computer's own time stops too";
    const position before = game.pos;
    EXPECT_EQ(make_game_move(), 0);
    EXPECT_EQ(game.pos.key, before.key);
    EXPECT_EQ(game.game_ply, 2);
    turn_pass();
    EXPECT_EQ(game.running, 0);
    EXPECT_EQ(game.game_ply, 2);
}

namespace {

// The window's thinking line; the node count it was last given, and the
// reporting thread's own count at that moment.
void (*window_thinking)(int, std::int64_t, std::uint64_t, int);
std::uint64_t shown_nodes;
std::uint64_t own_nodes;

void count_shown_nodes(int score, std::int64_t start, std::uint64_t nodes, int depth)
{
    shown_nodes = nodes;
    own_nodes = searcher->node_count;
    window_thinking(score, start, nodes, depth);
}

}  // namespace

TEST_F(window_test, with_four_threads_the_computer_moves_ponders_hints_and_stops)
{
    // The test's clock stands still: every search ends at the depth limit,
    // deep enough for the helper threads to search, or at the user's key.
    struct search_settings {
        int threads = search_threads, depth = depth_limit;
        ~search_settings()
        {
            search_threads = threads;
            depth_limit = depth;
        }
    } restore;
    search_threads = 4;
    depth_limit = 5;
    window_thinking = hooks.show_thinking;
    hooks.show_thinking = count_shown_nodes;
    command("level 9");
    command("book");
    ASSERT_EQ(game.book_on, 0);
    game.ponder_on = 1;

    // The computer's move: legal, shown with every thread's nodes, and its
    // expected reply is the hint.
    play("e4");
    const position after_e4 = game.pos;
    game.human_side = WHITE;
    shown_nodes = 0;
    ASSERT_EQ(make_game_move(), 1) << front.message;
    ++game.game_ply;
    EXPECT_TRUE(is_legal_move(after_e4, game.move_history[1]));
    EXPECT_EQ(std::string(front.message).rfind("last move: ", 0), 0u) << front.message;
    EXPECT_GT(searched_nodes(), searcher->node_count) << "the helpers searched too";
    EXPECT_GT(own_nodes, 0u);
    EXPECT_GE(shown_nodes, own_nodes) << "the thinking line counts every thread's nodes";
    int drawn = 0;
    for (int y = 0; y < front.think_area->h; ++y)
        for (int x = 0; x < front.think_area->w; ++x)
            drawn += getpixel(front.think_area, x, y) == INPUT_COLOUR;
    EXPECT_GT(drawn, 0) << "the thinking line is drawn";
    char text[60];
    hint_text(text);
    if (searcher->pv[0][1] != NULL_MOVE)
        EXPECT_EQ(parse_move(game.pos, text), searcher->pv[0][1]) << text;
    else
        EXPECT_STREQ(text, "No hint available");
    const position after_reply = game.pos;

    // A ponder search on the human's time that runs to its end, then the
    // human's move and the computer's answer.
    script.clear();
    add_keys({});
    add_keys(typed("d4", true));
    start_script();
    turn_pass();
    EXPECT_EQ(game.pondered, 1);
    EXPECT_EQ(game.pondering, 0);
    ASSERT_EQ(game.game_ply, 4) << front.message;
    const position after_d4 = game.pos;
    turn_pass();
    ASSERT_EQ(game.game_ply, 5) << front.message;
    EXPECT_TRUE(is_legal_move(after_d4, game.move_history[3]));

    // A key waiting stops the ponder search at once; the line it starts
    // takes both moves back.
    search_depth = -1;
    script.clear();
    add_keys(typed("takeback", true));
    start_script();
    turn_pass();
    EXPECT_LE(search_depth, 1) << "the ponder search stopped for the key";
    EXPECT_EQ(game.pondering, 0);
    EXPECT_EQ(game.game_ply, 3);
    EXPECT_EQ(game.pos.key, after_reply.key);

    // A new game, and a search the close button stops: nothing is played.
    command("new");
    EXPECT_EQ(game.game_ply, 1);
    command("book");
    play("e4");
    game.human_side = WHITE;
    front.close_requested = 1;
    EXPECT_EQ(make_game_move(), 0);
    EXPECT_EQ(game.pos.key, after_e4.key);
    EXPECT_EQ(game.game_ply, 2);
}

// ---- The turn loop ------------------------------------------------------------------------------

TEST_F(window_test, prompts_count_moves_and_a_clicked_move_is_played)
{
    // The clock lines in seconds, as the plain screen shows them.
    front.classic = 1;
    command("black");
    add_click(4, 6);
    add_click(4, 4);
    start_script();
    turn_pass();
    EXPECT_TRUE(shows_text(front.input_area, "  White(1): ", 2, 2, PROMPT_COLOUR));
    EXPECT_TRUE(shows_text(front.clock_area, "White Time:  300 seconds", 2, 2, PROMPT_COLOUR));
    EXPECT_TRUE(shows_text(front.clock_area, "Black Time:  300 seconds", 2, 18, PROMPT_COLOUR));
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_STREQ(front.message, "last move: e2-e4");
    // The computer's turn: it answers for Black.
    command("level 0");
    turn_pass();
    EXPECT_TRUE(shows_text(front.input_area, "  Black(1): ", 2, 2, PROMPT_COLOUR));
    EXPECT_EQ(game.game_ply, 3);
    EXPECT_EQ(game.pos.side_to_move, WHITE);
    EXPECT_EQ(game.pondered, 0);
    // Back to the human, with White's second move.
    script.clear();
    add_keys(typed("quit", true));
    start_script();
    turn_pass();
    EXPECT_TRUE(shows_text(front.input_area, "  White(2): ", 2, 2, PROMPT_COLOUR));
    EXPECT_EQ(game.running, 0);
}

TEST_F(window_test, white_makes_the_computer_move_for_white_at_once)
{
    command("level 0");
    command("white");
    turn_pass();
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.pos.side_to_move, BLACK);
    EXPECT_NE(game.move_history[0], NULL_MOVE);
}

TEST_F(window_test, the_running_clock_shows_only_after_the_first_move)
{
    // The clock lines in seconds, as the plain screen shows them.
    front.classic = 1;
    add_keys(typed("", true));
    start_script();
    test_now = 1100;
    clear_bitmap(front.clock_area);
    read_input();
    EXPECT_FALSE(shows_text(front.clock_area, "White Time:  200 seconds", 2, 2, PROMPT_COLOUR));
    play("e4");
    game.human_side = BLACK;
    test_now = game.turn_start + 42;
    script.clear();
    add_keys({});
    add_keys(typed("", true));
    start_script();
    read_input();
    EXPECT_TRUE(shows_text(front.clock_area, "Black Time:  258 seconds", 2, 18, PROMPT_COLOUR));
    EXPECT_TRUE(shows_text(front.clock_area, "White Time:  300 seconds", 2, 2, PROMPT_COLOUR));
}

TEST_F(window_test, hint_is_drawn_at_the_next_pass)
{
    play("e4");
    front.hint_move = find_move(game.pos, "c7c5");
    front.hint_key = game.pos.key;
    game.human_side = BLACK;
    game.ponder_on = 0;
    command("hint");
    EXPECT_EQ(game.show_hint, 1);
    // "quit" draws no message of its own, so the hint stays on the line.
    add_keys(typed("quit", true));
    start_script();
    turn_pass();
    EXPECT_EQ(game.show_hint, 0);
    EXPECT_STREQ(front.message, "c7-c5");
    EXPECT_EQ(front.message_colour, INPUT_COLOUR);
}

TEST_F(window_test, pondering_runs_once_per_turn_and_only_when_due)
{
    struct ponder_case {
        const char* name;
        int game_ply;
        int ponder_on;
        int pondered;
        int both_mode;
        int expect;
    };
    const ponder_case cases[] = {
        {"due", 3, 1, 0, 0, 1},           {"before half-move 3", 2, 1, 0, 0, 0},
        {"pondering off", 3, 0, 0, 0, 0}, {"already pondered", 3, 1, 1, 0, 1},
        {"both mode", 3, 1, 0, 1, 0},
    };
    for (const ponder_case& c : cases) {
        init_game();
        setup_position(game.start_fen, 'w', 1);
        game.game_ply = c.game_ply;
        game.ponder_on = c.ponder_on;
        game.pondered = c.pondered;
        game.both_mode = c.both_mode;
        game.game_over = 1;  // keeps the computer from moving in both mode
        script.clear();
        add_keys(typed("", true));
        start_script();
        turn_pass();
        EXPECT_EQ(game.pondered, c.expect) << c.name;
        EXPECT_EQ(game.pondering, 0) << c.name;
    }
}

TEST_F(window_test, a_key_in_both_mode_gives_the_turn_back_to_the_human)
{
    command("both");
    game.game_over = 1;  // hold the computer so the pass reads the line
    add_keys(typed("x", true));
    start_script();
    turn_pass();
    EXPECT_EQ(game.both_mode, 0);
    EXPECT_EQ(game.human_side, WHITE);
    EXPECT_STREQ(game.input_line, "x") << "the key that ended both mode starts the line";
}

namespace {

// A command line as main receives it.
std::vector<char*> argv_of(const std::vector<const char*>& args)
{
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    return argv;
}

}  // namespace

TEST_F(window_test, hash_argument_is_read_like_atoi)
{
    struct arg_case {
        std::vector<const char*> args;
        int expected;
    };
    const arg_case cases[] = {
        {{"quorvel"}, -1},
        {{"quorvel", "hash"}, -1},
        {{"quorvel", "hash", "8"}, 8},
        {{"quorvel", "hash", "  16mb"}, 16},
        {{"quorvel", "hash", "+4"}, 4},
        {{"quorvel", "hash", "big"}, 0},
        {{"quorvel", "hash", "-3"}, 0},
        {{"quorvel", "hash", "99999999999999"}, 2147483647},
        {{"quorvel", "HASH", "8"}, -1},
        {{"quorvel", "post", "hash", "8"}, -1},
    };
    for (const arg_case& c : cases) {
        std::vector<char*> argv = argv_of(c.args);
        EXPECT_EQ(hash_argument(static_cast<int>(argv.size()), argv.data()), c.expected) << c.args.size();
    }
}

TEST_F(window_test, hash_scale_and_threads_pairs_in_any_order)
{
    struct arg_case {
        std::vector<const char*> args;
        int hash;
        int scale;
        int threads;
    };
    const arg_case cases[] = {
        {{"quorvel"}, -1, 0, 0},
        {{"quorvel", "scale", "2"}, -1, 2, 0},
        {{"quorvel", "hash", "8", "scale", "3"}, 8, 3, 0},
        {{"quorvel", "scale", "1", "hash", "16"}, 16, 1, 0},
        {{"quorvel", "scale", "4"}, -1, 4, 0},
        {{"quorvel", "scale", "5"}, -1, -1, 0},
        {{"quorvel", "scale", "0"}, -1, -1, 0},
        {{"quorvel", "scale", "2x"}, -1, -1, 0},
        {{"quorvel", "scale"}, -1, 0, 0},
        {{"quorvel", "post", "scale", "2"}, -1, 0, 0},
        {{"quorvel", "threads", "1"}, -1, 0, 1},
        {{"quorvel", "threads", "4"}, -1, 0, 4},
        {{"quorvel", "threads", "64"}, -1, 0, 64},
        {{"quorvel", "threads", "4", "hash", "8", "scale", "2"}, 8, 2, 4},
        {{"quorvel", "hash", "8", "threads", "2", "scale", "1"}, 8, 1, 2},
        {{"quorvel", "scale", "3", "hash", "16", "threads", "8"}, 16, 3, 8},
        // A bad threads number: the caller says so and searches with one thread.
        {{"quorvel", "threads", "0"}, -1, 0, -1},
        {{"quorvel", "threads", "65"}, -1, 0, -1},
        {{"quorvel", "threads", "-2"}, -1, 0, -1},
        {{"quorvel", "threads", "x"}, -1, 0, -1},
        {{"quorvel", "threads", "4x"}, -1, 0, -1},
        {{"quorvel", "threads", ""}, -1, 0, -1},
        {{"quorvel", "threads", "99999999999999999999"}, -1, 0, -1},
        {{"quorvel", "hash", "8", "threads", "0"}, 8, 0, -1},
        // No number, or not a pair the game reads: no threads pair at all.
        {{"quorvel", "threads"}, -1, 0, 0},
        {{"quorvel", "THREADS", "4"}, -1, 0, 0},
        {{"quorvel", "post", "threads", "4"}, -1, 0, 0},
    };
    for (const arg_case& c : cases) {
        std::vector<char*> argv = argv_of(c.args);
        const int argc = static_cast<int>(argv.size());
        EXPECT_EQ(hash_argument(argc, argv.data()), c.hash) << c.args.size() << " " << c.args.back();
        EXPECT_EQ(scale_argument(argc, argv.data()), c.scale) << c.args.size() << " " << c.args.back();
        EXPECT_EQ(threads_argument(argc, argv.data()), c.threads) << c.args.size() << " " << c.args.back();
    }
}

TEST_F(window_test, the_strength_argument_pairs_with_the_others_and_reads_as_the_command)
{
    struct arg_case {
        std::vector<const char*> args;
        const char* text;  // nullptr: no strength pair
        int strength;      // read from 1400
        strength_reading reading;
    };
    const strength_reading set = strength_reading::set, clamped = strength_reading::clamped,
                           refused = strength_reading::refused;
    const arg_case cases[] = {
        {{"quorvel"}, nullptr, 1400, set},
        {{"quorvel", "strength", "1000"}, "1000", 1000, set},
        {{"quorvel", "strength", "max"}, "max", STRENGTH_FULL, set},
        {{"quorvel", "hash", "8", "strength", "900", "scale", "2"}, "900", 900, set},
        {{"quorvel", "classic", "strength", "1600", "threads", "2"}, "1600", 1600, set},
        {{"quorvel", "strength", "1600", "classic"}, "1600", 1600, set},
        {{"quorvel", "strength", "100"}, "100", STRENGTH_LOWEST, clamped},
        {{"quorvel", "strength", "5000"}, "5000", STRENGTH_HIGHEST, clamped},
        {{"quorvel", "strength", "weak"}, "weak", 1400, refused},
        {{"quorvel", "strength", ""}, "", 1400, refused},
        // No value, or not a pair the game reads: no strength pair at all.
        {{"quorvel", "strength"}, nullptr, 1400, set},
        {{"quorvel", "STRENGTH", "1000"}, nullptr, 1400, set},
        {{"quorvel", "post", "strength", "1000"}, nullptr, 1400, set},
    };
    for (const arg_case& c : cases) {
        std::vector<char*> argv = argv_of(c.args);
        const int argc = static_cast<int>(argv.size());
        const char* text = strength_argument(argc, argv.data());
        const std::string where = std::to_string(c.args.size()) + " " + c.args.back();
        ASSERT_EQ(text == nullptr, c.text == nullptr) << where;
        int strength = 1400;
        if (text) {
            EXPECT_STREQ(text, c.text) << where;
            EXPECT_EQ(read_strength(text, &strength), c.reading) << where;
        }
        EXPECT_EQ(strength, c.strength) << where;
        // The other pairs read as before beside it.
        EXPECT_EQ(classic_argument(argc, argv.data()),
                  std::find(c.args.begin(), c.args.end(), std::string_view("classic")) != c.args.end())
            << where;
    }
}

TEST_F(window_test, the_largest_whole_scale_that_fits_the_desktop)
{
    struct desktop_case {
        int w, h, scale;
    };
    const desktop_case cases[] = {{640, 480, 1},   {800, 600, 1},   {1280, 959, 1},
                                  {1280, 960, 2},  {1920, 1080, 2}, {2560, 1440, 3},
                                  {3840, 2160, 4}, {7680, 4320, 4}, {0, 0, 1}};
    for (const desktop_case& c : cases)
        EXPECT_EQ(fitting_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

TEST_F(window_test, a_ponder_search_stops_for_a_key_or_a_mouse_move_of_two_pixels)
{
    // The clock lines in seconds, as the plain screen shows them.
    front.classic = 1;
    struct poll_case {
        const char* name;
        int pondering;
        int dx;
        int dy;
        bool key;
        bool press;
        int stop;
    };
    const poll_case cases[] = {
        {"still", 1, 0, 0, false, false, 0},
        {"one pixel", 1, 1, -1, false, false, 0},
        {"two pixels right", 1, 2, 0, false, false, 1},
        {"two pixels up", 1, 0, -2, false, false, 1},
        {"a key", 1, 0, 0, true, false, 1},
        {"a press where the mouse stands", 1, 0, 0, false, true, 1},
        {"a normal search ignores the user", 0, 5, 5, true, true, 0},
    };
    play("e4");
    for (const poll_case& c : cases) {
        game.pondering = c.pondering;
        game.ponder_mouse_x = 100;
        game.ponder_mouse_y = 100;
        script.clear();
        script.push_back({100 + c.dx, 100 + c.dy, c.press ? 1 : 0, c.key ? typed("a") : std::vector<int>{}});
        start_script();
        EXPECT_EQ(poll_clock(), c.stop) << c.name;
        EXPECT_EQ(script_key_waiting(), c.key ? 1 : 0) << "the key stays for the input line: " << c.name;
        EXPECT_EQ(script_press_waiting(), c.press ? 1 : 0)
            << "the press stays for the input line: " << c.name;
    }
    // A release alone, left over from the click that ended the last line,
    // lets the search on the human's time go on.
    game.pondering = 1;
    script.clear();
    script.push_back({100, 100, 0, {}});
    start_script();
    script_presses.push_back({100, 100, RELEASE_LEFT});
    EXPECT_EQ(poll_clock(), 0) << "a release";
    game.pondering = 0;
    // The poll also redraws the running clock of the side to move.
    test_now = game.turn_start + 7;
    clear_bitmap(front.clock_area);
    poll_clock();
    EXPECT_TRUE(shows_text(front.clock_area, "Black Time:  293 seconds", 2, 18, PROMPT_COLOUR));
}

TEST_F(window_test, the_classic_word_stands_anywhere_among_the_pairs)
{
    struct argument_case {
        std::vector<const char*> args;
        bool classic;
        int hash, scale;
    };
    const argument_case cases[] = {
        {{"quorvel"}, false, -1, 0},
        {{"quorvel", "classic"}, true, -1, 0},
        {{"quorvel", "classic", "scale", "2"}, true, -1, 2},
        {{"quorvel", "scale", "2", "classic", "hash", "8"}, true, 8, 2},
        {{"quorvel", "hash", "8", "scale", "3", "classic"}, true, 8, 3},
        // "classic" where a number belongs is that pair's bad number.
        {{"quorvel", "scale", "classic"}, false, -1, -1},
        {{"quorvel", "post", "classic"}, false, -1, 0},
        {{"quorvel", "Classic"}, false, -1, 0},
    };
    for (const argument_case& c : cases) {
        std::vector<char*> argv = argv_of(c.args);
        const int argc = static_cast<int>(argv.size());
        EXPECT_EQ(classic_argument(argc, argv.data()), c.classic) << c.args.size() << " " << c.args.back();
        EXPECT_EQ(hash_argument(argc, argv.data()), c.hash) << c.args.size() << " " << c.args.back();
        EXPECT_EQ(scale_argument(argc, argv.data()), c.scale) << c.args.size() << " " << c.args.back();
    }
}

TEST_F(window_test, a_capture_gets_a_ring_and_a_quiet_move_a_dot)
{
    for (const char* m : {"e4", "d5"})
        play(m);
    draw_board();
    BITMAP* clean = create_bitmap(360, 360);
    blit(front.board_area, clean, 0, 0, 0, 0, 360, 360);
    add_click(4, 4);
    script.push_back({500, 100, 0, {}});
    add_keys({enter_key()});
    start_script();
    read_input();
    xor_mode(0);
    EXPECT_STREQ(game.input_line, "e4");
    const int e5_x = 20 + 160 + 19, e5_y = 20 + 120 + 19, d5_x = 20 + 120 + 19;
    EXPECT_EQ(getpixel(front.board_area, e5_x, e5_y), front.target_colour) << "a dot on e5";
    EXPECT_EQ(getpixel(front.board_area, d5_x + 16, e5_y), front.target_colour) << "a ring round d5";
    EXPECT_EQ(getpixel(front.board_area, d5_x - 16, e5_y), front.target_colour) << "a ring round d5";
    EXPECT_EQ(getpixel(front.board_area, d5_x, e5_y), getpixel(clean, d5_x, e5_y)) << "no dot on the pawn";
    // Only e4 (its click mark), e5 and d5 changed.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            int changed = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    changed += getpixel(front.board_area, 20 + 40 * col + x, 20 + 40 * row + y) !=
                               getpixel(clean, 20 + 40 * col + x, 20 + 40 * row + y);
            const bool expected = row == 4 && col == 4 ? true : row == 3 && (col == 3 || col == 4);
            EXPECT_EQ(changed > 0, expected) << col << "," << row;
        }
    destroy_bitmap(clean);
    // In classic nothing but the click mark.
    front.classic = 1;
    draw_board();
    blit(front.board_area, clean = create_bitmap(360, 360), 0, 0, 0, 0, 360, 360);
    script.clear();
    add_click(4, 4);
    script.push_back({500, 100, 0, {}});
    add_keys({enter_key()});
    start_script();
    read_input();
    xor_mode(0);
    EXPECT_EQ(getpixel(front.board_area, e5_x, e5_y), getpixel(clean, e5_x, e5_y));
    destroy_bitmap(clean);
}

TEST_F(window_test, the_check_frame_lasts_as_long_as_the_check)
{
    const int frame_x = 20 + 160 + 4, frame_y = 20 + 20;  // e8's left edge, White at the bottom
    struct check_case {
        std::vector<const char*> moves;
        bool framed;
    };
    const check_case cases[] = {
        {{"e4", "f6"}, false},
        {{"e4", "f6", "Qh5"}, true},
        {{"e4", "f6", "Qh5", "g6"}, false},
    };
    for (const check_case& c : cases) {
        setup_position(game.start_fen, 'w', 1);
        game.game_ply = 1;
        for (const char* m : c.moves)
            play(m);
        draw_board();
        EXPECT_EQ(getpixel(front.board_area, frame_x, frame_y) == front.check_colour, c.framed)
            << c.moves.size();
        front.classic = 1;
        draw_board();
        EXPECT_NE(getpixel(front.board_area, frame_x, frame_y), front.check_colour) << "classic";
        front.classic = 0;
    }
}

TEST_F(window_test, a_drag_plays_a_move_only_when_dropped_on_a_legal_target)
{
    struct drag_case {
        const char* name;
        int classic;
        int from_col, from_row;
        int to_x, to_y;  // where the button comes up
        const char* line;
    };
    const drag_case cases[] = {
        {"e2 to e4", 0, 4, 6, square_x(4), square_y(4), "e2e4"},
        {"g1 to f3", 0, 6, 7, square_x(5), square_y(5), "g1f3"},
        {"e2 to e5, where it may not go", 0, 4, 6, square_x(4), square_y(3), ""},
        {"e2 beside the board", 0, 4, 6, 500, 100, ""},
        {"e2 back to e2: still picked up", 0, 4, 6, square_x(4) + 5, square_y(6) - 7, "e2"},
        {"classic counts the press alone", 1, 4, 6, square_x(4), square_y(4), "e2"},
    };
    for (const drag_case& c : cases) {
        front.classic = c.classic;
        front.selected = NO_SQUARE;
        draw_board();
        BITMAP* clean = create_bitmap(360, 360);
        blit(front.board_area, clean, 0, 0, 0, 0, 360, 360);
        script.clear();
        // Down on the piece, ten steps with the button held, up at the end.
        const int x0 = square_x(c.from_col), y0 = square_y(c.from_row);
        for (int i = 0; i <= 10; ++i)
            script.push_back({x0 + (c.to_x - x0) * i / 10, y0 + (c.to_y - y0) * i / 10, 1, {}});
        script.push_back({c.to_x, c.to_y, 0, {}});
        read_scripted_line(c.line);
        EXPECT_STREQ(game.input_line, c.line) << c.name;
        if (!c.line[0]) {
            // Let go: no piece, dot or mark left behind.
            int differing = 0;
            for (int y = 0; y < 360; ++y)
                for (int x = 0; x < 360; ++x)
                    differing += getpixel(front.board_area, x, y) != getpixel(clean, x, y);
            EXPECT_EQ(differing, 0) << c.name;
        }
        destroy_bitmap(clean);
    }
}

TEST_F(window_test, classic_draws_the_bare_board_whatever_the_marks_would_show)
{
    // The last move gives check, and Black's knight is picked up: the new
    // look would frame, mark and dot; the plain board shows the squares alone.
    for (const char* m : {"e4", "f6", "Qh5"})
        play(m);
    front.selected = make_square(6, 7);
    BITMAP* expected = create_bitmap(360, 360);
    clear_to_color(expected, BACKGROUND_COLOUR);
    for (int row = 0; row < 8; ++row) {
        char label[4];
        std::snprintf(label, sizeof label, " %c ", '8' - row);
        textout_ex(expected, font, label, 0, 40 * row + 35, LABEL_COLOUR, BACKGROUND_COLOUR);
        for (int col = 0; col < 8; ++col) {
            const square s = game.pos.board[make_square(col, 7 - row)];
            const int object = square_object(s.type, s.side, (col + 7 - row) % 2 == 0);
            blit(static_cast<BITMAP*>(front.pieces[object].dat), expected, 0, 0, 20 + 40 * col, 20 + 40 * row,
                 40, 40);
            if (row == 7) {
                std::snprintf(label, sizeof label, " %c ", 'a' + col);
                textout_ex(expected, font, label, 40 * col + 29, 345, LABEL_COLOUR, BACKGROUND_COLOUR);
            }
        }
    }
    for (const int classic : {1, 0}) {
        front.classic = classic;
        clear_to_color(front.board_area, BACKGROUND_COLOUR);
        draw_board();
        int differing = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 360; ++x)
                differing += getpixel(front.board_area, x, y) != getpixel(expected, x, y);
        if (classic) {
            EXPECT_EQ(differing, 0) << "classic";
        } else {
            EXPECT_GT(differing, 0) << "the new look shows its marks";
        }
    }
    destroy_bitmap(expected);
}
