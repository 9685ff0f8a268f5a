// SPDX-License-Identifier: GPL-3.0-or-later
// The modern screen's handling of a game, headless: a clock that runs out,
// the result that stays, the board that turns to the human's side, the
// promotion picker, games saved and loaded under a name, and the strength
// the computer plays at.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "game/pgn.h"
#include "window_fixture.h"

namespace {

// Where the result line and the prompt stand in the input area.
constexpr int RESULT_X = 40;
constexpr int RESULT_Y = 28;

// Whether the input area's row at y holds nothing from x on.
bool blank_row(int x, int y)
{
    for (int j = y; j < y + 8; ++j)
        for (int i = x; i < front.input_area->w; ++i)
            if (getpixel(front.input_area, i, j) != BACKGROUND_COLOUR)
                return false;
    return true;
}

class play_test : public window_test {
  protected:
    // One pass of the turn loop whose input loop gets nothing: with the
    // human to move and the clock run out, the pass ends on its own.
    static void idle_pass()
    {
        script.clear();
        add_keys({});
        start_script();
        turn_pass();
    }
};

}  // namespace

// ---- A clock that runs out --------------------------------------------------------------

TEST_F(play_test, a_clock_that_runs_out_at_a_whole_game_level_loses_the_game)
{
    in_temp_dir dir;
    command("level 5");
    play("e4");
    play("e5");
    // White thinks for five minutes and a second: the input loop gives the line up.
    test_now = game.turn_start + 301;
    game.human_side = WHITE;
    script.clear();
    add_keys(typed("d4"));
    add_keys({});
    start_script();
    EXPECT_FALSE(read_input());
    EXPECT_EQ(game.game_over, 1);
    EXPECT_STREQ(front.result, "0-1 {White forfeits on time}");
    EXPECT_STREQ(front.message, "0-1 {White forfeits on time}");
    EXPECT_EQ(game.clock[WHITE], 0.0f);
    EXPECT_EQ(game.clock[BLACK], 302.0f);
    EXPECT_EQ(game.game_ply, 3);
    // The clocks stand still: White's reads 0:00 an hour later.
    test_now += 3600;
    draw_clocks(turn_elapsed());
    EXPECT_TRUE(shows_text(front.clock_area, "-> White     0:00", 2, 2, PROMPT_COLOUR));
    EXPECT_TRUE(shows_text(front.clock_area, "   Black     5:02", 2, 18, PROMPT_COLOUR));
    // The list and the PGN carry the result; the old file its placeholder.
    EXPECT_TRUE(shows_text(front.info_area, "    0-1 {White forfeits on time}", 20, 50, INFO_COLOUR));
    command("save");
    const std::string pgn = read_file(dir.file("lastgame.pgn"));
    EXPECT_NE(pgn.find("[Result \"0-1\"]\n"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("\n1. e4 e5 {White forfeits on time} 0-1\n"), std::string::npos) << pgn;
    EXPECT_NE(read_file(dir.file("lastgame.gam")).find("e7-e5  adjourned"), std::string::npos);
    // A move typed now plays nothing more on time and keeps the result.
    command("d4");
    EXPECT_STREQ(front.result, "0-1 {White forfeits on time}");
}

TEST_F(play_test, the_side_that_cannot_mate_draws_when_the_other_runs_out)
{
    struct material_case {
        const char* fen;
        bool white_can_mate;
        const char* result;  // when Black, to move, runs out of time
    };
    const material_case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", false, "1/2-1/2 {Time up, White cannot mate}"},
        {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", false, "1/2-1/2 {Time up, White cannot mate}"},
        {"4k3/8/8/8/8/8/8/1N2K3 b - - 0 1", false, "1/2-1/2 {Time up, White cannot mate}"},
        {"4k3/8/8/8/8/8/8/1NB1K3 b - - 0 1", true, "1-0 {Black forfeits on time}"},
        {"4k3/8/8/8/8/8/8/1NN1K3 b - - 0 1", true, "1-0 {Black forfeits on time}"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", true, "1-0 {Black forfeits on time}"},
        {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", true, "1-0 {Black forfeits on time}"},
        {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", true, "1-0 {Black forfeits on time}"},
        // Black's own men do not give White the mate.
        {"3qk3/8/8/8/8/8/8/2B1K3 b - - 0 1", false, "1/2-1/2 {Time up, White cannot mate}"},
    };
    for (const material_case& c : cases) {
        const position p = fen_position(c.fen);
        EXPECT_EQ(has_mating_material(p, WHITE), c.white_can_mate) << c.fen;
        command("level 6");
        game.pos = p;
        game.game_ply = 40;
        game.game_over = 0;
        game.human_side = BLACK;
        front.result[0] = '\0';
        game.turn_start = static_cast<int>(test_now) - 600;
        ASSERT_TRUE(flag_fallen()) << c.fen;
        lose_on_time();
        EXPECT_STREQ(front.result, c.result) << c.fen;
        EXPECT_EQ(game.game_over, 1);
    }
}

TEST_F(play_test, the_computer_that_runs_out_of_time_plays_no_more_move)
{
    command("level 5");
    play("e4");
    game.human_side = WHITE;
    const std::uint64_t before = game.pos.key;
    game.clock[BLACK] = 5.0f;
    game.turn_start = static_cast<int>(test_now) - 5;
    EXPECT_EQ(make_game_move(), 0);
    EXPECT_EQ(game.pos.key, before);
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_STREQ(front.result, "1-0 {Black forfeits on time}");
    EXPECT_STREQ(front.message, "1-0 {Black forfeits on time}");
}

TEST_F(play_test, a_clock_runs_out_only_at_whole_game_levels_and_off_the_plain_screen)
{
    struct level_case {
        const char* level;
        bool classic;
        bool lost;
    };
    const level_case cases[] = {
        {"level 0", false, false}, {"level 2", false, false}, {"level 4", false, false},
        {"level 5", false, true},  {"level 9", false, true},  {"level 5", true, false},
    };
    for (const level_case& c : cases) {
        init_game();
        setup_position(game.start_fen, 'w', 1);
        front.result[0] = '\0';
        front.classic = c.classic;
        command(c.level);
        game.turn_start = static_cast<int>(test_now);
        play("e4");
        // Black spends two hours and a second on the reply.
        test_now += 7201;
        EXPECT_EQ(flag_fallen(), c.lost) << c.level << (c.classic ? " classic" : "");
        game.human_side = BLACK;
        std::snprintf(game.input_line, sizeof game.input_line, "e5");
        do_command();
        EXPECT_EQ(game.game_ply, c.lost ? 2 : 3) << c.level;
        EXPECT_EQ(game.game_over, c.lost ? 1 : 0) << c.level;
    }
}

TEST_F(play_test, the_human_who_plays_white_loses_no_time_before_the_first_move)
{
    command("level 5");
    test_now += 1000;
    EXPECT_FALSE(flag_fallen());
    play("e4");
    EXPECT_EQ(game.game_over, 0);
}

TEST_F(play_test, a_ponder_search_ends_when_the_human_runs_out_of_time)
{
    command("level 5");
    play("e4");
    play("e5");
    game.human_side = WHITE;
    game.pondering = 1;
    int x = 0, y = 0, buttons = 0;
    input.read_mouse(&x, &y, &buttons);
    game.ponder_mouse_x = x;
    game.ponder_mouse_y = y;
    EXPECT_EQ(poll_clock(), 0);
    test_now = game.turn_start + 300;
    EXPECT_EQ(poll_clock(), 1);
    game.pondering = 0;
}

TEST_F(play_test, a_takeback_after_a_loss_on_time_gives_the_clock_the_level_time_again)
{
    command("level 5");
    for (const char* m : {"e4", "e5", "Nf3"})
        play(m);
    game.human_side = BLACK;
    test_now = game.turn_start + 400;
    idle_pass();
    ASSERT_EQ(game.game_over, 1);
    ASSERT_STREQ(front.result, "1-0 {Black forfeits on time}");
    command("takeback");
    EXPECT_EQ(game.game_over, 0);
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.clock[BLACK], 300.0f);
    EXPECT_FALSE(flag_fallen());
    EXPECT_STREQ(front.result, "");
}

// ---- The result stays ---------------------------------------------------------------------

TEST_F(play_test, the_result_stays_below_the_messages_until_new_takeback_or_load)
{
    in_temp_dir dir;
    for (const char* m : {"f3", "e5", "g4"})
        play(m);
    play("Qh4");
    ASSERT_EQ(game.game_over, 1);
    game.human_side = WHITE;
    script.clear();
    add_keys(typed("save", true));
    start_script();
    turn_pass();
    // The prompt no longer asks for White's move; the result stays after "save".
    EXPECT_TRUE(shows_text(front.input_area, "  Game over: ", 2, 2, PROMPT_COLOUR));
    EXPECT_STREQ(front.message, "Game saved");
    EXPECT_TRUE(shows_text(front.input_area, "0-1 {Black Mates}", RESULT_X, RESULT_Y, PROMPT_COLOUR));
    for (const char* line : {"help", "flip", "level 3", "Bad move"}) {
        script.clear();
        add_keys(typed(line, true));
        start_script();
        turn_pass();
        EXPECT_TRUE(shows_text(front.input_area, "0-1 {Black Mates}", RESULT_X, RESULT_Y, PROMPT_COLOUR))
            << line;
        EXPECT_TRUE(shows_text(front.input_area, "  Game over: ", 2, 2, PROMPT_COLOUR)) << line;
    }
    struct reopen_case {
        const char* line;
        const char* prompt;
    };
    const reopen_case reopen[] = {{"takeback", "  White(2): "},
                                  {"new", "  White(1): "},
                                  {"load", "  Black(2): "}};
    for (const reopen_case& c : reopen) {
        // Mated again each time: after the mate above, after the takeback, after the new game.
        if (std::strcmp(c.line, "takeback") != 0) {
            init_game();
            setup_position(game.start_fen, 'w', 1);
            for (const char* m : {"f3", "e5", "g4", "Qh4"})
                play(m);
        }
        if (std::strcmp(c.line, "load") == 0)
            std::ofstream(dir.file("lastgame.pgn")) << "1. f3 e5 2. g4 *\n";
        game.human_side = game.pos.side_to_move;
        script.clear();
        add_keys(typed(c.line, true));
        add_keys(typed("", true));
        start_script();
        turn_pass();
        turn_pass();
        EXPECT_EQ(game.game_over, 0) << c.line;
        EXPECT_TRUE(blank_row(RESULT_X, RESULT_Y)) << c.line;
        EXPECT_TRUE(shows_text(front.input_area, c.prompt, 2, 2, PROMPT_COLOUR)) << c.line;
    }
}

TEST_F(play_test, the_plain_screen_keeps_the_prompt_and_shows_no_result_line)
{
    front.classic = 1;
    for (const char* m : {"f3", "e5", "g4", "Qh4"})
        play(m);
    game.human_side = WHITE;
    script.clear();
    add_keys(typed("save", true));
    start_script();
    in_temp_dir dir;
    turn_pass();
    EXPECT_TRUE(shows_text(front.input_area, "  White(3): ", 2, 2, PROMPT_COLOUR));
    EXPECT_TRUE(blank_row(0, RESULT_Y));
}

TEST_F(play_test, a_long_result_is_broken_between_words_in_the_move_list)
{
    command("level 5");
    game.pos = fen_position("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    std::strcpy(game.start_fen, "4k3/8/8/8/8/8/8/4K1N1");
    play("Kd1");
    play("Kd8");
    game.human_side = WHITE;
    test_now = game.turn_start + 400;
    idle_pass();
    ASSERT_STREQ(front.result, "1/2-1/2 {Time up, Black cannot mate}");
    EXPECT_TRUE(shows_text(front.info_area, "     1/2-1/2 {Time up, Black", 20, 50, INFO_COLOUR));
    EXPECT_TRUE(shows_text(front.info_area, "       cannot mate}", 20, 60, INFO_COLOUR));
}

// ---- The board turns with the human -----------------------------------------------------

TEST_F(play_test, the_board_turns_to_the_side_the_human_takes)
{
    struct turn_case {
        bool classic;
        std::vector<const char*> commands;
        int orientation;
    };
    const turn_case cases[] = {
        {false, {"white"}, -1},
        {false, {"white", "black"}, 1},
        {false, {"white", "flip"}, 1},
        {false, {"white", "white"}, -1},
        {false, {"flip", "white"}, -1},
        {false, {"flip", "black"}, -1},  // the human plays White already: the board stays as flipped
        {false, {"white", "new"}, -1},   // "new" keeps the orientation
        {false, {"white", "both"}, -1},
        {true, {"white"}, 1},
        {true, {"flip", "black"}, -1},
    };
    for (const turn_case& c : cases) {
        init_game();
        setup_position(game.start_fen, 'w', 1);
        front.classic = c.classic;
        std::string name = c.classic ? "classic" : "";
        for (const char* line : c.commands) {
            command(line);
            name += std::string(" ") + line;
        }
        EXPECT_EQ(game.orientation, c.orientation) << name;
    }
    // Drawn from Black's side: the black rook on h8 at the bottom left.
    init_game();
    setup_position(game.start_fen, 'w', 1);
    front.classic = 0;
    command("white");
    EXPECT_TRUE(shows_object(0, 7, square_object(ROOK, BLACK, 1)));
    EXPECT_TRUE(shows_object(7, 0, square_object(ROOK, WHITE, 1)));
}

// ---- The promotion picker ----------------------------------------------------------------

namespace {

// Whether the screen square (col, row) shows the datafile object inside
// its outermost two pixels (where the picker draws its frame).
bool shows_object_inside(int col, int row, int object)
{
    const BITMAP* image = static_cast<const BITMAP*>(front.pieces[object].dat);
    for (int y = 2; y < SQUARE_SIZE - 2; ++y)
        for (int x = 2; x < SQUARE_SIZE - 2; ++x)
            if (getpixel(front.board_area, BOARD_MARGIN + SQUARE_SIZE * col + x,
                         BOARD_MARGIN + SQUARE_SIZE * row + y) != getpixel(const_cast<BITMAP*>(image), x, y))
                return false;
    return true;
}

// A white pawn on e7 that may go to e8 or take on d8.
constexpr const char* PAWN_ON_E7 = "1k1r4/4P3/8/8/8/8/8/4K3 w - - 0 1";

}  // namespace

TEST_F(play_test, the_picker_shows_the_four_pieces_from_the_promotion_square_inward)
{
    struct picker_case {
        const char* fen;
        int orientation;
        const char* from;
        const char* to;
        int col;
        std::vector<int> rows;  // of the queen, rook, bishop and knight
    };
    const picker_case cases[] = {
        {PAWN_ON_E7, 1, "e7", "e8", 4, {0, 1, 2, 3}},
        {PAWN_ON_E7, 1, "e7", "d8", 3, {0, 1, 2, 3}},
        {PAWN_ON_E7, -1, "e7", "e8", 3, {7, 6, 5, 4}},
        {"4k3/8/8/8/8/8/4p3/1K6 b - - 0 1", 1, "e2", "e1", 4, {7, 6, 5, 4}},
        {"4k3/8/8/8/8/8/4p3/1K6 b - - 0 1", -1, "e2", "e1", 3, {0, 1, 2, 3}},
    };
    const int pieces[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
    for (const picker_case& c : cases) {
        game.pos = fen_position(c.fen);
        game.orientation = c.orientation;
        const int from = (c.from[1] - '1') * 8 + (c.from[0] - 'a'),
                  to = (c.to[1] - '1') * 8 + (c.to[0] - 'a');
        ASSERT_TRUE(promotion_move(from, to)) << c.from << c.to;
        open_promotion_picker(from, to);
        draw_board();
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(
                shows_object_inside(c.col, c.rows[i], square_object(pieces[i], game.pos.side_to_move, 0)))
                << c.fen << " " << c.to << " piece " << i;
            EXPECT_EQ(promotion_choice(square_x(c.col), square_y(c.rows[i])), pieces[i]);
        }
        EXPECT_EQ(promotion_choice(square_x(c.col == 0 ? 1 : 0), square_y(c.rows[0])), EMPTY);
        close_promotion_picker();
        draw_board();
        EXPECT_FALSE(shows_object_inside(c.col, c.rows[3], square_object(KNIGHT, game.pos.side_to_move, 0)));
    }
    EXPECT_FALSE(promotion_move(make_square(4, 6), make_square(3, 6)));
}

TEST_F(play_test, a_pawn_clicked_or_dropped_on_the_last_rank_becomes_the_piece_picked)
{
    // A click on a screen square: down and up; a drag from e7 to a square:
    // down on e7, carried in steps with the button held, up there.
    using steps = std::vector<input_step>;
    auto click = [](int col, int row) {
        return steps{{square_x(col), square_y(row), 1, {}}, {square_x(col), square_y(row), 0, {}}};
    };
    auto drag_from_e7 = [](int col, int row) {
        const int x = square_x(col), y = square_y(row);
        return steps{{square_x(4), square_y(1), 1, {}},
                     {square_x(4), square_y(1) - 10, 1, {}},
                     {(square_x(4) + x) / 2, (square_y(1) + y) / 2, 1, {}},
                     {x, y, 1, {}},
                     {x, y, 0, {}}};
    };
    auto joined = [](std::initializer_list<steps> parts) {
        steps all;
        for (const steps& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct choice_case {
        const char* name;
        steps input;
        const char* line;
        int piece;
    };
    const choice_case cases[] = {
        {"click e8, the knight", joined({click(4, 1), click(4, 0), click(4, 3)}), "e7e8n", KNIGHT},
        {"click e8, the rook", joined({click(4, 1), click(4, 0), click(4, 1)}), "e7e8r", ROOK},
        {"take d8, the bishop", joined({click(4, 1), click(3, 0), click(3, 2)}), "e7d8b", BISHOP},
        {"drag to e8, the knight", joined({drag_from_e7(4, 0), click(4, 3)}), "e7e8n", KNIGHT},
        {"drag to d8, the queen", joined({drag_from_e7(3, 0), click(3, 0)}), "e7d8q", QUEEN},
    };
    for (const choice_case& c : cases) {
        init_game();
        game.pos = fen_position(PAWN_ON_E7);
        game.game_ply = 21;
        game.turn_start = static_cast<int>(test_now);
        script = c.input;
        start_script();
        EXPECT_TRUE(read_input()) << c.name;
        EXPECT_STREQ(game.input_line, c.line) << c.name;
        xor_mode(0);
        do_command();
        const int to = (c.line[3] - '1') * 8 + (c.line[2] - 'a');
        EXPECT_EQ(game.pos.board[to].type, c.piece) << c.name;
        EXPECT_EQ(game.pos.board[to].side, WHITE) << c.name;
    }
}

TEST_F(play_test, escape_the_right_button_or_a_press_elsewhere_closes_the_picker)
{
    struct cancel_case {
        const char* name;
        input_step step;
    };
    const cancel_case cases[] = {
        {"Escape", {square_x(7), square_y(7), 0, {27}}},
        {"Enter", {square_x(7), square_y(7), 0, {enter_key()}}},
        {"the right button", {square_x(4), square_y(3), 2, {}}},
        {"a press on a1", {square_x(0), square_y(7), 1, {}}},
        {"a press beside the board", {500, 200, 1, {}}},
        {"a press on f7", {square_x(5), square_y(1), 1, {}}},
    };
    for (const cancel_case& c : cases) {
        init_game();
        game.pos = fen_position(PAWN_ON_E7);
        game.game_ply = 21;
        game.turn_start = static_cast<int>(test_now);
        draw_board();
        script.clear();
        add_click(4, 1);
        add_click(4, 0);
        script.push_back(c.step);
        script.push_back({500, 300, 0, {}});
        add_keys(typed("", true));
        start_script();
        EXPECT_TRUE(read_input()) << c.name;
        EXPECT_STREQ(game.input_line, "") << c.name;
        EXPECT_FALSE(promotion_picker_open()) << c.name;
        EXPECT_EQ(front.selected, NO_SQUARE) << c.name;
        // The board as it stands, without picker or marks.
        xor_mode(0);
        EXPECT_TRUE(shows_object(4, 0, square_object(EMPTY, NO_SIDE, 0))) << c.name;
        EXPECT_TRUE(shows_object(4, 3, square_object(EMPTY, NO_SIDE, 1))) << c.name;
    }
}

TEST_F(play_test, the_plain_screen_and_typed_moves_promote_as_they_always_have)
{
    front.classic = 1;
    game.pos = fen_position(PAWN_ON_E7);
    game.game_ply = 21;
    game.turn_start = static_cast<int>(test_now);
    add_click(4, 1);
    add_click(4, 0);
    start_script();
    EXPECT_TRUE(read_input());
    EXPECT_STREQ(game.input_line, "e7e8");
    EXPECT_FALSE(promotion_picker_open());
    front.classic = 0;
    struct typed_case {
        const char* text;
        int to;
        int piece;
    };
    const typed_case typed_moves[] = {{"e8=N", 60, KNIGHT},
                                      {"e7e8r", 60, ROOK},
                                      {"exd8=B", 59, BISHOP},
                                      {"e8=Q", 60, QUEEN}};
    for (const typed_case& t : typed_moves) {
        game.pos = fen_position(PAWN_ON_E7);
        game.game_over = 0;
        const int ply = game.game_ply;
        play(t.text);
        EXPECT_EQ(game.pos.board[t.to].type, t.piece) << t.text;
        game.game_ply = ply;
    }
}

// ---- Games saved and loaded under a name ------------------------------------------------

TEST_F(play_test, save_and_load_with_a_name_write_and_read_that_pgn_file)
{
    in_temp_dir dir;
    ASSERT_EQ(mkdir(dir.file("games").c_str(), 0755), 0);
    for (const char* m : {"e4", "e5", "Nf3"})
        play(m);
    const position after = game.pos;
    command("save games/first");
    EXPECT_STREQ(front.message, "Game saved to games/first.pgn");
    const std::string pgn = read_file(dir.file("games/first.pgn"));
    EXPECT_NE(pgn.find("\n1. e4 e5 2. Nf3 {adjourned} *\n"), std::string::npos) << pgn;
    // Only the file named: neither of the game's own files.
    EXPECT_FALSE(std::ifstream(dir.file("lastgame.pgn")).good());
    EXPECT_FALSE(std::ifstream(dir.file("lastgame.gam")).good());
    EXPECT_FALSE(std::ifstream(dir.file("games/first.pgn.tmp")).good());
    for (const char* line : {"load games/first", "load games/first.pgn", "load  games/first  "}) {
        command("new");
        command(line);
        EXPECT_STREQ(front.message, "Game loaded from games/first.pgn") << line;
        EXPECT_EQ(game.pos.key, after.key) << line;
        EXPECT_EQ(game.game_ply, 4) << line;
    }
    // A name that ends in .PGN keeps its ending.
    command("save games/Second.PGN");
    EXPECT_TRUE(std::ifstream(dir.file("games/Second.PGN")).good());
    // "save" alone writes the game's own two files, as ever.
    command("save");
    EXPECT_STREQ(front.message, "Game saved");
    EXPECT_TRUE(std::ifstream(dir.file("lastgame.pgn")).good());
    EXPECT_TRUE(std::ifstream(dir.file("lastgame.gam")).good());
}

TEST_F(play_test, a_loaded_game_keeps_its_tags_when_saved_again_until_new)
{
    in_temp_dir dir;
    std::ofstream(dir.file("club.pgn"))
        << "[Event \"Club night\"]\n[Site \"Leeds\"]\n[Date \"2019.03.14\"]\n"
           "[Round \"4\"]\n[White \"Ann\"]\n[Black \"Quorvel\"]\n[Result \"*\"]\n\n"
           "1. d4 d5 *\n";
    command("load club");
    ASSERT_STREQ(front.message, "Game loaded from club.pgn");
    play("c4");
    command("save club");
    std::string pgn = read_file(dir.file("club.pgn"));
    EXPECT_EQ(pgn.substr(0, pgn.find("\n\n")),
              "[Event \"Club night\"]\n[Site \"Leeds\"]\n[Date \"2019.03.14\"]\n[Round \"4\"]\n"
              "[White \"Ann\"]\n[Black \"Quorvel\"]\n[Result \"*\"]");
    EXPECT_NE(pgn.find("1. d4 d5 2. c4 {adjourned} *"), std::string::npos) << pgn;
    // The plain "save" keeps them too; a new game has the game's own again.
    command("save");
    EXPECT_NE(read_file(dir.file("lastgame.pgn")).find("[Site \"Leeds\"]"), std::string::npos);
    command("new");
    command("save club2");
    pgn = read_file(dir.file("club2.pgn"));
    EXPECT_NE(pgn.find("[Event \"Chess Match\"]"), std::string::npos) << pgn;
    EXPECT_EQ(pgn.find("Leeds"), std::string::npos) << pgn;
}

TEST_F(play_test, a_file_name_that_names_no_file_is_refused_and_changes_nothing)
{
    in_temp_dir dir;
    play("e4");
    const position before = game.pos;
    struct name_case {
        const char* line;
        const char* message;
    };
    const name_case cases[] = {
        {"save ", "Error - no file name given"},
        {"save    ", "Error - no file name given"},
        {"load  ", "Error - no file name given"},
        {"save games/", "Error - games/ is a folder"},
        {"save .", "Error - . is a folder"},
        {"load ..", "Error - .. is a folder"},
        {"save ~", "Error - ~ is a folder"},
        {"save a\x01z", "Error - the file name cannot be read"},
        {"load a\tz", "Error - the file name cannot be read"},
        {"load missing", "Error - missing.pgn: cannot be opened"},
        {"save no/such/folder/x", "Error - no/such/folder/x.pgn not saved"},
    };
    for (const name_case& c : cases) {
        command(c.line);
        EXPECT_STREQ(front.message, c.message) << c.line;
        EXPECT_EQ(game.pos.key, before.key) << c.line;
        EXPECT_EQ(game.game_ply, 2) << c.line;
    }
    // Nothing was written.
    std::string listing;
    if (FILE* p = popen(("ls -A " + dir.file("")).c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            listing += buf;
        pclose(p);
    }
    EXPECT_EQ(listing, "");
    // The plain screen reads such a line as it always did.
    front.classic = 1;
    command("save first");
    EXPECT_STREQ(front.message, "Bad Move or Command, Try 'help' ");
}

TEST_F(play_test, a_named_save_that_fails_keeps_the_file_that_was_there)
{
    in_temp_dir dir;
    std::ofstream(dir.file("kept.pgn")) << "old";
    // The temporary file cannot be made: a folder stands in its place.
    ASSERT_EQ(mkdir(dir.file("kept.pgn.tmp").c_str(), 0755), 0);
    play("e4");
    command("save kept");
    EXPECT_STREQ(front.message, "Error - kept.pgn not saved");
    EXPECT_EQ(read_file(dir.file("kept.pgn")), "old");
    // A folder of the file's name cannot be replaced either.
    ASSERT_EQ(mkdir(dir.file("folder.pgn").c_str(), 0755), 0);
    command("save folder");
    EXPECT_STREQ(front.message, "Error - folder.pgn not saved");
    EXPECT_FALSE(std::ifstream(dir.file("folder.pgn.tmp")).good());
}

TEST_F(play_test, a_name_under_the_home_folder_is_written_there_and_shown_with_a_tilde)
{
    in_temp_dir dir;
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    std::string home = dir.file("");
    home.pop_back();
    setenv("HOME", home.c_str(), 1);
    std::string path, error;
    ASSERT_TRUE(pgn_file_for("~/x", &path, &error));
    EXPECT_EQ(path, dir.file("x.pgn"));
    play("e4");
    command("save ~/x");
    EXPECT_STREQ(front.message, "Game saved to ~/x.pgn");
    EXPECT_TRUE(std::ifstream(dir.file("x.pgn")).good());
    // A game that works in a folder of its own names it for a name without one.
    set_save_folder(home + "/.local/share/quorvel");
    ASSERT_EQ(mkdir(dir.file(".local").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file(".local/share").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file(".local/share/quorvel").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.file(".local/share/quorvel").c_str()), 0);
    command("save y");
    EXPECT_STREQ(front.message, "Game saved to .../share/quorvel/y.pgn");
    EXPECT_TRUE(std::ifstream(dir.file(".local/share/quorvel/y.pgn")).good());
    set_save_folder("");
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(play_test, a_message_too_long_for_the_line_keeps_what_matters_in_whole_words)
{
    struct fit_case {
        const char* head;
        const char* path;
        const char* tail;
        const char* without_name;
        const char* fitted;
    };
    const fit_case cases[] = {
        {"Game saved to ", "games/x.pgn", "", "Game saved", "Game saved to games/x.pgn"},
        {"Game saved to ", "/home/someone/chess/games/2024/x.pgn", "", "Game saved",
         "Game saved to .../chess/games/2024/x.pgn"},
        {"Game saved to ", "a-very-long-name-for-one-game-file.pgn", "", "Game saved", "Game saved"},
        {"Error - ", "club/2024/n.pgn", ": illegal move 2. Ke3", "Error - illegal move 2. Ke3",
         "Error - .../n.pgn: illegal move 2. Ke3"},
        {"Error - ", "games/club/night.pgn", ": illegal move 123... Nxe4", "Error - illegal move 123... Nxe4",
         "Error - illegal move 123... Nxe4"},
        {"Error - ", "x.pgn", ": one two three four five six seven eight nine",
         "Error - one two three four five six seven eight nine", "Error - one two three four five six..."},
    };
    for (const fit_case& c : cases) {
        const std::string fitted = fitted_message(c.head, c.path, c.tail, c.without_name, MESSAGE_WIDTH);
        EXPECT_EQ(fitted, c.fitted) << c.path << c.tail;
        EXPECT_LE(fitted.size(), MESSAGE_WIDTH);
    }
}

TEST_F(play_test, a_game_decided_off_the_board_stays_decided_when_loaded_and_saved_again)
{
    in_temp_dir dir;
    struct decided_case {
        const char* moves;
        const char* result;   // as the window shows it
        const char* written;  // the end of the movetext saved again
    };
    const decided_case cases[] = {
        {"1. e4 e5 {White forfeits on time} 0-1", "0-1 {White forfeits on time}",
         "e5 {White forfeits on time} 0-1\n"},
        {"1. e4 e5 2. Nf3 1-0", "1-0", "2. Nf3 1-0\n"},
        {"1. d4 {a quiet start} d5 1/2-1/2", "1/2-1/2", "d5 1/2-1/2\n"},
        {"1. e4 e5 *", "", "e5 {adjourned} *\n"},
    };
    for (const decided_case& c : cases) {
        command("new");
        std::ofstream(dir.file("decided.pgn"), std::ios::trunc) << "[White \"Ann\"]\n[Black \"Quorvel\"]\n\n"
                                                                << c.moves << "\n";
        command("load decided");
        EXPECT_EQ(game.game_over, c.result[0] ? 1 : 0) << c.moves;
        EXPECT_STREQ(front.result, c.result) << c.moves;
        command("save again");
        const std::string pgn = read_file(dir.file("again.pgn"));
        EXPECT_EQ(pgn.substr(pgn.size() - std::strlen(c.written)), c.written) << pgn;
    }
    // The plain screen loads such a game to go on with it, as ever.
    front.classic = 1;
    std::ofstream(dir.file("lastgame.pgn")) << "1. e4 e5 2. Nf3 1-0\n";
    command("load");
    EXPECT_EQ(game.game_over, 0);
}

// ---- The strength ----------------------------------------------------------------------

namespace {

// The line under the banner that shows the strength.
constexpr int STRENGTH_LINE_X = 20;
constexpr int STRENGTH_LINE_Y = 30;

// Whether the panel's row of the strength line holds nothing.
bool strength_row_blank()
{
    for (int j = STRENGTH_LINE_Y; j < STRENGTH_LINE_Y + 8; ++j)
        for (int i = 0; i < front.info_area->w; ++i)
            if (getpixel(front.info_area, i, j) != BACKGROUND_COLOUR)
                return false;
    return true;
}

// The value of a tag of a PGN text, or "" when it has none.
std::string tag_value(const std::string& pgn, const std::string& name)
{
    const std::string head = "[" + name + " \"";
    const std::size_t at = pgn.find(head);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + head.size();
    return pgn.substr(from, pgn.find("\"]", from) - from);
}

}  // namespace

TEST_F(play_test, the_strength_command_reads_a_figure_or_max_clamps_and_refuses)
{
    const std::string range = "Strength 800 to 2400 or max; ";
    struct strength_case {
        const char* line;
        int strength;  // from 1400
        std::string message;
        int colour;
    };
    const strength_case cases[] = {
        {"strength 1000", 1000, "Strength = 1000", INPUT_COLOUR},
        {"strength 800", 800, "Strength = 800", INPUT_COLOUR},
        {"strength 2399", 2399, "Strength = 2399", INPUT_COLOUR},
        {"strength 2400", 2400, "Strength = 2400", INPUT_COLOUR},
        {"strength max", STRENGTH_FULL, "Strength = max", INPUT_COLOUR},
        {"strength +1500", 1500, "Strength = 1500", INPUT_COLOUR},
        {"strength", 1400, "Strength = 1400", INPUT_COLOUR},
        // Out of range: the nearer end, and a message that says so.
        {"strength 799", 800, range + "set to 800", PROMPT_COLOUR},
        {"strength 0", 800, range + "set to 800", PROMPT_COLOUR},
        {"strength -3000", 800, range + "set to 800", PROMPT_COLOUR},
        {"strength 2401", 2400, range + "set to 2400", PROMPT_COLOUR},
        {"strength 99999999999999999999", 2400, range + "set to 2400", PROMPT_COLOUR},
        // Not a figure nor max: refused, the setting as it was.
        {"strength fast", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength MAX", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength 14OO", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength 1400.5", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength 1500 ", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength  1500", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength ", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength -", 1400, range + "kept 1400", PROMPT_COLOUR},
        {"strength 0x600", 1400, range + "kept 1400", PROMPT_COLOUR},
    };
    for (const int classic : {0, 1}) {
        front.classic = classic;
        for (const strength_case& c : cases) {
            front.strength = 1400;
            command(c.line);
            EXPECT_EQ(front.strength, c.strength) << c.line;
            EXPECT_EQ(front.message, c.message) << c.line;
            EXPECT_LE(std::strlen(front.message), MESSAGE_WIDTH) << c.line;
            EXPECT_EQ(front.message_colour, c.colour) << c.line;
            EXPECT_EQ(game.game_ply, 1) << c.line;
        }
    }
    // A word run on to the name is neither the command nor a move.
    front.strength = 1400;
    command("strength1000");
    EXPECT_STREQ(front.message, "Bad Move or Command, Try 'help' ");
    EXPECT_EQ(front.strength, 1400);
}

TEST_F(play_test, the_panel_shows_the_strength_with_the_level_only_below_max)
{
    draw_info(false);
    EXPECT_TRUE(strength_row_blank());
    command("strength 1400");
    EXPECT_TRUE(shows_text(front.info_area, "  Strength 1400   Level 5", STRENGTH_LINE_X, STRENGTH_LINE_Y,
                           INFO_COLOUR));
    command("level 2");
    draw_info(false);
    EXPECT_TRUE(shows_text(front.info_area, "  Strength 1400   Level 2", STRENGTH_LINE_X, STRENGTH_LINE_Y,
                           INFO_COLOUR));
    // Beside the move list and the help, on either screen.
    play("e4");
    draw_info(true);
    EXPECT_TRUE(shows_text(front.info_area, "  Strength 1400   Level 2", STRENGTH_LINE_X, STRENGTH_LINE_Y,
                           INFO_COLOUR));
    front.classic = 1;
    draw_info(false);
    EXPECT_TRUE(shows_text(front.info_area, "  Strength 1400   Level 2", STRENGTH_LINE_X, STRENGTH_LINE_Y,
                           INFO_COLOUR));
    command("strength max");
    EXPECT_TRUE(strength_row_blank());
}

TEST_F(play_test, new_and_the_level_leave_the_strength_and_the_strength_the_level)
{
    command("strength 1200");
    command("level 3");
    EXPECT_EQ(front.strength, 1200);
    play("e4");
    command("new");
    EXPECT_EQ(front.strength, 1200);
    EXPECT_EQ(current_level(), 3);
    command("strength 1800");
    EXPECT_EQ(current_level(), 3);
    EXPECT_EQ(game.clock[WHITE], 10.0f);
    command("classic");
    EXPECT_EQ(front.strength, 1800);
}

TEST_F(play_test, a_saved_game_names_the_computer_with_its_strength_and_loads_back)
{
    in_temp_dir dir;
    command("strength 1400");
    for (const char* m : {"e4", "e5", "Nf3"})
        play(m);
    game.human_side = WHITE;
    command("save strong");
    std::string pgn = read_file(dir.file("strong.pgn"));
    EXPECT_EQ(tag_value(pgn, "Black"), "Quorvel (1400)") << pgn;
    EXPECT_EQ(tag_value(pgn, "White"), user_name()) << pgn;
    pgn_game record;
    std::string error;
    EXPECT_TRUE(read_pgn(pgn, record, &error, 100)) << error;
    EXPECT_EQ(record.moves.size(), 3u);

    // Loaded, the human takes the side that does not name the computer.
    command("new");
    command("white");
    command("load strong");
    ASSERT_STREQ(front.message, "Game loaded from strong.pgn");
    EXPECT_EQ(game.human_side, WHITE);
    std::ofstream(dir.file("other.pgn")) << "[White \"Quorvel (900)\"]\n[Black \"Ann\"]\n\n1. d4 *\n";
    command("load other");
    EXPECT_EQ(game.human_side, BLACK);
    // Saved again, the computer's side says the strength it plays at now.
    command("strength max");
    command("save other");
    pgn = read_file(dir.file("other.pgn"));
    EXPECT_EQ(tag_value(pgn, "White"), "Quorvel") << pgn;
    EXPECT_EQ(tag_value(pgn, "Black"), "Ann") << pgn;
    // A name that only starts like the computer's is a person's.
    std::ofstream(dir.file("third.pgn")) << "[White \"Quorvel (x)\"]\n[Black \"Quorvel\"]\n\n1. d4 *\n";
    command("load third");
    EXPECT_EQ(game.human_side, WHITE);
    // Both sides the computer's.
    command("new");
    command("strength 1000");
    command("both");
    command("save both");
    pgn = read_file(dir.file("both.pgn"));
    EXPECT_EQ(tag_value(pgn, "White"), "Quorvel (1000)") << pgn;
    EXPECT_EQ(tag_value(pgn, "Black"), "Quorvel (1000)") << pgn;
}

TEST_F(play_test, the_hint_below_full_strength_is_the_full_strength_search)
{
    const int saved_depth = depth_limit;
    depth_limit = 4;
    const char* lines[][2] = {{"e4", "e5"}, {"d4", "Nf6"}, {"Nf3", "d5"}};
    for (const auto& opening : lines) {
        command("new");
        game.book_on = 0;
        play(opening[0]);
        play(opening[1]);
        game.human_side = WHITE;
        clear_search_memory();
        std::memset(searcher->pv, 0, sizeof searcher->pv);
        const move full = think(game.pos, time_budget(WHITE), game.game_ply);
        char expected[MOVE_TEXT_SIZE];
        print_move(game.pos, full, expected);

        command("strength 800");
        clear_search_memory();
        char hint[60];
        hint_text(hint);
        EXPECT_STREQ(hint, expected) << opening[0] << " " << opening[1];
        EXPECT_EQ(front.strength, 800);
        command("strength max");
    }
    depth_limit = saved_depth;
}

TEST_F(play_test, the_computer_below_full_strength_plays_legal_moves_and_does_not_ponder)
{
    // The clock stands still: the search's depth alone ends it at full strength.
    const int saved_depth = depth_limit;
    depth_limit = 3;
    command("strength 1000");
    command("level 1");
    game.book_on = 0;
    game.ponder_on = 1;
    seed_strength(7);
    // The human's move, then a pass of the turn loop in which the computer
    // answers, and the next in which the human would ponder.
    int pondered = 0;
    const auto human_and_computer = [&pondered](int i) {
        const std::vector<move> moves = legal_moves(game.pos);
        game.human_side = game.pos.side_to_move;
        char text[MOVE_TEXT_SIZE];
        print_move(game.pos, moves[static_cast<std::size_t>(i) % moves.size()], text);
        script.clear();
        add_keys(typed(text, true));
        start_script();
        turn_pass();
        pondered = game.pondered;
        const position before = game.pos;
        const int ply = game.game_ply;
        script.clear();
        add_keys({});
        start_script();
        turn_pass();
        ASSERT_EQ(game.game_ply, ply + 1) << front.message;
        EXPECT_TRUE(is_legal_move(before, game.move_history[ply - 1]));
    };
    for (int i = 0; i < 4 && !game.game_over; ++i) {
        human_and_computer(i);
        EXPECT_LE(search_depth, strength_at(1000).depth);
        EXPECT_EQ(pondered, 0) << i;
    }
    // At full strength the same game searches deeper and ponders.
    command("strength max");
    human_and_computer(0);
    EXPECT_EQ(search_depth, 3);
    EXPECT_EQ(pondered, 1);
    depth_limit = saved_depth;
}

TEST_F(play_test, a_weak_move_takes_a_quarter_to_half_of_its_budget)
{
    seed_strength(11);
    EXPECT_EQ(weak_move_pause(0), 0);
    for (const int budget : {1, 3, 5, 11, 30})
        for (int i = 0; i < 20; ++i) {
            const std::int64_t pause = weak_move_pause(budget);
            EXPECT_GE(pause, budget * 250) << budget;
            EXPECT_LE(pause, budget * 500) << budget;
        }
}
