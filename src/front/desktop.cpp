// SPDX-License-Identifier: GPL-3.0-or-later
// The window among the others on the desktop, through Xlib: the part of the
// screen the desktop leaves to windows, and the name and icon by which a
// dock or a task bar matches the window with the game's launcher.
//
// The game's drawing and input go through Allegro; only these few requests
// go to the X server directly, on a connection of their own, so that they
// never meet Allegro's own connection and its input thread.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "front/front.h"

#include <allegro.h>

// Allegro's X11 records (the window it made) need Allegro's headers first.
#include <xalleg.h>

#include <X11/Xatom.h>

namespace {

// The window's icon: for each size its width, its height and its pixels
// 0xAARRGGBB, row by row, drawn by the pieces generator.
constexpr std::uint32_t WINDOW_ICON[] = {
#include "window_icon.inc"
};

// The window Allegro made, as the window manager sees it; 0 when there is none.
Window game_window()
{
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS)
        return 0;
    return _xwin.wm_window ? _xwin.wm_window : _xwin.window;
}

// Reads a property of 32-bit items into out; the number read.
int read_cardinals(Display* display, Window window, const char* name, long* out, int most)
{
    const Atom property = XInternAtom(display, name, True);
    if (property == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, most, False, XA_CARDINAL, &type, &format, &count,
                           &left, &data) != Success ||
        !data)
        return 0;
    int n = 0;
    if (type == XA_CARDINAL && format == 32)
        for (; n < static_cast<int>(count) && n < most; ++n)
            out[n] = reinterpret_cast<long*>(data)[n];  // Xlib hands 32-bit items over as longs
    XFree(data);
    return n;
}

}  // namespace

desktop_size query_desktop()
{
    desktop_size d{};
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        int w = 0, h = 0;
        if (get_desktop_resolution(&w, &h) == 0)
            d = {w, h, w, h, false};
        return d;
    }
    const int number = DefaultScreen(display);
    d.screen_w = d.work_w = DisplayWidth(display, number);
    d.screen_h = d.work_h = DisplayHeight(display, number);
    // The window manager publishes the work area of every virtual desktop
    // (x, y, width, height each); the current desktop's counts.
    const Window root = RootWindow(display, number);
    long current = 0;
    if (read_cardinals(display, root, "_NET_CURRENT_DESKTOP", &current, 1) != 1 || current < 0 ||
        current > 63)
        current = 0;
    long area[256];
    const int n = read_cardinals(display, root, "_NET_WORKAREA", area, 256);
    if (n >= 4 * (current + 1) && area[4 * current + 2] > 0 && area[4 * current + 3] > 0) {
        d.work_w = static_cast<int>(area[4 * current + 2] < INT_MAX ? area[4 * current + 2] : INT_MAX);
        d.work_h = static_cast<int>(area[4 * current + 3] < INT_MAX ? area[4 * current + 3] : INT_MAX);
        d.has_work_area = true;
    }
    XCloseDisplay(display);
    return d;
}

void name_window()
{
    // Allegro gives its windows this class when it makes them.
    xwin_set_window_name(WINDOW_NAME, WINDOW_CLASS);
}

void dress_window()
{
    const Window window = game_window();
    if (!window)
        return;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    char name[32], class_name[32];
    std::snprintf(name, sizeof name, "%s", WINDOW_NAME);
    std::snprintf(class_name, sizeof class_name, "%s", WINDOW_CLASS);
    XClassHint hint = {name, class_name};
    XSetClassHint(display, window, &hint);
    // Xlib takes 32-bit items as longs.
    static long icon[sizeof WINDOW_ICON / sizeof WINDOW_ICON[0]];
    for (std::size_t i = 0; i < std::size(WINDOW_ICON); ++i)
        icon[i] = static_cast<long>(WINDOW_ICON[i]);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(icon),
                    static_cast<int>(std::size(icon)));
    XCloseDisplay(display);
}

bool pointer_in_window(int* x, int* y)
{
    const Window window = system_driver && system_driver->id == SYSTEM_XWINDOWS ? _xwin.window : 0;
    if (!window)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0;
    unsigned int buttons = 0;
    XWindowAttributes attributes;
    const bool inside = XQueryPointer(display, window, &root, &child, &root_x, &root_y, x, y, &buttons) &&
                        XGetWindowAttributes(display, window, &attributes) && *x >= 0 && *y >= 0 &&
                        *x < attributes.width && *y < attributes.height;
    XCloseDisplay(display);
    return inside;
}

namespace {

// Errors on the game's own connection are answered here, not by Xlib's
// default handler, which would end the program.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

void take_focus()
{
    const Window window = game_window();
    if (!window)
        return;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // The window is shown again once Allegro has set the mode; only a
    // window on the screen can have the keyboard.
    XWindowAttributes attributes{};
    for (int i = 0; i < 100; ++i) {
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            break;
        rest(10);
    }
    if (attributes.map_state == IsViewable) {
        XSync(display, False);
        const auto previous = XSetErrorHandler(ignore_error);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
}
