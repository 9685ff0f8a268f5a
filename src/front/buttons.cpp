// SPDX-License-Identifier: GPL-3.0-or-later
// The row of buttons under the input line and the clocks: each one runs
// the line of a typed command, so that a button does exactly what its
// command does.
#include <cstdio>
#include <cstring>

#include "front/front.h"
#include "game/game.h"

#include <allegro.h>

namespace {

// Whether the buttons are on the screen now (the plain screen has none).
bool buttons_shown = false;

// Runs draw(area, x, y) for the two areas the row spans, the input area and
// the clock area, each with its picture position: draw lays out the row in
// picture pixels less (x, y), and each area keeps its own part.
template <typename F>
void on_row(F draw)
{
    draw(front.input_area, 0, 410);
    draw(front.clock_area, 360, 410);
}

}  // namespace

int button_at(int x, int y)
{
    if (y < BUTTON_TOP || y >= BUTTON_TOP + BUTTON_HEIGHT || x < BUTTON_LEFT)
        return -1;
    const int i = (x - BUTTON_LEFT) / BUTTON_STEP;
    if (i >= static_cast<int>(WINDOW_BUTTONS.size()) || (x - BUTTON_LEFT) % BUTTON_STEP >= BUTTON_WIDTH)
        return -1;
    return i;
}

bool button_line(int i, int level, char* line, std::size_t size)
{
    if (i < 0 || i >= static_cast<int>(WINDOW_BUTTONS.size()))
        return false;
    const window_button& b = WINDOW_BUTTONS[i];
    if (b.level_step == 0) {
        std::snprintf(line, size, "%s", b.command);
        return true;
    }
    // A level beside the ten, or a step past level 0 or level 9, runs nothing.
    const int next = level + b.level_step;
    if (level < 0 || next < 0 || next > 9)
        return false;
    std::snprintf(line, size, "%s %d", b.command, next);
    return true;
}

void draw_buttons()
{
    if (front.classic) {
        if (!buttons_shown)
            return;
        on_row([](BITMAP* area, int, int ay) {
            rectfill(area, 0, BUTTON_TOP - ay, area->w - 1, BUTTON_TOP - ay + BUTTON_HEIGHT - 1,
                     BACKGROUND_COLOUR);
            touch(area, 0, BUTTON_TOP - ay, area->w, BUTTON_HEIGHT);
        });
        buttons_shown = false;
        return;
    }
    buttons_shown = true;
    for (std::size_t i = 0; i < WINDOW_BUTTONS.size(); ++i) {
        const int x = BUTTON_LEFT + BUTTON_STEP * static_cast<int>(i);
        const char* label = WINDOW_BUTTONS[i].label;
        const int text_x = x + (BUTTON_WIDTH - text_width(label)) / 2;
        const int text_y = BUTTON_TOP + (BUTTON_HEIGHT - 8) / 2;
        on_row([&](BITMAP* area, int ax, int ay) {
            rectfill(area, x - ax, BUTTON_TOP - ay, x - ax + BUTTON_WIDTH - 1,
                     BUTTON_TOP - ay + BUTTON_HEIGHT - 1, BACKGROUND_COLOUR);
            rect(area, x - ax, BUTTON_TOP - ay, x - ax + BUTTON_WIDTH - 1,
                 BUTTON_TOP - ay + BUTTON_HEIGHT - 1, INFO_COLOUR);
            textout_ex(area, font, label, text_x - ax, text_y - ay, INPUT_COLOUR, BACKGROUND_COLOUR);
            touch(area, x - ax, BUTTON_TOP - ay, BUTTON_WIDTH, BUTTON_HEIGHT);
        });
    }
}
