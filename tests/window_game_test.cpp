// SPDX-License-Identifier: GPL-3.0-or-later
// The game logic of the window, headless: commands, the time control and
// the clocks, the end of the game, takeback and the game file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "window_fixture.h"

namespace {

// The start position with the moves played, given in coordinates.
position played_from_start(std::initializer_list<const char*> moves)
{
    // An empty list of moves gives back the bare start position, which the repetition test uses to
    // begin each of its cases.
    position p = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // find_move looks each move up in the position reached so far, so the order of the list
    // matters. A move that make_move does not accept is reported with its text and the loop goes
    // on, so the first failure printed is the one to look at.
    for (const char* m : moves)
        EXPECT_EQ(make_move(p, find_move(p, m)), 1) << m;
    return p;
}

}  // namespace

// ---- Commands --------------------------------------------------------------------------

struct level_case {
    // The line is typed as the user would type it. The seconds are expected in both clocks and in
    // base_time, the moves in both moves_to_go and moves_per_control. Zero moves marks a level
    // with a fixed time for every move, as in levels 0 to 4.
    const char* line;
    float seconds;
    int moves;
    const char* message;
};

// The levels run one after another in a single game with two half-moves played, so every row also
// has to replace what the row before it left behind.
TEST_F(window_test, every_level_sets_the_clocks_and_the_control_at_once)
{
    const level_case cases[] = {
        {"level 0", 0, 0, "Level = Instant Move"},     {"level 1", 1, 0, "Level = 1 sec/move"},
        {"level 2", 5, 0, "Level = 5 sec/move"},       {"level 3", 10, 0, "Level = 10 sec/move"},
        {"level 4", 30, 0, "Level = 30 sec/move"},     {"level 5", 300, 300, "Level = 5 min/game"},
        {"level 6", 600, 300, "Level = 10 min/game"},  {"level 7", 1800, 300, "Level = 30 min/game"},
        {"level 8", 3600, 300, "Level = 60 min/game"}, {"level 9", 7200, 80, "Level = Tournament"},
    };
    play("e4");
    play("e5");
    // Three is a value none of the levels leaves standing, so the first row shows that a level
    // clears the increment.
    game.increment = 3;
    for (const level_case& c : cases) {
        // No level gives 1.5 seconds, so White's clock can match the table only if the command has
        // written it.
        game.clock[WHITE] = 1.5f;
        command(c.line);
        EXPECT_STREQ(front.message, c.message) << c.line;
        EXPECT_EQ(front.message_colour, INPUT_COLOUR);
        EXPECT_TRUE(shows_text(front.input_area, c.message, 40, 15, INPUT_COLOUR)) << c.line;
        EXPECT_EQ(game.clock[WHITE], c.seconds);
        EXPECT_EQ(game.clock[BLACK], c.seconds);
        EXPECT_EQ(game.base_time, c.seconds);
        EXPECT_EQ(game.moves_to_go, c.moves);
        EXPECT_EQ(game.moves_per_control, c.moves);
        EXPECT_EQ(game.increment, 0);
        // game_ply is the number of the half-move about to be played, counted from 1. With e4 and
        // e5 on the board it is 3.
        EXPECT_EQ(game.game_ply, 3) << "a level keeps the game going";
        EXPECT_EQ(game.turn_start, 1000);
    }
}

// Commands are matched whole and with their case: a capital, a space before or after, a second
// digit or a missing one turns the line into a move attempt. That fails too, as e5 is no move for
// White at the start and Pe4 is not a notation the parser takes.
TEST_F(window_test, lines_that_are_not_exactly_a_command_are_bad_moves)
{
    for (const char* line : {"Level 5", "level 5 ", "level 10", "level", " quit", "QUIT", "", "e5", "Pe4",
                             "savegame", "new game"}) {
        const position before = game.pos;
        command(line);
        EXPECT_STREQ(front.message, "Bad Move or Command, Try 'help' ") << '"' << line << '"';
        EXPECT_EQ(front.message_colour, PROMPT_COLOUR);
        // Comparing the keys shows that no half-move was made, and the count of 300 below that no
        // level was taken: reading "level 10" as level 1 would have left 0 there.
        EXPECT_EQ(game.pos.key, before.key);
        EXPECT_EQ(game.game_ply, 1);
        EXPECT_EQ(game.running, 1);
        EXPECT_EQ(game.moves_per_control, 300);
    }
}

// Pondering, the book and post start switched on, so the first use of each command turns it off
// and the second brings it back.
TEST_F(window_test, switches_toggle_and_say_which_way)
{
    command("ponder");
    EXPECT_STREQ(front.message, "Pondering Off");
    EXPECT_EQ(game.ponder_on, 0);
    command("ponder");
    EXPECT_STREQ(front.message, "Pondering On");
    EXPECT_EQ(game.ponder_on, 1);
    command("book");
    EXPECT_STREQ(front.message, "Book Off");
    EXPECT_EQ(game.book_on, 0);
    command("book");
    EXPECT_STREQ(front.message, "Book On");
    EXPECT_EQ(game.book_on, 1);

    // This line stands in for earlier search output. Switching post off has to wipe the area as
    // well as clear the flag, or the last thinking line would stay on the screen.
    draw_text(front.think_area, "old thinking line", 2, 20, INPUT_COLOUR);
    command("post");
    EXPECT_EQ(game.post, 0);
    EXPECT_STREQ(front.message, "");
    EXPECT_FALSE(shows_text(front.think_area, "old thinking line", 2, 20, INPUT_COLOUR));
    command("post");
    EXPECT_EQ(game.post, 1);
}

// The commands name the side the computer takes, while human_side holds the other one: "white"
// leaves BLACK for the human. With "both" there is no human side, which is stored as -1 along with
// both_mode.
TEST_F(window_test, side_commands_choose_who_the_computer_plays)
{
    command("both");
    EXPECT_STREQ(front.message, "Computer plays both sides");
    EXPECT_EQ(game.human_side, -1);
    EXPECT_EQ(game.both_mode, 1);
    command("white");
    EXPECT_STREQ(front.message, "Computer plays white");
    EXPECT_EQ(game.human_side, BLACK);
    EXPECT_EQ(game.both_mode, 0);
    command("black");
    EXPECT_STREQ(front.message, "Computer plays black");
    EXPECT_EQ(game.human_side, WHITE);
    command("display");
    // display answers with an empty message, which also removes the text the command before it
    // left.
    EXPECT_STREQ(front.message, "");
    command("flip");
    EXPECT_EQ(game.orientation, -1);
    command("flip");
    EXPECT_EQ(game.orientation, 1);
    // Quitting clears running and sets game_over as well, so code that looks at either flag sees
    // the end.
    command("quit");
    EXPECT_EQ(game.running, 0);
    EXPECT_EQ(game.game_over, 1);
}

TEST_F(window_test, help_lists_the_commands_until_the_next_line)
{
    command("help");
    EXPECT_TRUE(shows_text(front.info_area, "  Quorvel version 2.32", 20, 20, INFO_COLOUR));
    EXPECT_TRUE(shows_text(front.info_area, "   Commands.......", 0, 80, INFO_COLOUR));
    EXPECT_TRUE(shows_text(front.info_area, "     ponder -  toggle pondering", 0, 322, INFO_COLOUR));
    EXPECT_TRUE(shows_text(front.info_area, "                from 0 to 9", 0, 280, INFO_COLOUR));
    EXPECT_TRUE(shows_text(front.info_area, "     highlight, moves - on/off", 0, 336, INFO_COLOUR));
    EXPECT_TRUE(shows_text(front.info_area, "     load  -  load lastgame.pgn", 0, 350, INFO_COLOUR));
    // With false, draw_info leaves out the commands. The title is common to both panels, so it has
    // to survive while the list of commands goes.
    draw_info(false);
    EXPECT_TRUE(shows_text(front.info_area, "  Quorvel version 2.32", 20, 20, INFO_COLOUR));
    EXPECT_FALSE(shows_text(front.info_area, "   Commands.......", 0, 80, INFO_COLOUR));
}

// Unlike a check for single texts, this comparison also notices extra rows, leftovers between the
// rows and a text that is longer than expected.
TEST_F(window_test, the_help_panel_is_the_fixed_list_pixel_for_pixel)
{
    struct row {
        int y;
        const char* text;
    };
    const row rows[] = {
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
        {336, "     highlight, moves - on/off"},
        {350, "     load  -  load lastgame.pgn"},
    };
    // The panel as it must look, drawn from the list above, against the
    // panel the command draws, with moves played so that a list stood there.
    BITMAP* expected = create_bitmap_ex(8, 280, 360);
    // create_bitmap_ex does not clear the memory it hands out, so without this the untouched
    // pixels would hold chance values and the comparison would mean nothing.
    clear_to_color(expected, BACKGROUND_COLOUR);
    textout_ex(expected, font, "  Quorvel version 2.32", 20, 20, INFO_COLOUR, BACKGROUND_COLOUR);
    for (const row& r : rows)
        textout_ex(expected, font, r.text, 0, r.y, INFO_COLOUR, BACKGROUND_COLOUR);
    for (const char* m : {"e4", "e5", "Nf3"})
        play(m);
    command("help");
    // The differences are counted and checked once. Testing each pixel on its own could print up
    // to 280 * 360 = 100800 failures for one misplaced row.
    int differing = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 280; ++x)
            differing += getpixel(front.info_area, x, y) != getpixel(expected, x, y);
    EXPECT_EQ(differing, 0);
    destroy_bitmap(expected);
}

// Whether the panel shows the move list's line i (from the top).
bool shows_list_line(int i, const char* text)
{
    return shows_text(front.info_area, text, 20, 40 + 10 * i, INFO_COLOUR);
}

TEST_F(window_test, the_panel_lists_the_moves_once_there_are_any)
{
    // Without moves there must be no empty first line, so even the bare number "1." is looked for.
    draw_info(false);
    EXPECT_FALSE(shows_list_line(0, "  1."));
    for (const char* m : {"e4", "e5", "Nf3"})
        play(m);
    EXPECT_TRUE(shows_list_line(0, "  1. e2-e4     e7-e5"));
    EXPECT_TRUE(shows_list_line(1, "  2. Ng1-f3   "));
    EXPECT_TRUE(shows_text(front.info_area, "  Quorvel version 2.32", 20, 20, INFO_COLOUR));
    // help shows the commands until the next move brings the list back.
    command("help");
    EXPECT_TRUE(shows_text(front.info_area, "   Commands.......", 0, 80, INFO_COLOUR));
    EXPECT_FALSE(shows_list_line(0, "  1. e2-e4     e7-e5"));
    // A played move redraws the panel in list form, so the help goes away without a command of its
    // own.
    play("Nc6");
    EXPECT_TRUE(shows_list_line(1, "  2. Ng1-f3    Nb8-c6"));
    EXPECT_FALSE(shows_text(front.info_area, "   Commands.......", 0, 80, INFO_COLOUR));
    // moves turns the list off and on.
    command("moves");
    EXPECT_STREQ(front.message, "Move list Off");
    EXPECT_FALSE(shows_list_line(0, "  1. e2-e4     e7-e5"));
    play("Bb5");
    EXPECT_FALSE(shows_list_line(2, "  3. Bf1-b5   "));
    command("moves");
    EXPECT_STREQ(front.message, "Move list On");
    EXPECT_TRUE(shows_list_line(2, "  3. Bf1-b5   "));
    // takeback shortens it.
    game.human_side = BLACK;
    // Five half-moves are on the board and Black is to move, so the human is made Black first. Two
    // half-moves go, Bb5 and Nc6, and the list ends with 2. Ng1-f3.
    command("takeback");
    draw_info(false);
    EXPECT_TRUE(shows_list_line(1, "  2. Ng1-f3   "));
    // The text checked just above is also the beginning of the longer line, so this is the check
    // that shows Black's reply to be gone.
    EXPECT_FALSE(shows_list_line(1, "  2. Ng1-f3    Nb8-c6"));
}

// The result takes a line of its own below the last move pair and must vanish with the game it
// belongs to.
TEST_F(window_test, the_move_list_shows_the_latest_moves_and_the_result)
{
    for (const char* m : {"f3", "e5", "g4", "Qh4"})
        play(m);
    EXPECT_TRUE(shows_list_line(0, "  1. f2-f3     e7-e5"));
    EXPECT_TRUE(shows_list_line(1, "  2. g2-g4     Qd8-h4#"));
    EXPECT_TRUE(shows_list_line(2, "     0-1 {Black Mates}"));
    command("new");
    draw_info(false);
    EXPECT_FALSE(shows_list_line(0, "  1."));
    EXPECT_FALSE(shows_list_line(2, "     0-1 {Black Mates}"));

    // 35 move pairs: the first four scroll away, the 35th stands on the last line.
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // The moves go straight into the position and the history, past make_game_move, which would
    // end this shuffling as a draw by repetition long before 70 half-moves.
    for (int h = 1; h <= 70; ++h) {
        game.pending_move = find_move(game.pos, shuffle[(h - 1) % 4]);
        // Half-move h is kept at index h - 1, the layout used throughout: the first half-move is
        // at index 0 and game_ply points one past the last.
        game.move_history[h - 1] = game.pending_move;
        make_move(game.pos, game.pending_move);
    }
    game.game_ply = 71;
    draw_info(false);
    // The panel has room for 31 lines, so of 35 pairs the first shown is 35 - 31 + 1 = 5. Its
    // half-moves are 9 and 10, and (9 - 1) % 4 = 0 makes the first of them g1f3 again.
    EXPECT_TRUE(shows_list_line(0, "  5. Ng1-f3    Ng8-f6"));
    EXPECT_TRUE(shows_list_line(1, "  6. Nf3-g1    Nf6-g8"));
    EXPECT_TRUE(shows_list_line(30, " 35. Ng1-f3    Ng8-f6"));
}

TEST_F(window_test, commands_that_change_the_game_leave_the_list_true_at_once)
{
    // As the turn loop runs a line: the panel drawn, then the command, and
    // nothing drawn after it.
    in_temp_dir dir;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the load case reads it.
    std::ofstream(dir.file("lastgame.pgn")) << "[White \"Ann\"]\n[Black \"Quorvel\"]\n\n1. d4 d5 *\n";
    struct change_case {
        std::vector<const char*> moves;
        const char* line;
        std::vector<const char*> list;  // the list's lines after the command, from the top
    };
    // The second case starts with two move lines and a result line, and the takeback has to clear
    // two of the three. The last case changes sides without touching the moves, so its list must
    // come through unchanged.
    const change_case cases[] = {
        {{"e4", "e5", "d4", "d5"}, "takeback", {"  1. e2-e4     e7-e5"}},
        {{"f3", "e5", "g4", "Qh4"}, "takeback", {"  1. f2-f3     e7-e5"}},
        {{"e4", "e5"}, "new", {}},
        {{"e4", "e5", "Nf3"}, "load", {"  1. d2-d4     d7-d5"}},
        {{"e4", "e5"}, "white", {"  1. e2-e4     e7-e5"}},
    };
    for (const change_case& c : cases) {
        command("new");
        for (const char* m : c.moves)
            play(m);
        // The human is put on the move, as when the turn loop waits for a line from the keyboard.
        game.human_side = game.pos.side_to_move;
        draw_info(false);
        command(c.line);
        // The longest list before a command has three lines, two of moves and the result of the
        // mate, so looking at four covers everything that could be left over.
        for (int i = 0; i < 4; ++i) {
            const bool listed = i < static_cast<int>(c.list.size());
            // A sub-bitmap shares its pixels with info_area, so this reads the panel itself, and
            // destroying it leaves the panel in place. It spans the full width to catch leftovers
            // beside the text as well.
            BITMAP* row = create_sub_bitmap(front.info_area, 0, 40 + 10 * i, 280, 8);
            bool blank = true;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 280; ++x)
                    blank = blank && getpixel(row, x, y) == BACKGROUND_COLOUR;
            destroy_bitmap(row);
            if (listed)
                EXPECT_TRUE(shows_list_line(i, c.list[static_cast<std::size_t>(i)]))
                    << c.line << " line " << i;
            else
                EXPECT_TRUE(blank) << c.line << " after " << c.moves.size() << " moves: line " << i
                                   << " stays";
        }
    }
}

// Some settings belong to the user and outlive the game: level, orientation, pondering and post.
// Others go back to their starting values: the human gets White, both_mode is cleared and the book
// is switched on.
TEST_F(window_test, new_game_keeps_level_orientation_and_switches)
{
    command("level 3");
    command("flip");
    command("ponder");
    command("post");
    command("white");
    // The time moves on so that the clocks leave their starting value. Under level 3 Black's clock
    // becomes 10 + 2 = 12 with e5, and new has to bring it back to 10.
    test_now = 1003;
    play("e4");
    play("e5");
    command("book");
    game.both_mode = 1;
    game.game_over = 1;
    command("new");
    EXPECT_EQ(game.game_ply, 1);
    EXPECT_EQ(game.human_side, WHITE);
    EXPECT_EQ(game.both_mode, 0);
    // The book was switched off a few lines above and is on again here, while pondering and post
    // stay off.
    EXPECT_EQ(game.book_on, 1);
    EXPECT_EQ(game.game_over, 0);
    EXPECT_EQ(game.clock[WHITE], 10.0f);
    EXPECT_EQ(game.clock[BLACK], 10.0f);
    EXPECT_EQ(game.moves_to_go, 0);
    EXPECT_EQ(game.base_time, 10.0f);
    EXPECT_EQ(game.orientation, -1);
    EXPECT_EQ(game.ponder_on, 0);
    EXPECT_EQ(game.post, 0);
    EXPECT_EQ(game.pos.key, fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1").key);
}

// Plain coordinates, coordinates with a dash, a piece letter with coordinates and short notation
// all end in the same stored moves. The message uses one form, whatever was typed.
TEST_F(window_test, a_move_in_any_notation_is_played_and_shown)
{
    for (const char* text : {"e2e4", "e7-e5", "Ng1f3", "Nc6"})
        play(text);
    EXPECT_STREQ(front.message, "last move: Nb8-c6");
    EXPECT_EQ(front.message_colour, PROMPT_COLOUR);
    EXPECT_TRUE(shows_text(front.input_area, "last move: Nb8-c6", 40, 15, PROMPT_COLOUR));
    EXPECT_EQ(game.game_ply, 5);
    EXPECT_EQ(coord_text(game.move_history[0]), "e2e4");
    EXPECT_EQ(coord_text(game.move_history[3]), "b8c6");
    // key_history holds the key reached after the half-move of the same index, so its latest entry
    // equals the key of the current position.
    EXPECT_EQ(game.key_history[3], game.pos.key);
}

// ---- Time control and clocks ---------------------------------------------------------------

// The share of the clock a move of the game window gets, in
// single-precision seconds.
TEST_F(window_test, the_clock_share_keeps_its_figures)
{
    // The casts cut the fraction off. The second figure fits 30 / (2 + 1) = 10 and the third 299.9
    // / (24 + 1) = 11.996, cut to 11, so a small change in the arithmetic can shift a result by a
    // whole second.
    EXPECT_EQ(static_cast<int>(clock_share(300.0f, 0)), 11);
    EXPECT_EQ(static_cast<int>(clock_share(30.0f, 2)), 10);
    EXPECT_EQ(static_cast<int>(clock_share(299.9f, 24)), 11);
}

TEST_F(window_test, time_budget_follows_the_control)
{
    struct budget_case {
        int moves_to_go;
        float clock;
        int increment;
        int budget;
    };
    // With moves_to_go at 0 the whole clock is the budget and the increment is not added: 30.9
    // with 3 gives 30. Otherwise a share of the clock plus the increment counts: with one move to
    // go, 300 / 2 + 2 = 152. Clocks below zero give small negative budgets, cut towards zero.
    const budget_case cases[] = {
        {300, 300, 0, 11}, {300, 600, 0, 23}, {80, 7200, 0, 287}, {25, 300, 0, 11},
        {300, 300, 4, 15}, {24, 250, 0, 10},  {1, 300, 2, 152},   {0, 5, 0, 5},
        {0, 0, 0, 0},      {0, 30.9f, 3, 30}, {300, -50, 0, -1},  {300, -200, 0, -7},
    };
    for (const budget_case& c : cases) {
        game.moves_to_go = c.moves_to_go;
        game.clock[BLACK] = c.clock;
        game.increment = c.increment;
        EXPECT_EQ(time_budget(BLACK), c.budget) << c.moves_to_go << " " << c.clock;
    }
}

TEST_F(window_test, human_white_is_not_charged_for_the_first_move)
{
    test_now = 1250;  // 250 seconds on move 1
    play("e4");
    // The 250 seconds are neither charged nor carried over: turn_start moves to 1250, so Black's
    // time is counted from there.
    EXPECT_EQ(game.clock[WHITE], 300.0f);
    EXPECT_EQ(game.turn_start, 1250);
    test_now = 1260;
    play("e5");  // Black played as the human here: charged 10, plus 2
    EXPECT_EQ(game.clock[BLACK], 292.0f);
    test_now = 1290;
    // White is charged the 30 seconds since Black's move and gets 2 back: 300 - 30 + 2 = 272. The
    // 2 seconds come although the increment is 0.
    play("Nf3");
    EXPECT_EQ(game.clock[WHITE], 272.0f);
    // The counter goes down with the half-moves of both sides, so three of them leave 300 - 3 =
    // 297.
    EXPECT_EQ(game.moves_to_go, 297);
}

// With a fixed time per move the time used is not deducted. The mover's clock is set to the base
// time again, plus the 2 seconds, except on the first half-move.
TEST_F(window_test, fixed_time_per_move_resets_the_movers_clock)
{
    command("level 2");
    test_now = 1040;
    play("e4");
    EXPECT_EQ(game.clock[WHITE], 5.0f) << "the first half-move earns no bonus";
    test_now = 1043;
    play("e5");
    // Three seconds were used, but the result is 5 + 2 = 7 and not 5 - 3 + 2 = 4.
    EXPECT_EQ(game.clock[BLACK], 7.0f);
    // Zero is the mark of a fixed-time level, so the counter must not run below it. A negative
    // count would no longer be recognised as this kind of control.
    EXPECT_EQ(game.moves_to_go, 0);
    EXPECT_EQ(time_budget(WHITE), 5);
    command("level 0");
    EXPECT_EQ(time_budget(WHITE), 0);
}

TEST_F(window_test, the_eightieth_half_move_brings_the_next_control)
{
    command("level 9");
    // Sixteen single pawn steps take nothing and leave both sides free to go on, so the counter
    // can be checked over a longer stretch: 80 - 16 = 64.
    const char* moves[] = {"a3", "a6", "b3", "b6", "c3", "c6", "d3", "d6",
                           "e3", "e6", "f3", "f6", "g3", "g6", "h3", "h6"};
    int played = 0;
    for (const char* m : moves) {
        play(m);
        ++played;
    }
    EXPECT_EQ(game.moves_to_go, 80 - played);
    // Jump the counter to the last half-move of the control.
    game.moves_to_go = 1;
    game.clock[WHITE] = 100.0f;
    // Setting the time relative to turn_start makes the thinking time exactly 10 seconds, whatever
    // the moves before have done to it.
    test_now = game.turn_start + 10;
    play("Nd2");
    EXPECT_EQ(game.moves_to_go, 80);
    // The move is charged and credited as usual and the time of the new control comes on top: 100
    // - 10 + 7200 + 2 = 7292. What was left on the clock is kept.
    EXPECT_EQ(game.clock[WHITE], 100.0f - 10 + 7200 + 2);
}

TEST_F(window_test, clocks_may_run_below_zero)
{
    // The plain screen: the modern one ends the game when a clock runs out.
    front.classic = 1;
    command("level 5");
    play("e4");
    test_now = game.turn_start + 400;
    play("e5");
    // 300 - 400 + 2 = -98. The clock is not held at zero, and time_budget has to cope with that by
    // returning nothing to spend.
    EXPECT_EQ(game.clock[BLACK], -98.0f);
    EXPECT_EQ(game.game_over, 0);
    EXPECT_LE(time_budget(BLACK), 0);
}

// ---- End of the game -----------------------------------------------------------------------

TEST_F(window_test, fools_mate_ends_the_game)
{
    for (const char* m : {"f3", "e5", "g4", "Qh4"})
        play(m);
    EXPECT_STREQ(front.message, "Qd8-h4# 0-1 {Black Mates}");
    // The text is kept in two places, the message on the screen and game.text_buf, and both must
    // carry the move and the result.
    EXPECT_STREQ(game.text_buf, "Qd8-h4# 0-1 {Black Mates}");
    EXPECT_EQ(game.game_over, 1);
    EXPECT_EQ(game.game_ply, 5);
    EXPECT_EQ(coord_text(game.move_history[3]), "d8h4");
}

// After the end of the game White is formally still to move, so a clock that went by the side to
// move alone would keep running. Both ways of drawing the clocks are tried, read_input and
// poll_clock.
TEST_F(window_test, the_clocks_stand_still_after_the_end_until_takeback)
{
    // The clock lines in seconds, as the plain screen shows them.
    front.classic = 1;
    for (const char* m : {"f3", "e5", "g4"}) {
        test_now += 10;
        play(m);
    }
    test_now += 10;
    play("Qh4");
    ASSERT_EQ(game.game_over, 1);
    const float white = game.clock[WHITE], black = game.clock[BLACK];
    // Compares both clock lines at once. The numbers are padded to four places, so the whole line
    // has to match in position as well as in value.
    auto shows_clocks = [&](int w, int b) {
        char line[60];
        std::snprintf(line, sizeof line, "White Time: %4i seconds", w);
        const bool white_ok = shows_text(front.clock_area, line, 2, 2, PROMPT_COLOUR);
        std::snprintf(line, sizeof line, "Black Time: %4i seconds", b);
        return white_ok && shows_text(front.clock_area, line, 2, 18, PROMPT_COLOUR);
    };
    // White is mated and to move: a minute later its clock still shows the same.
    test_now += 60;
    add_keys({});
    add_keys(typed("", true));
    start_script();
    // Wiping the area first means that the lines found afterwards were drawn by read_input and are
    // not left from the moves.
    clear_bitmap(front.clock_area);
    read_input();
    EXPECT_TRUE(shows_clocks(static_cast<int>(white), static_cast<int>(black)));
    poll_clock();
    EXPECT_TRUE(shows_clocks(static_cast<int>(white), static_cast<int>(black)));
    // A takeback reopens the game; the clock of the side to move goes on from then.
    game.human_side = WHITE;
    // The takeback starts the turn afresh. White had 300 - 10 + 2 = 292 and shows 285 seven
    // seconds later, so the minute after the mate is not charged.
    command("takeback");
    test_now += 7;
    poll_clock();
    EXPECT_TRUE(shows_clocks(static_cast<int>(white) - 7, static_cast<int>(black)));
}

TEST_F(window_test, a_move_after_the_end_charges_no_clock)
{
    // Drawn by the fifty-move rule, yet the men can still move.
    game.pos = fen_position("7k/8/8/8/8/8/8/R5K1 w - - 99 80");
    // Half-move 21 is odd, which fits White to move, and it is well past the first half-move,
    // which has a rule of its own for the clock.
    game.game_ply = 21;
    play("a1a2");
    ASSERT_EQ(game.game_over, 1);
    const float white = game.clock[WHITE], black = game.clock[BLACK];
    test_now += 30;
    // The game is over, yet both moves are still carried out. Had they been charged, each clock
    // would have lost 30 seconds and gained 2.
    play("h8g8");
    test_now += 30;
    play("a2a3");
    EXPECT_EQ(game.clock[WHITE], white);
    EXPECT_EQ(game.clock[BLACK], black);
}

struct ending_case {
    // The message is the full text expected after the move. For a game that goes on it is the
    // plain "last move" line, and over is then 0.
    const char* fen;
    const char* move;
    const char* message;
    int over;
};

TEST_F(window_test, mate_stalemate_and_fifty_moves_are_announced)
{
    // The fifth field of the FEN counts half-moves since the last capture or pawn move. A quiet
    // move takes 99 to 100, which is a draw, and 98 to 99, which is not yet one.
    const ending_case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra1-a8# 1-0 {White Mates}", 1},
        {"7k/8/4Q1K1/8/8/8/8/8 w - - 0 1", "e6f7", "Qe6-f7 1/2-1/2 {Stalemate}", 1},
        {"7k/8/8/8/8/8/8/R5K1 w - - 99 80", "a1a2", "Ra1-a2 1/2-1/2 {50 moves}", 1},
        {"7k/8/8/8/8/8/8/R5K1 w - - 98 80", "a1a2", "last move: Ra1-a2", 0},
        // A capture sets the count back.
        {"7k/8/8/8/8/8/p7/R5K1 w - - 99 80", "a1a2", "last move: Ra1xa2", 0},
    };
    for (const ending_case& c : cases) {
        // Each case starts from a fresh game, as a result left by the case before would carry over
        // into the next.
        init_game();
        game.pos = fen_position(c.fen);
        game.game_ply = 21;
        game.human_side = WHITE;
        game.turn_start = static_cast<int>(test_now);  // the turn began now: no clock has run out
        // The line is placed in the input buffer and handed to do_command directly, the same path
        // a typed line takes once it is complete.
        std::snprintf(game.input_line, sizeof game.input_line, "%s", c.move);
        do_command();
        EXPECT_EQ(game.game_over, c.over) << c.fen;
        EXPECT_STREQ(front.message, c.message) << c.fen;
        EXPECT_EQ(game.game_ply, 22);
    }
}

TEST_F(window_test, the_third_occurrence_of_a_position_draws)
{
    const char* dance[] = {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"};
    for (const char* m : dance) {
        play(m);
        // The message gives game_ply - 1 because the counter already points at the next half-move.
        EXPECT_EQ(game.game_over, 0) << "after " << m << " at half-move " << game.game_ply - 1;
    }
    // The start position itself is not counted: after half-move 8 it stands
    // for the third time but only twice in the history. The position after
    // Nf3 comes a third time now.
    play("Nf3");
    // The position after Nf3 has now stood on the board after half-moves 1, 5 and 9, and all three
    // are in the history.
    EXPECT_EQ(game.game_over, 1);
    EXPECT_STREQ(front.message, "Ng1-f3 1/2-1/2 {Draw by Rep}");
}

TEST_F(window_test, a_first_occurrence_right_after_an_irreversible_move_counts)
{
    // The first occurrence straight after a pawn move, a capture or castling;
    // two rounds of knight moves bring it back a second and a third time.
    struct {
        // The opening ends with the move that cannot be undone, and the round is four half-moves
        // that lead back to the position right after it.
        std::vector<const char*> opening;
        std::vector<const char*> round;
    } const cases[] = {
        {{"e2e3"}, {"g8f6", "g1f3", "f6g8", "f3g1"}},
        {{"e2e4"}, {"g8f6", "g1f3", "f6g8", "f3g1"}},  // no pawn can take on e3
        {{"e2e4", "d7d5", "e4d5"}, {"g8f6", "g1f3", "f6g8", "f3g1"}},
        {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1"}, {"g8f6", "f3e1", "f6g8", "e1f3"}},
    };
    for (const auto& c : cases) {
        init_game();
        game.pos = played_from_start({});
        game.game_ply = 1;
        for (const char* m : c.opening)
            play(m);
        // Two rounds put the third occurrence exactly eight half-moves after the irreversible
        // move. A search through the history that stopped one entry too early would miss the first
        // occurrence and count two.
        for (int occurrence = 2; occurrence <= 3; ++occurrence) {
            for (const char* m : c.round) {
                EXPECT_EQ(game.game_over, 0) << c.opening.back() << ", before " << m;
                play(m);
            }
        }
        EXPECT_EQ(game.game_over, 1) << c.opening.back();
        // The message begins with the last move, which differs between the cases, so the result is
        // looked for anywhere in it.
        EXPECT_NE(std::strstr(front.message, "1/2-1/2 {Draw by Rep}"), nullptr) << c.opening.back();
    }
}

// A refused move stops the game with game_over set, but position, counter and clock stay as they
// were before the attempt.
TEST_F(window_test, an_illegal_move_is_refused_and_nothing_changes)
{
    play("e4");
    const position before = game.pos;
    const float black_clock = game.clock[BLACK];
    // Black is to move, so with the human as Black make_game_move takes the pending move instead
    // of looking for one itself.
    game.human_side = BLACK;
    test_now += 30;
    // A move of another position: it is not among the generated moves here.
    game.pending_move = find_move(fen_position("8/8/8/8/8/8/8/K6k w - - 0 1"), "a1b1");
    EXPECT_EQ(make_game_move(), 0);
    EXPECT_STREQ(front.message, "Error - please reset");
    EXPECT_EQ(game.game_over, 1);
    EXPECT_EQ(game.pos.key, before.key);
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.clock[BLACK], black_clock);
    // A pseudo-legal move that leaves the king in check is refused the same way.
    init_game();
    game.pos = fen_position("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    game.pending_move = find_move(game.pos, "e1d2");
    // The king's step to d2 is attacked by the rook on e2. find_move still has to know it, or the
    // next call would be refused for a different reason than the one meant here.
    ASSERT_NE(game.pending_move, NULL_MOVE);
    EXPECT_EQ(make_game_move(), 0);
    EXPECT_EQ(game.game_over, 1);
    // The king's square is stored apart from the board, so it too has to be back at E1 after the
    // refusal.
    EXPECT_EQ(game.pos.king_sq[WHITE], E1);
}

// The histories have MAX_GAME_PLY as their last half-move, stored at index MAX_GAME_PLY - 1. The
// game ends there because a further move would have no place to go.
TEST_F(window_test, a_game_that_fills_the_history_ends)
{
    // Pretend the game has reached its last half-move.
    game.game_ply = MAX_GAME_PLY;
    game.human_side = WHITE;
    std::snprintf(game.input_line, sizeof game.input_line, "e4");
    do_command();
    EXPECT_EQ(game.game_ply, MAX_GAME_PLY + 1);
    EXPECT_EQ(game.game_over, 1);
    EXPECT_STREQ(front.message, "e2-e4 {Game too long}");
    EXPECT_EQ(coord_text(game.move_history[MAX_GAME_PLY - 1]), "e2e4");
    // No further move is taken, whoever's it would be.
    const position before = game.pos;
    game.human_side = BLACK;
    std::snprintf(game.input_line, sizeof game.input_line, "e5");
    // The human's move is turned away here, and the call to make_game_move below does the same for
    // the computer's turn.
    do_command();
    EXPECT_EQ(game.game_ply, MAX_GAME_PLY + 1);
    EXPECT_EQ(game.pos.key, before.key);
    game.human_side = WHITE;  // the computer's turn now
    game.pending_move = NULL_MOVE;
    EXPECT_EQ(make_game_move(), 0);
    EXPECT_EQ(game.game_ply, MAX_GAME_PLY + 1);
}

// ---- Takeback -------------------------------------------------------------------------------

TEST_F(window_test, takeback_undoes_two_half_moves_for_the_side_to_move)
{
    play("e4");
    play("e5");
    play("Nf3");
    game.human_side = BLACK;
    const float clocks[2] = {game.clock[0], game.clock[1]};
    // Two half-moves are undone so that the same side is to move again: of e4, e5 and Nf3 only e4
    // remains, and Black chooses once more.
    command("takeback");
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.human_side, BLACK);
    EXPECT_EQ(game.pos.key, played_from_start({"e2e4"}).key);
    // Time already spent is not given back; the clocks keep the values they had before the
    // takeback.
    EXPECT_EQ(game.clock[0], clocks[0]);
    EXPECT_EQ(game.clock[1], clocks[1]);
    // The game goes on from there and overwrites the history.
    play("c5");
    // The new reply takes index 1, where e7e5 stood, and the counter goes on from 2 to 3.
    EXPECT_EQ(coord_text(game.move_history[1]), "c7c5");
    EXPECT_EQ(game.game_ply, 3);
}

TEST_F(window_test, takeback_after_mate_reopens_the_game_and_white_keeps_white)
{
    for (const char* m : {"f3", "e5", "g4", "Qh4"})
        play(m);
    game.human_side = WHITE;
    // The mate is undone together with g4, so game_over has to be cleared, or the reopened game
    // would take no time and no proper turn.
    command("takeback");
    EXPECT_EQ(game.game_over, 0);
    EXPECT_EQ(game.game_ply, 3);
    EXPECT_EQ(game.human_side, WHITE);
    EXPECT_EQ(game.pos.side_to_move, WHITE);
    EXPECT_EQ(game.pos.key, played_from_start({"f2f3", "e7e5"}).key);
}

// With one half-move played there is still no full pair to undo. The takeback refuses and does not
// go back by one, which would leave the other side to move.
TEST_F(window_test, takeback_with_fewer_than_two_half_moves_does_nothing)
{
    command("takeback");
    EXPECT_EQ(game.game_ply, 1);
    EXPECT_STREQ(front.message, "Nothing to take back");
    play("d4");
    const std::uint64_t after_d4 = game.pos.key;
    command("takeback");
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.pos.key, after_d4);
    EXPECT_STREQ(front.message, "Nothing to take back");
}

// ---- Hint -----------------------------------------------------------------------------------

TEST_F(window_test, hint_shows_only_a_legal_move_of_the_position)
{
    char text[60];
    hint_text(text);
    EXPECT_STREQ(text, "No hint available") << "no search has run yet";

    play("e4");
    front.hint_move = find_move(game.pos, "e7e5");
    front.hint_key = game.pos.key;
    hint_text(text);
    EXPECT_STREQ(text, "e7-e5");

    // A reply that belongs to another position, or is not a move here.
    front.hint_key = game.pos.key ^ 1;
    hint_text(text);
    EXPECT_STREQ(text, "No hint available");
    front.hint_key = game.pos.key;
    // The key fits this time, but e2e4 is White's move and Black is to play, so the check of the
    // move alone has to reject it.
    front.hint_move = make_move_value(E2, E4, DOUBLE_PUSH);
    hint_text(text);
    EXPECT_STREQ(text, "No hint available");

    command("hint");
    // The command itself just sets a flag and clears the message; the text is left to the turn
    // loop.
    EXPECT_EQ(game.show_hint, 1);
    EXPECT_STREQ(front.message, "") << "the hint waits for the next pass";
}

TEST_F(window_test, the_computer_answers_and_its_expected_reply_is_the_hint)
{
    command("level 0");
    command("white");
    game.human_side = BLACK;
    // Nothing moves the clock: level 0 ends every search at once.
    ASSERT_EQ(make_game_move(), 1);
    // make_game_move does not advance the half-move counter, so its caller has to, here as
    // elsewhere.
    ++game.game_ply;
    EXPECT_EQ(game.pos.side_to_move, BLACK);
    EXPECT_NE(game.move_history[0], NULL_MOVE);
    // rfind with start position 0 can match at the very beginning alone, so this tests for a
    // prefix.
    EXPECT_EQ(std::string(front.message).rfind("last move: ", 0), 0u) << front.message;
    char text[60];
    hint_text(text);
    // The second move of the main line is the expected reply. It exists only if a search counted
    // nodes and its line is at least two moves long, so the check is skipped otherwise.
    if (searcher->pv[0][1] != NULL_MOVE && searcher->node_count > 0) {
        EXPECT_EQ(parse_move(game.pos, text), searcher->pv[0][1]) << text;
    }
    // Once the human has moved, the reply is old news.
    play("e5");
    hint_text(text);
    EXPECT_STREQ(text, "No hint available");
}

// ---- Game file ------------------------------------------------------------------------------

TEST_F(window_test, the_saved_game_matches_the_layout_byte_for_byte)
{
    in_temp_dir dir;
    for (const char* m : {"f3", "e5", "g4", "Qh4"})
        play(m);
    game.human_side = WHITE;
    command("save");
    EXPECT_STREQ(front.message, "Game saved");
    EXPECT_EQ(front.message_colour, PROMPT_COLOUR);
    EXPECT_EQ(read_file(dir.file("lastgame.gam")), "[Event: Chess Match ]\n"
                                                   "[Date: ??.??.???? ]\n"
                                                   "[White: Human ]\n"
                                                   "[Black: Quorvel ]\n"
                                                   "[Result:  0-1 {Black Mates} ]\n"
                                                   "\n"
                                                   "1. f2-f3 e7-e5 2. g2-g4 Qd8-h4#  0-1 {Black Mates}");
    EXPECT_EQ(game.game_over, 1);
    EXPECT_EQ(game.game_ply, 5);
    // The game is written under a temporary name first. After a successful save that name must be
    // gone.
    EXPECT_FALSE(std::ifstream(dir.file("lastgame.gam.tmp")).good());
}

// A game working in a folder other than the one it was started in (the
// per-user folder of an installed game, or the start folder taken when that
// cannot be made) says where its save went, within the message line.
TEST_F(window_test, save_names_the_folder_the_game_works_in)
{
    in_temp_dir dir;
    const char* old_home = std::getenv("HOME");
    // The text is copied before setenv is called, as that may invalidate the pointer getenv
    // returned. Later old_home is only tested for null, to tell an unset HOME from an empty one.
    const std::string saved_home = old_home ? old_home : "";
    setenv("HOME", "/home/ann", 1);
    struct Case {
        std::string folder, message;
    };
    // The home folder is shortened to ~ only where a folder name ends, so /home/anna is not taken
    // for /home/ann plus two letters. The long path keeps whole folders: the line has 38
    // characters, and with /for it would have 42, more than the 40 that fit.
    const Case cases[] = {
        {"", "Game saved"},
        {"/home/ann/.local/share/quorvel", "Game saved to ~/.local/share/quorvel"},
        {"/home/ann", "Game saved to ~"},
        {"/home/anna/games", "Game saved to /home/anna/games"},
        // A long folder keeps its last folders whole.
        {"/data/a/rather/long/folder/for/the/files/of/quorvel", "Game saved to .../the/files/of/quorvel"},
    };
    for (const Case& c : cases) {
        set_save_folder(c.folder);
        command("save");
        EXPECT_STREQ(front.message, c.message.c_str());
        EXPECT_LE(std::strlen(front.message), 40u) << "wider than the message line";
        EXPECT_EQ(std::string(front.message).rfind("Game saved", 0), 0u);
    }
    // The plain screen keeps the path's last characters.
    front.classic = 1;
    set_save_folder("/data/a/rather/long/folder/for/the/files/of/quorvel");
    command("save");
    // Here the cut is made by characters, in the middle of a folder's name, and fills the line to
    // exactly 40.
    EXPECT_STREQ(front.message, "Game saved to ...or/the/files/of/quorvel");
    set_save_folder("");
    // The environment belongs to the whole process, so HOME is put back, or removed if it was not
    // set, for the tests that follow.
    old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

TEST_F(window_test, saving_before_any_move_and_as_black)
{
    in_temp_dir dir;
    game.human_side = BLACK;
    ASSERT_EQ(save_game(), 1);
    // With no moves the list consists of the result text alone, and with the human as Black the
    // two names change places.
    EXPECT_EQ(read_file(dir.file("lastgame.gam")),
              "[Event: Chess Match ]\n[Date: ??.??.???? ]\n[White: Quorvel ]\n[Black: Human ]\n"
              "[Result:  adjourned ]\n\n adjourned");
    EXPECT_EQ(game.human_side, BLACK);
    EXPECT_EQ(game.game_ply, 1);
}

TEST_F(window_test, the_move_list_breaks_after_every_eighth_half_move)
{
    in_temp_dir dir;
    for (const char* m : {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Bxc6", "dxc6", "O-O", "f6", "d4"})
        play(m);
    game.human_side = WHITE;
    ASSERT_EQ(save_game(), 1);
    const std::string saved = read_file(dir.file("lastgame.gam"));
    // The header ends at the first empty line, so the text after it is the move list. The break
    // follows the eighth half-move, after its space, and move 5 starts the new line.
    EXPECT_EQ(saved.substr(saved.find("\n\n") + 2),
              "1. e2-e4 e7-e5 2. Ng1-f3 Nb8-c6 3. Bf1-b5 a7-a6 4. Bb5xc6 d7xc6 \n"
              "5. O-O f7-f6 6. d2-d4  adjourned");
    // Saving twice writes the same file.
    ASSERT_EQ(save_game(), 1);
    EXPECT_EQ(read_file(dir.file("lastgame.gam")), saved);
}

TEST_F(window_test, a_repetition_and_fifty_moves_are_saved_as_the_rules_say)
{
    in_temp_dir dir;
    for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8", "Nf3"})
        play(m);
    ASSERT_EQ(game.game_over, 1);
    ASSERT_EQ(save_game(), 1);
    // The .gam file records a draw by repetition as adjourned, although the game is over for the
    // program.
    EXPECT_NE(read_file(dir.file("lastgame.gam")).find("[Result:  adjourned ]"), std::string::npos);
}

TEST_F(window_test, a_save_that_cannot_be_written_says_so_and_keeps_the_old_file)
{
    in_temp_dir dir;
    play("e4");
    // A folder in the file's place: the new file cannot take its name.
    ASSERT_EQ(mkdir(dir.file("lastgame.gam").c_str(), 0755), 0);
    command("save");
    EXPECT_STREQ(front.message, "Error - game not saved");
    EXPECT_FALSE(std::ifstream(dir.file("lastgame.gam.tmp")).good());
    // Here the save fails at the start, as the file cannot be created in a folder that does not
    // exist.
    EXPECT_EQ(save_game("/nonexistent-folder/lastgame.gam"), 0);
    EXPECT_EQ(game.game_ply, 2);
}

// ---- The game in PGN: save and load ---------------------------------------------------

namespace {

// pgn-extract's report on a file: empty when it reads every game without a word.
std::string pgn_extract_report(const std::string& path)
{
    // The program is looked for in two usual places. If neither has it, the report is empty, the
    // same as for a file without complaints, so the check passes on machines that lack it.
    for (const char* program : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"}) {
        if (access(program, X_OK) != 0)
            continue;
        std::string out;
        // The error output is joined to the normal output, since that is where the program's
        // complaints would go and popen reads the normal output alone.
        if (FILE* p = popen((std::string(program) + " -r -s " + path + " 2>&1").c_str(), "r")) {
            char buf[512];
            // A line longer than the buffer arrives in several pieces, which are simply put
            // together again.
            while (std::fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    }
    return "";
}

}  // namespace

// The save command writes two files from one game, and load reads the PGN one. The game is
// followed from save through load and takeback to a second save.
TEST_F(window_test, save_writes_the_game_in_pgn_too_and_load_continues_it)
{
    in_temp_dir dir;
    setenv("USER", "tester", 1);
    for (const char* m : {"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "Qxf7"})
        play(m);
    ASSERT_EQ(game.game_over, 1);
    const position mated = game.pos;
    command("save");
    EXPECT_STREQ(front.message, "Game saved");
    // The old file stays as it was: the same bytes as a save of it alone.
    ASSERT_EQ(save_game("alone.gam"), 1);
    EXPECT_EQ(read_file(dir.file("lastgame.gam")), read_file(dir.file("alone.gam")));
    const std::string pgn = read_file(dir.file("lastgame.pgn"));
    EXPECT_NE(pgn.find("[White \"tester\"]\n[Black \"Quorvel\"]\n[Result \"1-0\"]\n"), std::string::npos)
        << pgn;
    EXPECT_NE(pgn.find("\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# {White Mates} 1-0\n"), std::string::npos)
        << pgn;
    EXPECT_EQ(pgn_extract_report(dir.file("lastgame.pgn")), "");
    EXPECT_FALSE(std::ifstream(dir.file("lastgame.pgn.tmp")).good());

    command("new");
    // Level, clock, side and time are all changed so that none of the values checked after the
    // load can be left over from the saved game.
    command("level 9");
    game.clock[WHITE] = 12;
    game.human_side = BLACK;
    test_now = 2000;
    command("load");
    EXPECT_STREQ(front.message, "Game loaded");
    EXPECT_EQ(game.pos.key, mated.key);
    EXPECT_EQ(game.game_ply, 8);
    EXPECT_EQ(game.game_over, 1);
    EXPECT_EQ(game.human_side, WHITE);
    // The clocks come from the level now in force and not from the file: level 9 gives 7200
    // seconds and 80 half-moves, and the 12 seconds set above are dropped.
    EXPECT_EQ(game.clock[WHITE], 7200);
    EXPECT_EQ(game.clock[BLACK], 7200);
    EXPECT_EQ(game.moves_to_go, 80);
    EXPECT_EQ(game.turn_start, 2000);
    // Seven half-moves are loaded, so the last key is at index 6. Repetitions could not be found
    // in a loaded game if this history were not rebuilt.
    EXPECT_EQ(game.key_history[6], mated.key);
    // The loaded game goes on as if it had been played here: taken back
    // and saved again, it is the same game less two half-moves.
    command("takeback");
    EXPECT_EQ(game.game_ply, 6);
    ASSERT_EQ(save_game(), 1);
    // Of seven half-moves five remain, up to Qd1-h5, and the result of the mate is replaced by
    // adjourned.
    EXPECT_NE(read_file(dir.file("lastgame.gam")).find("2. Bf1-c4 Nb8-c6 3. Qd1-h5  adjourned"),
              std::string::npos);
}

TEST_F(window_test, load_gives_the_human_the_side_the_file_does_not_give_the_program)
{
    in_temp_dir dir;
    struct side_case {
        const char* white;
        const char* black;
        const char* moves;
        int human_side;
    };
    // The program's name for White gives the human Black, whoever is to move and even if both
    // names are the program's. In the other cases, including a game between two other players, the
    // human gets White.
    const side_case cases[] = {
        {"Quorvel", "Ann", "1. e4 *", BLACK}, {"Quorvel", "Ann", "1. e4 e5 *", BLACK},
        {"Ann", "Quorvel", "1. e4 *", WHITE}, {"Quorvel", "Quorvel", "1. e4 *", BLACK},
        {"Ann", "Bob", "1. e4 e5 *", WHITE},
    };
    for (const side_case& c : cases) {
        std::ofstream(dir.file("lastgame.pgn"))
            << "[White \"" << c.white << "\"]\n[Black \"" << c.black << "\"]\n\n"
            << c.moves << "\n";
        // Set anew for each file, so that every load has to clear it.
        game.both_mode = 1;
        command("load");
        EXPECT_STREQ(front.message, "Game loaded") << c.white << " " << c.black;
        EXPECT_EQ(game.human_side, c.human_side) << c.white << " " << c.black << " " << c.moves;
        EXPECT_EQ(game.both_mode, 0);
        EXPECT_EQ(game.game_over, 0);
    }
}

// The file is checked in full before anything of the current game is replaced. Even a game that
// fails at its last move must leave no trace.
TEST_F(window_test, an_unreadable_or_illegal_pgn_file_leaves_the_game_untouched)
{
    in_temp_dir dir;
    struct bad_file {
        const char* content;  // nullptr: no file; "/": a folder of that name
        const char* message;
    };
    // The last content is written as two adjoining literals because a hexadecimal escape takes in
    // every hex digit after it, and the E would be read as part of the number. Its first character
    // cannot be printed, so the message shows a question mark.
    const bad_file cases[] = {
        {nullptr, "Error - lastgame.pgn: cannot be opened"},
        {"/", "Error - lastgame.pgn: not a regular file"},
        {"", "Error - lastgame.pgn: no game"},
        // Too long for the line (40 characters) with the file's name: the
        // reason and the move stay.
        {"1. e4 e5 2. Ke3 *", "Error - illegal move 2. Ke3"},
        {"1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# Ke7 *", "Error - illegal move 4... Ke7"},
        {"\x7f"
         "ELF\x02\x01",
         "Error - an unexpected character '?'"},
    };
    play("d4");
    play("d5");
    game.clock[WHITE] = 17;
    const position before = game.pos;
    for (const bad_file& c : cases) {
        // The entry may be a file or a folder from the case before, and this removes either.
        std::system(("rm -rf " + dir.file("lastgame.pgn")).c_str());
        if (c.content && std::string(c.content) == "/")
            ASSERT_EQ(mkdir(dir.file("lastgame.pgn").c_str(), 0755), 0);
        else if (c.content)
            std::ofstream(dir.file("lastgame.pgn"), std::ios::binary) << c.content;
        command("load");
        EXPECT_STREQ(front.message, c.message);
        EXPECT_EQ(game.pos.key, before.key);
        EXPECT_EQ(game.game_ply, 3);
        EXPECT_EQ(game.clock[WHITE], 17);
        // The position remembers its last move, here d5, which must still be the second entry of
        // the history.
        EXPECT_EQ(game.move_history[1], before.last_move);
    }
}

// A folder under the temporary name keeps the PGN file from being written at all, so the old one
// is never touched. The .gam file is saved independently and holds the new game.
TEST_F(window_test, a_pgn_file_that_cannot_be_written_says_so_and_keeps_the_old_one)
{
    in_temp_dir dir;
    std::ofstream(dir.file("lastgame.pgn")) << "old";
    ASSERT_EQ(mkdir(dir.file("lastgame.pgn.tmp").c_str(), 0755), 0);
    play("e4");
    command("save");
    EXPECT_STREQ(front.message, "Error - lastgame.pgn not saved");
    EXPECT_EQ(read_file(dir.file("lastgame.pgn")), "old");
    EXPECT_NE(read_file(dir.file("lastgame.gam")).find("1. e2-e4"), std::string::npos);
}

TEST_F(window_test, the_clocks_read_minutes_and_seconds_and_mark_the_side_to_move)
{
    struct clock_case {
        float white, black;
        int elapsed;
        bool black_to_move;
        const char* white_line;
        const char* black_line;
    };
    // The elapsed seconds are taken from the side to move alone. Fractions are cut off, so 7.9
    // reads 0:07, and values below zero show as 0:00: Black's 3 - 10 does. From an hour on the
    // hours appear: 3725 = 3600 + 2 * 60 + 5 reads 1:02:05.
    const clock_case cases[] = {
        {300.0f, 300.0f, 0, false, "-> White     5:00", "   Black     5:00"},
        {300.0f, 300.0f, 13, false, "-> White     4:47", "   Black     5:00"},
        {7.9f, 61.0f, 0, false, "-> White     0:07", "   Black     1:01"},
        {59.0f, 3.0f, 10, true, "   White     0:59", "-> Black     0:00"},
        {7200.0f, 3725.0f, 0, true, "   White  2:00:00", "-> Black  1:02:05"},
        {-4.0f, 600.0f, 0, true, "   White     0:00", "-> Black    10:00"},
    };
    for (const clock_case& c : cases) {
        if (c.black_to_move)
            play("e4");
        game.clock[WHITE] = c.white;
        game.clock[BLACK] = c.black;
        clear_area(front.clock_area);
        draw_clocks(c.elapsed);
        EXPECT_TRUE(shows_text(front.clock_area, c.white_line, 2, 2, PROMPT_COLOUR)) << c.white_line;
        EXPECT_TRUE(shows_text(front.clock_area, c.black_line, 2, 18, PROMPT_COLOUR)) << c.black_line;
        // The plain screen keeps the lines in seconds.
        front.classic = 1;
        clear_area(front.clock_area);
        draw_clocks(c.elapsed);
        char line[40];
        // The plain form shows values below zero as they are, so White's -4 reads -4 here and 0:00
        // in the form above.
        std::snprintf(line, sizeof line, "White Time: %4i seconds",
                      static_cast<int>(c.white - (c.black_to_move ? 0.0f : static_cast<float>(c.elapsed))));
        EXPECT_TRUE(shows_text(front.clock_area, line, 2, 2, PROMPT_COLOUR)) << line;
        front.classic = 0;
        // Back to the start position with White to move, so that e4 can be played again when the
        // next row wants Black to move.
        setup_position(game.start_fen, 'w', 1);
        game.game_ply = 1;
    }
    // Black to move before the first half-move: no clock yet.
    setup_position(game.start_fen, 'b', 1);
    game.game_ply = 1;
    clear_area(front.clock_area);
    draw_clocks(0);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 280; ++x)
            ASSERT_EQ(getpixel(front.clock_area, x, y), BACKGROUND_COLOUR);
}
