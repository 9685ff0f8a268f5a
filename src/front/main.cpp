// The game's entry point: start-up, the turn loop until "quit", shut-down.
#include <cstdio>

#include "board/board.h"
#include "eval/eval.h"
#include "front/datafile_check.h"
#include "front/front.h"
#include "game/game.h"
#include "search/search.h"

#include <allegro.h>

namespace {

// The window's close button ends the game as "quit" would.
void close_button() { front.close_requested = 1; }

// Leaves graphics mode and reports a start-up failure on the console.
int fail(const char* message)
{
    allegro_exit();
    std::printf("%s", message);
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    init_game();
    game.post = 1;
    engine_startup();
    read_parameters();
    const int megabytes = hash_argument(argc, argv);
    if (megabytes >= 0)
        size_tables(megabytes);
    const int scale = scale_argument(argc, argv);
    if (scale < 0)
        std::printf("The scale is 1, 2, 3 or 4; the window takes the largest that fits the desktop\n");

    if (allegro_init() != 0) {
        std::printf("Error opening the game window: no graphics display could be reached%s%s\n\n",
                    allegro_error[0] ? ": " : "", allegro_error);
        return 1;
    }
    if (install_keyboard() != 0)
        return fail("Error opening the game window: no keyboard\n\n");
    // Without a mouse the moves can still be typed.
    install_mouse();
    latch_mouse_presses();
    if (!open_window(scale)) {
        char message[200];
        std::snprintf(message, sizeof message, "Error opening a 640x480 window of 256 colours%s%s\n\n",
                      allegro_error[0] ? ": " : "", allegro_error);
        return fail(message);
    }
    // The window system draws the pointer: it shows over every part of the
    // window, and the game's drawing (the XOR marks too) never touches it.
    show_os_cursor(MOUSE_CURSOR_ARROW);
    set_window_title("Quorvel");
    set_close_button_callback(close_button);
    // The file is checked first: the library's loader crashes on a damaged one.
    if (!check_pieces_file("cpieces.dat") || !load_pieces("cpieces.dat")) {
        close_window();
        return fail("Error loading cpieces.dat!\n\n");
    }
    clear_to_color(front.board_area, BACKGROUND_COLOUR);
    install_search_hooks();
    draw_info(false);
    draw_table_sizes();
    setup_position(game.start_fen, 'w', 1);

    while (game.running > 0)
        turn_pass();

    free_tables();
    close_window();
    unload_datafile(front.pieces);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
