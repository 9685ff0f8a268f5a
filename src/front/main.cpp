// SPDX-License-Identifier: GPL-3.0-or-later
// The game's entry point: start-up, the turn loop until "quit", shut-down.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "front/datafile_check.h"
#include "front/front.h"
#include "game/command_line.h"
#include "game/data_path.h"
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

// The file the game cannot start without, and the files of its folder that
// the user may change; an installed game started where there is none of
// them works in the per-user folder.
const std::string PIECES_FILE = "cpieces.dat";
const std::vector<std::string> OWN_FILES = {"search.par", "open_bk.dat"};

// A line of at most width characters: a longer one keeps its start and
// its end, where a path names its folder, joined by "...".
std::string fit_line(const std::string& text, std::size_t width)
{
    if (text.size() <= width)
        return text;
    const std::size_t head = width / 3;
    return text.substr(0, head) + "..." + text.substr(text.size() - (width - head - 3));
}

// A menu start shows no console: a problem with the per-user folder is
// also written where the thinking line goes (80 characters wide), and
// stays there until the computer first shows its thinking.
void show_folder_problem(const std::string& problem, const std::string& folder)
{
    constexpr std::size_t WIDTH = 80;
    draw_text(front.think_area, fit_line("Error - " + problem, WIDTH).c_str(), 2, 2, PROMPT_COLOUR);
    draw_text(front.think_area, fit_line("Files are read from and saved in " + folder, WIDTH).c_str(), 2, 20,
              PROMPT_COLOUR);
    show_picture();
}

// The --help lines of "strength".
std::string strength_usage()
{
    char text[300];
    std::snprintf(text, sizeof text,
                  "  strength N  the computer plays at about N Elo (%d to %d; or max, its full\n"
                  "              strength, the default): it searches less and picks among\n"
                  "              its best few moves (the \"strength\" command sets it too)\n",
                  STRENGTH_LOWEST, STRENGTH_HIGHEST);
    return text;
}

// The --help text, with the folder this start would work in.
std::string usage()
{
    const std::string folder =
        work_folder(PIECES_FILE, OWN_FILES, data_folders(program_folder()), user_folder());
    char sizes[200];
    std::snprintf(sizes, sizeof sizes,
                  "              (the largest power-of-two number of 20-byte entries that\n"
                  "              fits; without it %d entries, %lld bytes, and a pawn\n"
                  "              table of %d entries, %lld bytes)\n",
                  hash_size, static_cast<long long>(hash_size) * 20, pawn_size,
                  static_cast<long long>(pawn_size) * 8);
    return "usage: quorvel [hash N] [scale N] [threads N] [strength N] [classic]\n"
           "Plays chess against you in a window.\n\n"
           "  hash N      a transposition table of N megabytes\n" +
           std::string(sizes) +
           "  scale N     the window at N times its size (1 to 4; by default the\n"
           "              largest that fits the desktop's work area)\n"
           "  threads N   the computer searches with N threads (1 to 64; 1 by default)\n" +
           strength_usage() +
           "  classic     the plain screen: no frames, dots, move list, buttons or\n"
           "              minutes on the clocks (the \"classic\" command switches it back)\n"
           "  --help      this text\n"
           "  --version   the version\n\n"
           "The game reads cpieces.dat, search.par and open_bk.dat from its folder, and\n"
           "\"save\" writes lastgame.gam and lastgame.pgn there (\"save NAME\" and\n"
           "\"load NAME\" write and read the PGN file NAME). Started where there is none\n"
           "of them, an installed game works in $XDG_DATA_HOME/quorvel\n"
           "(~/.local/share/quorvel).\n"
           "Folder of a start from here: " +
           (folder == "." ? "the current folder" : folder) + "\n";
}

// The first argument the game does not take, or nullptr: its arguments
// are pairs of a name and a number; *known tells a name without its number.
const char* unknown_game_argument(int argc, char** argv, bool* known)
{
    for (int i = 1; i < argc; i += 2) {
        if (std::strcmp(argv[i], CLASSIC_ARGUMENT) == 0) {
            --i;  // a word alone, not a pair
            continue;
        }
        *known = is_game_argument_name(argv[i]);
        if (!*known || i + 1 == argc)
            return argv[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = answer_help_or_version(argc, argv, "quorvel", usage().c_str()); status >= 0)
        return status;
    bool known = false;
    if (const char* argument = unknown_game_argument(argc, argv, &known))
        return unknown_argument("quorvel", argument, known);
    std::string folder_error;
    std::string folder = enter_work_folder(PIECES_FILE, OWN_FILES, data_folders(program_folder()),
                                           user_folder(), &folder_error);
    if (!folder_error.empty())
        std::fprintf(stderr, "quorvel: %s\n", folder_error.c_str());
    // "save" names the folder whenever it is not simply the one the game
    // was started in as it meant to be: the per-user folder, or the
    // current folder taken in its place.
    if (folder == "." && !folder_error.empty()) {
        std::error_code e;
        folder = std::filesystem::current_path(e).string();
    }
    if (folder != ".")
        set_save_folder(folder);
    book_file_name = data_file("open_bk.dat");

    init_game();
    game.post = 1;
    engine_startup();
    read_parameters(data_file("search.par").c_str());
    const int megabytes = hash_argument(argc, argv);
    if (megabytes >= 0)
        size_tables(megabytes);
    const int scale = scale_argument(argc, argv);
    if (scale < 0)
        std::printf("The scale is 1, 2, 3 or 4; the window takes the largest that fits the desktop\n");
    const int threads = threads_argument(argc, argv);
    if (threads < 0)
        std::printf("The threads are 1 to %d; the computer searches with one thread\n", MAX_THREADS);
    search_threads = threads > 0 ? threads : 1;
    front.classic = classic_argument(argc, argv);
    if (const char* strength = strength_argument(argc, argv)) {
        const strength_reading reading = read_strength(strength, &front.strength);
        if (reading != strength_reading::set)
            std::printf("The strength is %d to %d or max; the computer plays at %s\n", STRENGTH_LOWEST,
                        STRENGTH_HIGHEST,
                        reading == strength_reading::clamped ? strength_text(front.strength).c_str()
                                                             : "full strength");
    }

    if (allegro_init() != 0) {
        std::printf("Error opening the game window: no graphics display could be reached%s%s\n\n",
                    allegro_error[0] ? ": " : "", allegro_error);
        return 1;
    }
    if (install_keyboard() != 0)
        return fail("Error opening the game window: no keyboard\n\n");
    // Without a mouse the moves can still be typed.
    install_mouse();
    keep_pointer_still();
    latch_mouse_presses();
    // The window as large as the desktop's work area takes, or as asked
    // when that fits.
    const int fits = desktop_scale(query_desktop());
    if (scale > fits)
        std::printf("%s\n", scale_warning(scale, fits).c_str());
    if (!open_window(window_scale(scale, fits))) {
        char message[200];
        std::snprintf(message, sizeof message, "Error opening a 640x480 window of 256 colours%s%s\n\n",
                      allegro_error[0] ? ": " : "", allegro_error);
        return fail(message);
    }
    set_close_button_callback(close_button);
    // The file is checked first: the library's loader crashes on a damaged one.
    const std::string pieces = data_file(PIECES_FILE);
    if (!check_pieces_file(pieces.c_str()) || !load_pieces(pieces.c_str())) {
        close_window();
        return fail("Error loading cpieces.dat!\n\n");
    }
    clear_to_color(front.board_area, BACKGROUND_COLOUR);
    install_search_hooks();
    draw_info(false);
    // The sizes of the tables are on the first screen of the plain one
    // only; "quorvel --help" tells what "hash" does.
    if (front.classic)
        draw_table_sizes();
    if (!folder_error.empty())
        show_folder_problem(folder_error, folder);
    setup_position(game.start_fen, 'w', 1);

    while (game.running > 0)
        turn_pass();

    free_tables();
    close_window();
    release_floating_pieces();
    unload_datafile(front.pieces);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
