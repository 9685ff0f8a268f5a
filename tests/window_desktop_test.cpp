// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the desktop, headless: the scale chosen from the desktop's
// work area, the row of buttons and what each one runs, and the keys that
// change the scale.
#include <cstdio>
#include <cstring>
#include <string>

#include "front/command_table.h"
#include "window_fixture.h"

namespace {

// Whether the line runs a command of the table (and so goes the way a
// typed command goes).
bool is_command_line(const std::string& line)
{
    for (const window_command& c : WINDOW_COMMANDS) {
        const std::string name = c.name;
        if (!c.digit && line == name)
            return true;
        if (c.digit && line.size() == name.size() + 2 && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == ' ' && line.back() >= '0' && line.back() <= '9')
            return true;
    }
    return false;
}

// The centre of button i on the picture.
int button_x(int i) { return BUTTON_LEFT + BUTTON_STEP * i + BUTTON_WIDTH / 2; }
int button_y() { return BUTTON_TOP + BUTTON_HEIGHT / 2; }

// A press of the left button on button i.
void add_button_press(int i) { add_press(button_x(i), button_y()); }

// The index of the button with this label.
int button_named(const char* label)
{
    for (std::size_t i = 0; i < WINDOW_BUTTONS.size(); ++i)
        if (std::strcmp(WINDOW_BUTTONS[i].label, label) == 0)
            return static_cast<int>(i);
    ADD_FAILURE() << "no button " << label;
    return 0;
}

}  // namespace

TEST_F(window_test, the_scale_fits_the_work_area_below_a_title_bar_and_never_exceeds_the_screen)
{
    struct desktop_case {
        const char* what;
        desktop_size desktop;
        int scale;
    };
    const desktop_case cases[] = {
        {"a full HD screen without a work area", {1920, 1080, 1920, 1080, false}, 2},
        {"a laptop screen", {1366, 768, 1366, 768, false}, 1},
        {"a panel at the top", {1920, 1053, 1920, 1080, true}, 2},
        {"a work area just tall enough for 960 and a title bar", {1920, 1000, 1920, 1080, true}, 2},
        {"a work area one pixel short of it", {1920, 999, 1920, 1080, true}, 1},
        {"a panel at the side", {1240, 1080, 1920, 1080, true}, 1},
        {"a work area that claims more than the screen", {3840, 2160, 1920, 1080, true}, 2},
        {"1280x1024", {1280, 1024, 1280, 1024, false}, 2},
        {"2560x1440: 1440 leaves no room for the title bar at 3", {2560, 1440, 2560, 1440, false}, 2},
        {"4K", {3840, 2160, 3840, 2160, false}, 4},
        {"4K with a tall panel", {3840, 1950, 3840, 2160, true}, 3},
        {"no desktop known", {0, 0, 0, 0, false}, 1},
    };
    for (const desktop_case& c : cases)
        EXPECT_EQ(desktop_scale(c.desktop), c.scale) << c.what;
}

TEST_F(window_test, a_scale_asked_for_is_kept_when_it_fits_and_cut_to_the_largest_that_does)
{
    struct scale_case {
        int requested, fits, scale;
    };
    const scale_case cases[] = {{0, 2, 2}, {-1, 3, 3}, {1, 2, 1}, {2, 2, 2}, {3, 2, 2}, {4, 1, 1}, {5, 4, 4}};
    for (const scale_case& c : cases)
        EXPECT_EQ(window_scale(c.requested, c.fits), c.scale)
            << c.requested << " with " << c.fits << " fitting";
    // The warning fits the message line: 40 characters from x 40 of the 360-pixel input area.
    const std::string warning = scale_warning(4, 2);
    EXPECT_EQ(warning, "Scale 4 does not fit; the window takes 2");
    EXPECT_LE(text_width(warning.c_str()), 360 - 40);
}

TEST_F(window_test, every_button_is_found_on_its_whole_face_and_nowhere_else)
{
    for (int i = 0; i < static_cast<int>(WINDOW_BUTTONS.size()); ++i) {
        const int left = BUTTON_LEFT + BUTTON_STEP * i, right = left + BUTTON_WIDTH - 1;
        const int top = BUTTON_TOP, bottom = BUTTON_TOP + BUTTON_HEIGHT - 1;
        for (const auto& [x, y] :
             {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}, {button_x(i), button_y()}})
            EXPECT_EQ(button_at(x, y), i) << WINDOW_BUTTONS[i].label << " at " << x << "," << y;
        for (const auto& [x, y] : {std::pair{left - 1, button_y()},
                                   {right + 1, button_y()},
                                   {button_x(i), top - 1},
                                   {button_x(i), bottom + 1}})
            EXPECT_EQ(button_at(x, y), -1) << "beside " << WINDOW_BUTTONS[i].label << " at " << x << "," << y;
    }
    // The row lies on the picture, below the message line (y 425-432) and
    // the clock lines (y 412-435), where nothing else is drawn.
    EXPECT_GE(BUTTON_TOP, 410 + 18 + 8 + 2);
    EXPECT_LE(BUTTON_TOP + BUTTON_HEIGHT, PICTURE_H);
    EXPECT_LE(BUTTON_LEFT + BUTTON_STEP * (static_cast<int>(WINDOW_BUTTONS.size()) - 1) + BUTTON_WIDTH,
              PICTURE_W);
    // Nothing on the board, the panel or the thinking line is a button.
    for (const auto& [x, y] : {std::pair{100, 100}, {500, 100}, {300, 380}, {100, 412}, {500, 430}})
        EXPECT_EQ(button_at(x, y), -1) << x << "," << y;
}

TEST_F(window_test, each_button_runs_the_line_of_a_typed_command)
{
    struct button_case {
        const char* label;
        int level;
        const char* line;  // nullptr: the button runs nothing
    };
    const button_case cases[] = {
        {"New", 5, "new"},         {"Takeback", 5, "takeback"}, {"Flip", 5, "flip"},
        {"Hint", 5, "hint"},       {"Save", 5, "save"},         {"Load", 5, "load"},
        {"Level -", 5, "level 4"}, {"Level +", 5, "level 6"},   {"Level -", 1, "level 0"},
        {"Level -", 0, nullptr},   {"Level +", 8, "level 9"},   {"Level +", 9, nullptr},
        {"Level +", -1, nullptr},
    };
    for (const button_case& c : cases) {
        char line[60] = "untouched";
        const bool runs = button_line(button_named(c.label), c.level, line, sizeof line);
        EXPECT_EQ(runs, c.line != nullptr) << c.label << " at level " << c.level;
        if (c.line) {
            EXPECT_STREQ(line, c.line) << c.label << " at level " << c.level;
            EXPECT_TRUE(is_command_line(line)) << line;
        }
    }
    // The level the buttons step from is the one the game plays at.
    for (int n = 0; n < 10; ++n) {
        command(("level " + std::to_string(n)).c_str());
        EXPECT_EQ(current_level(), n);
    }
    game.base_time = 42.0f;
    EXPECT_EQ(current_level(), -1);
}

TEST_F(window_test, a_press_on_a_button_submits_its_line_in_place_of_the_typed_text)
{
    add_keys(typed("e2"));
    add_button_press(button_named("Flip"));
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "flip");
    do_command();
    EXPECT_EQ(game.orientation, -1);

    // Level + steps from the level being played.
    command("level 3");
    script.clear();
    add_button_press(button_named("Level +"));
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "level 4");

    // At level 9 Level + runs nothing: the line goes on with what is typed.
    command("level 9");
    script.clear();
    add_button_press(button_named("Level +"));
    add_keys(typed("e4", true));
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "e4");

    // The plain screen has no buttons: a press there does nothing.
    front.classic = 1;
    script.clear();
    add_keys(typed("e2"));
    add_button_press(button_named("New"));
    add_keys(typed("e4", true));
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "e2e4");
}

TEST_F(window_test, the_buttons_are_drawn_in_the_windows_font_and_the_plain_screen_has_none)
{
    draw_buttons();
    for (std::size_t i = 0; i < WINDOW_BUTTONS.size(); ++i) {
        const int left = BUTTON_LEFT + BUTTON_STEP * static_cast<int>(i);
        const char* label = WINDOW_BUTTONS[i].label;
        const int x = left + (BUTTON_WIDTH - text_width(label)) / 2, y = BUTTON_TOP + (BUTTON_HEIGHT - 8) / 2;
        // On the whole picture: the row spans the input area and the clock area.
        EXPECT_TRUE(shows_text(surface, label, x, y, INPUT_COLOUR)) << label;
        EXPECT_EQ(getpixel(surface, left, BUTTON_TOP), INFO_COLOUR) << label << "'s frame";
        EXPECT_EQ(getpixel(surface, left + BUTTON_WIDTH - 1, BUTTON_TOP + BUTTON_HEIGHT - 1), INFO_COLOUR)
            << label << "'s frame";
    }
    // classic takes them away, and the strip is bare again.
    front.classic = 1;
    draw_buttons();
    int drawn = 0;
    for (int y = BUTTON_TOP; y < BUTTON_TOP + BUTTON_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_W; ++x)
            drawn += getpixel(surface, x, y) != BACKGROUND_COLOUR;
    EXPECT_EQ(drawn, 0);
}

TEST_F(window_test, plus_and_minus_start_no_line_and_stay_inside_one)
{
    // Without a window the scale cannot change, and the keys type nothing.
    add_keys({key_code('+'), key_code('-')});
    add_keys(typed("e2-e4", true));
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "e2-e4");
    EXPECT_EQ(front.scale, 0);

    // On the plain screen they are keys like any other.
    front.classic = 1;
    script.clear();
    add_keys(typed("+-", true));
    start_script();
    read_input();
    EXPECT_STREQ(game.input_line, "+-");
}

TEST_F(window_test, a_scale_beside_the_four_is_refused_with_a_message)
{
    for (const char* line : {"scale 0", "scale 5", "scale 9"}) {
        command(line);
        EXPECT_STREQ(front.message, "The scale is 1, 2, 3 or 4") << line;
    }
    // "scale 10" and "scale" are not the command.
    command("scale 10");
    EXPECT_STREQ(front.message, "Bad Move or Command, Try 'help' ");
}

TEST(window_help, help_tells_the_table_sizes_the_first_screen_no_longer_shows)
{
    std::string out;
    if (FILE* p = popen(QUORVEL_GAME_PROGRAM " --help", "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    EXPECT_NE(out.find("  hash N      a transposition table of N megabytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("without it 262144 entries, 5242880 bytes, and a pawn\n"
                       "              table of 65536 entries, 524288 bytes)"),
              std::string::npos)
        << out;
}
