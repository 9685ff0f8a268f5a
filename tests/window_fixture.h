// SPDX-License-Identifier: GPL-3.0-or-later
// A headless game window for the tests: the five areas cut out of a memory
// bitmap, the pieces datafile of the build, a clock the test sets by hand
// and an input loop fed from a script.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "front/front.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"
#include "test_util.h"

#include <allegro.h>

// The whole of a file, or nothing when it cannot be read.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh empty folder for the files a test writes, made the current one.
class in_temp_dir {
  public:
    in_temp_dir()
    {
        char name[] = "/tmp/quorvel_window_XXXXXX";
        path_ = mkdtemp(name);
        old_ = getcwd(nullptr, 0);
        EXPECT_EQ(chdir(path_.c_str()), 0);
    }
    ~in_temp_dir()
    {
        EXPECT_EQ(chdir(old_), 0);
        std::free(old_);
        std::system(("rm -rf " + path_).c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    char* old_;
};

// The time the game's clock shows, in whole seconds.
inline std::int64_t test_now = 1000;
inline std::int64_t test_clock() { return test_now; }

// One step of scripted input: where the mouse is and which buttons are held
// while the step lasts, and the keys that arrive when it begins.
struct input_step {
    int x;
    int y;
    int buttons;
    std::vector<int> keys;
};

inline std::vector<input_step> script;
inline std::size_t script_step;
inline std::deque<int> script_keys;
// Presses and releases not yet read: where, and the press_code.
struct script_press {
    int x;
    int y;
    int button;
};
inline std::deque<script_press> script_presses;
inline int script_overrun;

// The key code readkey gives for a character, and for Enter and Backspace.
inline int key_code(char c) { return static_cast<unsigned char>(c); }
inline int enter_key() { return enter_scancode << 8 | '\r'; }
inline int backspace_key() { return backspace_scancode << 8 | '\b'; }

// The keys of a text, each as readkey gives it.
inline std::vector<int> typed(const std::string& text, bool enter = false)
{
    std::vector<int> keys;
    for (char c : text)
        keys.push_back(key_code(c));
    if (enter)
        keys.push_back(enter_key());
    return keys;
}

// Mouse position of the centre of the screen square (col, row).
inline int square_x(int col) { return BOARD_MARGIN + SQUARE_SIZE * col + SQUARE_SIZE / 2; }
inline int square_y(int row) { return BOARD_MARGIN + SQUARE_SIZE * row + SQUARE_SIZE / 2; }

// A press of the left button at the picture position (x, y): down, then up.
inline void add_press(int x, int y)
{
    script.push_back({x, y, 1, {}});
    script.push_back({x, y, 0, {}});
}

// A click on the screen square (col, row).
inline void add_click(int col, int row) { add_press(square_x(col), square_y(row)); }

// A press of the right button on the screen square (col, row).
inline void add_right_click(int col, int row)
{
    script.push_back({square_x(col), square_y(row), 2, {}});
    script.push_back({square_x(col), square_y(row), 0, {}});
}

// Keys pressed one after the other, one per pass of the input loop; with
// no keys, one pass where nothing happens.
inline void add_keys(const std::vector<int>& keys)
{
    const input_step last = script.empty() ? input_step{square_x(0), square_y(0), 0, {}} : script.back();
    if (keys.empty())
        script.push_back({last.x, last.y, 0, {}});
    for (int k : keys)
        script.push_back({last.x, last.y, 0, {k}});
}

// A step where a button goes down is a press, latched as the game's mouse
// handler latches it.
inline void enter_step(std::size_t step)
{
    const input_step& s = script[step];
    script_keys.insert(script_keys.end(), s.keys.begin(), s.keys.end());
    if (s.buttons && (step == 0 || !script[step - 1].buttons))
        script_presses.push_back({s.x, s.y, s.buttons & 2 ? PRESS_RIGHT : PRESS_LEFT});
    if (!(s.buttons & 1) && step > 0 && (script[step - 1].buttons & 1))
        script_presses.push_back({s.x, s.y, RELEASE_LEFT});
}

inline void start_script()
{
    script_step = 0;
    script_keys.clear();
    script_presses.clear();
    script_overrun = 0;
    if (!script.empty())
        enter_step(0);
}

inline int script_key_waiting() { return !script_keys.empty(); }

inline int script_read_key()
{
    const int k = script_keys.front();
    script_keys.pop_front();
    return k;
}

inline void script_read_mouse(int* x, int* y, int* buttons)
{
    const input_step& s = script.empty()
                              ? input_step{square_x(0), square_y(0), 0, {}}
                              : script[script_step < script.size() ? script_step : script.size() - 1];
    *x = s.x;
    *y = s.y;
    *buttons = script_step < script.size() ? s.buttons : 0;
}

// Moves to the next step; a loop that outlasts its script is ended with
// Enter (and the test is told) rather than left spinning.
inline void script_idle()
{
    ++script_step;
    if (script_step < script.size()) {
        enter_step(script_step);
    } else if (++script_overrun == 1000) {
        ADD_FAILURE() << "the input loop ran past its script";
        script_keys.push_back(enter_key());
    }
}

inline int script_press_waiting()
{
    for (const script_press& p : script_presses)
        if (p.button != RELEASE_LEFT)
            return 1;
    return 0;
}

inline int script_read_press(int* x, int* y)
{
    if (script_presses.empty())
        return 0;
    const script_press press = script_presses.front();
    script_presses.pop_front();
    *x = press.x;
    *y = press.y;
    return press.button;
}

inline const input_source script_input = {script_key_waiting,   script_read_key,   script_read_mouse,
                                          script_press_waiting, script_read_press, script_idle};

// Whether area shows text at (x, y) in colour on the background colour.
inline bool shows_text(BITMAP* area, const char* text, int x, int y, int colour)
{
    const int w = text_length(font, text);
    const int h = text_height(font);
    BITMAP* expected = create_bitmap_ex(8, w, h);
    textout_ex(expected, font, text, 0, 0, colour, BACKGROUND_COLOUR);
    bool same = true;
    for (int j = 0; j < h && same; ++j)
        for (int i = 0; i < w && same; ++i)
            same = getpixel(area, x + i, y + j) == getpixel(expected, i, j);
    destroy_bitmap(expected);
    return same;
}

// Whether the screen square (col, row) of the board area shows the given
// datafile object.
inline bool shows_object(int col, int row, int object)
{
    const BITMAP* image = static_cast<const BITMAP*>(front.pieces[object].dat);
    for (int y = 0; y < SQUARE_SIZE; ++y)
        for (int x = 0; x < SQUARE_SIZE; ++x)
            if (getpixel(front.board_area, BOARD_MARGIN + SQUARE_SIZE * col + x,
                         BOARD_MARGIN + SQUARE_SIZE * row + y) != getpixel(const_cast<BITMAP*>(image), x, y))
                return false;
    return true;
}

class window_test : public ::testing::Test {
  protected:
    static inline BITMAP* surface = nullptr;

    static void SetUpTestSuite()
    {
        if (surface)
            return;
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
        set_color_depth(8);
        surface = create_bitmap(640, 480);
        create_areas(surface);
        ASSERT_TRUE(load_pieces(QUORVEL_RUN_DIR "/cpieces.dat"));
        init_engine_for_tests();
        alloc_tables();
    }

    void SetUp() override
    {
        init_engine_for_tests();
        init_game();
        std::memset(searcher->pv, 0, sizeof searcher->pv);
        setup_position(game.start_fen, 'w', 1);
        clock_ticks = test_clock;
        ticks_per_second = 1;
        test_now = 1000;
        game.turn_start = 1000;
        // The window's clock poll: a ponder search stops as soon as the
        // script has a key waiting, as it would for a person.
        install_search_hooks();
        input = script_input;
        script.clear();
        start_script();
        front.hint_move = NULL_MOVE;
        front.hint_key = 0;
        front.hover_col = front.hover_row = 0;
        front.message[0] = '\0';
        front.close_requested = 0;
        front.highlight_off = 0;
        front.moves_off = 0;
        front.classic = 0;
        front.strength = STRENGTH_FULL;
        front.selected = NO_SQUARE;
        front.result[0] = '\0';
        xor_mode(0);
        clear_bitmap(surface);
    }

    void TearDown() override { xor_mode(0); }

    // Plays a move of the side to move as the human would, typed on the line.
    static void play(const char* text)
    {
        game.human_side = game.pos.side_to_move;
        std::snprintf(game.input_line, sizeof game.input_line, "%s", text);
        const int ply = game.game_ply;
        do_command();
        ASSERT_EQ(game.game_ply, ply + 1) << text << ": " << front.message;
    }

    // Runs one command line.
    static void command(const char* text)
    {
        std::snprintf(game.input_line, sizeof game.input_line, "%s", text);
        front.message[0] = '\0';
        do_command();
    }
};
