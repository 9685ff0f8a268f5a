// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the desktop: the game draws its 640x480 picture into a
// memory bitmap, and the window shows it enlarged a whole number of times,
// every picture pixel a block of N x N screen pixels. Only the part of the
// picture drawn since the last showing is copied to the screen.
#include <algorithm>
#include <string>

#include "front/front.h"
#include "game/game.h"

#include <allegro.h>

namespace {

// The part of the picture drawn since it was last shown: x1 <= x < x2,
// y1 <= y < y2; empty when x1 >= x2.
struct picture_rect {
    int x1, y1, x2, y2;
};
picture_rect changed = {0, 0, 0, 0};

// The enlarged picture, kept between showings (scales above 1 only).
BITMAP* enlarged = nullptr;

// Copies the changed part of the picture onto the screen.
void copy_to_screen(const picture_rect& r)
{
    const int s = front.scale;
    const int w = r.x2 - r.x1, h = r.y2 - r.y1;
    if (s == 1) {
        blit(front.canvas, screen, r.x1, r.y1, r.x1, r.y1, w, h);
        return;
    }
    for (int y = r.y1; y < r.y2; ++y) {
        const unsigned char* from = front.canvas->line[y];
        for (int j = 0; j < s; ++j) {
            unsigned char* to = enlarged->line[y * s + j];
            for (int x = r.x1; x < r.x2; ++x)
                std::fill_n(to + x * s, s, from[x]);
        }
    }
    blit(enlarged, screen, r.x1 * s, r.y1 * s, r.x1 * s, r.y1 * s, w * s, h * s);
}

}  // namespace

int fitting_scale(int desktop_w, int desktop_h)
{
    for (int s = MAX_SCALE; s > 1; --s)
        if (PICTURE_W * s <= desktop_w && PICTURE_H * s <= desktop_h)
            return s;
    return 1;
}

int desktop_scale(const desktop_size& desktop)
{
    // The window's frame puts a title bar above the picture; no window is
    // made taller than the screen, whatever the work area claims.
    const int w = std::min(desktop.work_w, desktop.screen_w);
    const int h = std::min(desktop.work_h, desktop.screen_h) - TITLE_BAR_HEIGHT;
    return fitting_scale(w, h);
}

int window_scale(int requested, int fits)
{
    if (requested < 1 || requested > MAX_SCALE)
        return fits;
    return std::min(requested, fits);
}

std::string scale_warning(int requested, int fits)
{
    return "Scale " + std::to_string(requested) + " does not fit; the window takes " + std::to_string(fits);
}

namespace {

// Sets a windowed mode for the picture at scale s, or a 640x480 mode of any
// kind with s 0; true when it was set.
bool set_window_mode(int s)
{
    if (s > 0)
        return set_gfx_mode(GFX_AUTODETECT_WINDOWED, PICTURE_W * s, PICTURE_H * s, 0, 0) == 0;
    return set_gfx_mode(GFX_AUTODETECT, PICTURE_W, PICTURE_H, 0, 0) == 0 ||
           (set_gfx_mode(GFX_SAFE, PICTURE_W, PICTURE_H, 0, 0) == 0 && SCREEN_W >= PICTURE_W &&
            SCREEN_H >= PICTURE_H);
}

// What a new mode needs before the picture shows in it: the enlarged copy
// of the new size, the pointer's range, the palette, the window's name.
bool prepare_mode(int scale)
{
    front.scale = scale;
    if (enlarged)
        destroy_bitmap(enlarged);
    enlarged = scale > 1 ? create_bitmap_ex(8, PICTURE_W * scale, PICTURE_H * scale) : nullptr;
    if (scale > 1 && !enlarged)
        return false;
    // Pointer positions are screen pixels; the game reads picture pixels.
    set_mouse_range(0, 0, SCREEN_W - 1, SCREEN_H - 1);
    // Allegro learns where the pointer is before it hands the pointer to
    // the window system, which would otherwise put it where Allegro
    // believed it was. The window system draws the pointer: it shows over
    // every part of the window, and the game's drawing (the XOR marks too)
    // never touches it.
    int x = 0, y = 0;
    if (pointer_in_window(&x, &y))
        position_mouse(x, y);
    show_os_cursor(MOUSE_CURSOR_ARROW);
    set_window_title(WINDOW_TITLE);
    dress_window();
    return true;
}

}  // namespace

void keep_pointer_still()
{
    // Allegro puts the pointer in the middle of a window it opens or
    // resizes, and on the window's edge when its range shrinks past it.
    // Without the driver's positioning, position_mouse changes only
    // Allegro's idea of where the pointer is.
    static MOUSE_DRIVER still;
    if (!mouse_driver || mouse_driver == &still)
        return;
    still = *mouse_driver;
    still.position = nullptr;
    mouse_driver = &still;
}

bool open_window(int scale)
{
    if (scale < 1 || scale > MAX_SCALE)
        scale = desktop_scale(query_desktop());
    set_color_depth(8);
    name_window();
    // A window of the chosen scale, or the largest smaller one the system
    // grants; then whatever 640x480 mode it offers.
    bool open = false;
    for (int s = scale; s >= 1 && !open; --s) {
        open = set_window_mode(s);
        scale = s;
    }
    if (!open) {
        scale = 1;
        open = set_window_mode(0);
    }
    if (!open)
        return false;
    front.canvas = create_bitmap_ex(8, PICTURE_W, PICTURE_H);
    if (!front.canvas || !prepare_mode(scale)) {
        close_window();
        return false;
    }
    clear_bitmap(front.canvas);
    create_areas(front.canvas);
    touch_area(front.canvas);
    return true;
}

bool change_scale(int scale)
{
    if (front.scale < 1 || !front.canvas || scale == front.scale)
        return front.scale == scale;
    const int old_scale = front.scale, wanted = scale;
    bool open = set_window_mode(scale);
    if (!open) {
        scale = old_scale;
        open = set_window_mode(scale);
    }
    if (!open || !prepare_mode(scale))
        return false;
    // The keys that asked for the change went to the window: it keeps them.
    take_focus();
    if (front.pieces)
        set_palette(static_cast<RGB*>(front.pieces[PALETTE_OBJECT].dat));
    touch_area(front.canvas);
    show_picture();
    return front.scale == wanted;
}

void close_window()
{
    destroy_areas();
    if (enlarged)
        destroy_bitmap(enlarged);
    if (front.canvas)
        destroy_bitmap(front.canvas);
    enlarged = nullptr;
    front.canvas = nullptr;
    front.scale = 0;
}

void touch(BITMAP* area, int x, int y, int w, int h)
{
    if (!area || w <= 0 || h <= 0)
        return;
    // Area coordinates clipped to the area, then picture coordinates.
    const int x1 = std::max(x, 0) + area->x_ofs, y1 = std::max(y, 0) + area->y_ofs;
    const int x2 = std::min(x + w, area->w) + area->x_ofs, y2 = std::min(y + h, area->h) + area->y_ofs;
    if (x1 >= x2 || y1 >= y2)
        return;
    if (changed.x1 >= changed.x2) {
        changed = {x1, y1, x2, y2};
        return;
    }
    changed = {std::min(changed.x1, x1), std::min(changed.y1, y1), std::max(changed.x2, x2),
               std::max(changed.y2, y2)};
}

void touch_area(BITMAP* area)
{
    if (area)
        touch(area, 0, 0, area->w, area->h);
}

void clear_area(BITMAP* area)
{
    clear_bitmap(area);
    touch_area(area);
}

void show_picture()
{
    if (changed.x1 >= changed.x2)
        return;
    const picture_rect r = changed;
    changed = {0, 0, 0, 0};
    if (front.scale < 1 || !front.canvas || !screen)
        return;
    const picture_rect whole = {0, 0, PICTURE_W, PICTURE_H};
    const picture_rect clipped = {std::max(r.x1, whole.x1), std::max(r.y1, whole.y1),
                                  std::min(r.x2, whole.x2), std::min(r.y2, whole.y2)};
    if (clipped.x1 < clipped.x2 && clipped.y1 < clipped.y2)
        copy_to_screen(clipped);
}

void request_scale(int requested)
{
    // Asked for in the middle of a line, the message takes the place of the one before.
    draw_text(front.input_area, game.blank_line, 40, 15, INPUT_COLOUR);
    if (requested < 1 || requested > MAX_SCALE) {
        show_message("The scale is 1, 2, 3 or 4", PROMPT_COLOUR);
        return;
    }
    const int fits = desktop_scale(query_desktop());
    const int scale = window_scale(requested, fits);
    if (front.scale >= 1 && !change_scale(scale)) {
        show_message(("Error - the window cannot take scale " + std::to_string(scale)).c_str(),
                     PROMPT_COLOUR);
        return;
    }
    if (requested > fits)
        show_message(scale_warning(requested, fits).c_str(), PROMPT_COLOUR);
    else
        show_message(("Scale = " + std::to_string(scale)).c_str(), INPUT_COLOUR);
}
