// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-soak-game: plays whole games through the game window's own logic
// (commands, the turn loop in both mode, make_game_move, takeback), headless
// on a memory bitmap, and checks every half-move against the rules: the move
// was legal, the position stayed sound, every end of game was a real one
// (or the full history), and the program's memory stayed flat from game to
// game. A soak tool, not part of the test suite.
//
//   quorvel-soak-game [--games N] [--seed S] [--level L] [--clock tick|real]
//                     [--tick-reads N] [--long-every K] [--blocked-every K] [--takeback-every K]
//                     [--pieces FILE] [--max-growth KB] [--quiet]
//
// Every K-th game of --long-every plays on past a draw by repetition or by
// the fifty-move rule, to the end of the history, and then checks that no
// move is taken beyond it and that a takeback from there replays the whole
// game. Every K-th game of --blocked-every starts from a blocked or drawn
// position, where the search shuffles its pieces. The clock "tick" is a
// fake one that moves one second every --tick-reads readings (1 by
// default), so that a search ends after a number of clock checks set by
// its budget; "real" is the system's.
//
// The exit status is 0 when every check held, 1 when one failed, 2 for a
// bad command line or a missing pieces datafile.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "front/front.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"
#include "tool_util.h"

#include <allegro.h>

namespace {

// Piece placements of the blocked and drawn starts: locked pawns with bare
// kings, locked pawns with pieces, a rook ending, queens alone, and two
// where no side can ever mate, so that the game runs to its full history.
const char* const blocked_starts[] = {
    "4k3/8/8/p1p1p1p1/P1P1P1P1/8/8/4K3",
    "r1b1k2r/pp1n1ppp/2p5/3p4/3P4/2P5/PP1N1PPP/R1B1K2R",
    "4k3/4r3/8/8/8/8/4R3/4K3",
    "3qk3/8/8/8/8/8/8/3QK3",
    "4k3/8/8/8/8/8/8/3BK3",
    "2b1k3/8/8/8/8/8/8/2B1K3",
};
constexpr int BLOCKED_STARTS = sizeof blocked_starts / sizeof blocked_starts[0];
const char* const STANDARD_START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

struct soak_options {
    int games = 20;
    unsigned seed = 1;
    int level = 0;
    int clock_kind = 1;  // 1 tick, 2 real
    int tick_reads = 1;
    int long_every = 2;
    int blocked_every = 3;
    int takeback_every = 4;
    long max_growth_kb = 1024;
    std::string pieces = "cpieces.dat";
    bool quiet = false;
};

soak_options options;

// ---- The headless window ---------------------------------------------------------

// The time the fake clock shows, in seconds, and its readings since it last moved.
std::int64_t soak_now = 1000;
int soak_reads = 0;
std::int64_t ticking_clock()
{
    if (++soak_reads >= options.tick_reads) {
        soak_reads = 0;
        ++soak_now;
    }
    return soak_now;
}

// Input with nothing in it: no key ever waits and the mouse never moves, so
// both mode is never interrupted.
int no_key() { return 0; }
int read_no_key() { return 0; }
void still_mouse(int* x, int* y, int* buttons)
{
    *x = 40;
    *y = 40;
    *buttons = 0;
}
int no_press(int*, int*) { return 0; }
void no_idle() {}
const input_source no_input = {no_key, read_no_key, still_mouse, no_key, no_press, no_idle};

// Runs one command line as if typed.
void command(const char* text)
{
    std::snprintf(game.input_line, sizeof game.input_line, "%s", text);
    do_command();
}

// ---- Checks --------------------------------------------------------------------------

// The counts of one run.
struct soak_totals {
    int games = 0;
    long long half_moves = 0;
    int endings[7] = {};  // by ending_kind
    int played_past = 0;  // draws played on in long games
    int takebacks = 0;
    int refused_past_end = 0;  // moves refused beyond the full history
    int longest = 0;
    int failures = 0;
};

enum ending_kind { WHITE_MATES, BLACK_MATES, STALEMATE, FIFTY, REPETITION, TOO_LONG, OTHER_ENDING };
const char* const ending_names[] = {"White mates", "Black mates",   "stalemate", "fifty moves",
                                    "repetition",  "game too long", "other"};

soak_totals totals;

// Reports a failed check of game number g.
void fail(int g, const std::string& what)
{
    ++totals.failures;
    std::printf("game %d, half-move %d: %s\n", g, game.game_ply, what.c_str());
    std::printf("  position %s; message \"%s\"\n", position_to_fen(game.pos).c_str(), front.message);
    std::fflush(stdout);
}

// The ending named at the end of the game's message.
ending_kind ending_of(const char* text)
{
    if (std::strstr(text, "{White Mates}"))
        return WHITE_MATES;
    if (std::strstr(text, "{Black Mates}"))
        return BLACK_MATES;
    if (std::strstr(text, "{Stalemate}"))
        return STALEMATE;
    if (std::strstr(text, "{50 moves}"))
        return FIFTY;
    if (std::strstr(text, "{Draw by Rep}"))
        return REPETITION;
    if (std::strstr(text, "{Game too long}"))
        return TOO_LONG;
    return OTHER_ENDING;
}

// How often the position after the last half-move stood earlier in the
// game, from the keys the driver kept itself (after each half-move).
int earlier_occurrences(const std::vector<std::uint64_t>& keys)
{
    int seen = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i)
        if (keys[i] == keys.back())
            ++seen;
    return seen;
}

// Checks the half-move just played from before: legal there, recorded in
// the history, leading to a sound position. Returns false on a failure.
bool check_move(int g, const position& before, int ply)
{
    const move m = game.move_history[ply - 1];
    move_list list;
    gen_moves(before, list);
    bool generated = false;
    for (int i = 0; i < list.count; ++i)
        generated = generated || list.entries[i].move == m;
    position after = before;
    if (!generated || !make_move(after, m)) {
        fail(g, "the move " + coordinate_text(m) + " is not legal in " + position_to_fen(before));
        return false;
    }
    if (after.key != game.pos.key) {
        fail(g, "the game's position is not the one " + coordinate_text(m) + " leads to");
        return false;
    }
    std::string why;
    if (!position_is_ok(game.pos, &why)) {
        fail(g, "unsound position: " + why);
        return false;
    }
    if (game.key_history[ply - 1] != repetition_key(game.pos)) {
        fail(g, "the key history does not hold the new position");
        return false;
    }
    return true;
}

// Checks that the game stands as the rules say after a half-move: over
// exactly when a rule (or the full history) ends it, with the right
// message. keys holds the key after every half-move so far. Returns the
// ending, or -1 while the game goes on; -2 after a failure.
int check_ending(int g, const std::vector<std::uint64_t>& keys)
{
    const int played = game.game_ply - 1;
    const int status = mate_status(game.pos);
    const bool fifty = game.pos.fifty_count == 100;
    const bool repeated = earlier_occurrences(keys) >= 2;
    if (!game.game_over) {
        if (status != 0 || fifty || repeated || played >= MAX_GAME_PLY) {
            fail(g, "the game goes on although a rule ends it");
            return -2;
        }
        return -1;
    }
    const ending_kind kind = ending_of(game.text_buf);
    bool right = false;
    switch (kind) {
    case WHITE_MATES: right = status == 1 && game.pos.side_to_move == BLACK; break;
    case BLACK_MATES: right = status == 1 && game.pos.side_to_move == WHITE; break;
    case STALEMATE: right = status == 2; break;
    case FIFTY: right = status == 0 && fifty; break;
    case REPETITION: right = status == 0 && !fifty && repeated; break;
    case TOO_LONG: right = status == 0 && !fifty && !repeated && played == MAX_GAME_PLY; break;
    case OTHER_ENDING: break;
    }
    if (!right) {
        fail(g, std::string("the game ended wrongly: \"") + game.text_buf + "\"");
        return -2;
    }
    return kind;
}

// Checks that the game's position is the one its recorded moves lead to
// from the start, after a takeback.
bool check_replay(int g, const std::vector<std::uint64_t>& keys)
{
    const int played = game.game_ply - 1;
    const std::uint64_t expected = played == 0 ? 0 : keys[static_cast<std::size_t>(played - 1)];
    if (played > 0 && game.pos.key != expected) {
        fail(g, "after the takeback the position is not the one of half-move " + std::to_string(played));
        return false;
    }
    std::string why;
    if (!position_is_ok(game.pos, &why)) {
        fail(g, "unsound position after the takeback: " + why);
        return false;
    }
    return true;
}

// One turn of the computer in both mode, checked. Returns false when the
// game cannot go on (a failure).
bool computer_turn(int g, std::vector<std::uint64_t>& keys)
{
    const position before = game.pos;
    const int ply = game.game_ply;
    turn_pass();
    if (game.game_ply != ply + 1) {
        fail(g, "no move was played");
        return false;
    }
    if (!check_move(g, before, ply))
        return false;
    keys.push_back(game.pos.key);
    ++totals.half_moves;
    return true;
}

// Plays game number g (from 1) to its end and checks it.
void play_game(int g)
{
    std::mt19937 rng(options.seed * 7919u + static_cast<unsigned>(g));
    const bool long_game = options.long_every > 0 && g % options.long_every == 0;
    const bool blocked = options.blocked_every > 0 && g % options.blocked_every == 0;
    const bool takebacks = options.takeback_every > 0 && g % options.takeback_every == 0;

    const char* start = blocked ? blocked_starts[rng() % BLOCKED_STARTS] : STANDARD_START;
    std::snprintf(game.start_fen, sizeof game.start_fen, "%s", start);
    command("new");
    std::vector<std::uint64_t> keys;  // the key after each half-move

    // A few random half-moves typed by the "human" give every game its own
    // opening.
    std::uniform_int_distribution<int> opening(2, 6);
    const int random_plies = opening(rng);
    for (int i = 0; i < random_plies && !game.game_over; ++i) {
        const std::vector<move> legal = legal_moves(game.pos);
        if (legal.empty())
            break;
        std::uniform_int_distribution<std::size_t> pick(0, legal.size() - 1);
        const move m = legal[pick(rng)];
        const position before = game.pos;
        const int ply = game.game_ply;
        game.human_side = game.pos.side_to_move;
        command(coordinate_text(m).c_str());
        if (game.game_ply != ply + 1) {
            fail(g, "the typed move " + coordinate_text(m) + " was not played");
            return;
        }
        if (!check_move(g, before, ply))
            return;
        keys.push_back(game.pos.key);
        ++totals.half_moves;
        if (check_ending(g, keys) == -2)
            return;
    }

    command("both");
    bool limit_checked = false;
    int ending = game.game_over ? ending_of(game.text_buf) : -1;
    for (;;) {
        if (game.game_over) {
            // The last half-move the history holds may also be a draw; it
            // is the end of the history all the same.
            const bool at_limit = game.game_ply - 1 >= MAX_GAME_PLY;
            const bool draw_to_play_past = ending == FIFTY || ending == REPETITION;
            if (long_game && draw_to_play_past && !at_limit) {
                ++totals.played_past;
                game.game_over = 0;
            } else if (long_game && at_limit && !limit_checked) {
                // Nothing is taken beyond the history, and a takeback from
                // its very end replays the whole game.
                limit_checked = true;
                game.game_over = 0;
                const position before = game.pos;
                const int ply = game.game_ply;
                turn_pass();
                if (game.game_ply != ply || game.pos.key != before.key) {
                    fail(g, "a move was taken beyond the end of the history");
                    return;
                }
                ++totals.refused_past_end;
                command("takeback");
                ++totals.takebacks;
                keys.resize(static_cast<std::size_t>(game.game_ply - 1));
                if (!check_replay(g, keys))
                    return;
            } else {
                break;
            }
        }
        if (takebacks && game.game_ply > 3 && rng() % 40 == 0) {
            command("takeback");
            ++totals.takebacks;
            keys.resize(static_cast<std::size_t>(game.game_ply - 1));
            if (!check_replay(g, keys))
                return;
            command("both");
        }
        if (!computer_turn(g, keys))
            return;
        ending = check_ending(g, keys);
        if (ending == -2)
            return;
    }
    ++totals.endings[ending];
    ++totals.games;
    if (game.game_ply - 1 > totals.longest)
        totals.longest = game.game_ply - 1;
    if (!options.quiet) {
        std::printf("game %d: %s%s, %d half-moves: %s\n", g, blocked ? "blocked start, " : "",
                    long_game ? "played past draws" : "to the first ending", game.game_ply - 1,
                    game.text_buf);
        std::fflush(stdout);
    }
}

// The command line's form.
constexpr const char* USAGE =
    "usage: quorvel-soak-game [--games N] [--seed S] [--level L] [--clock tick|real]\n"
    "                         [--tick-reads N] [--long-every K] [--blocked-every K] [--takeback-every K]\n"
    "                         [--pieces FILE] [--max-growth KB] [--quiet]\n";

// Reads the command line into options.
options_result read_options(int argc, char** argv)
{
    option_reader r = start_options(argc, argv);
    while (next_option(r)) {
        if (number(r, "--games", 1, 1000000, options.games) ||
            number(r, "--seed", 0, 4294967295LL, options.seed) || number(r, "--level", 0, 9, options.level) ||
            number(r, "--tick-reads", 1, 1000000, options.tick_reads) ||
            number(r, "--long-every", 0, 1000000, options.long_every) ||
            number(r, "--blocked-every", 0, 1000000, options.blocked_every) ||
            number(r, "--takeback-every", 0, 1000000, options.takeback_every) ||
            number(r, "--max-growth", 0, 100000000, options.max_growth_kb))
            continue;
        if (flag(r, "--quiet")) {
            options.quiet = true;
        } else if (value(r, "--clock")) {
            const std::string c = r.value;
            options.clock_kind = c == "tick" ? 1 : c == "real" ? 2 : -1;
            check_value(r, options.clock_kind >= 0);
        } else if (value(r, "--pieces")) {
            options.pieces = r.value;
        } else {
            unknown_option(r);
        }
    }
    return options_end(r);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = usage_status(read_options(argc, argv), "quorvel-soak-game", USAGE); status >= 0)
        return status;

    init_game();
    engine_startup();
    read_optional_parameters("search.par");
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro\n");
        return 2;
    }
    set_color_depth(8);
    BITMAP* surface = create_bitmap(640, 480);
    create_areas(surface);
    if (!load_pieces(options.pieces.c_str())) {
        std::fprintf(stderr, "cannot load %s\n", options.pieces.c_str());
        return 2;
    }
    draw_info(false);
    install_search_hooks();
    input = no_input;
    clock_ticks = options.clock_kind == 1 ? ticking_clock : system_seconds;
    ticks_per_second = 1;
    game.turn_start = static_cast<int>(clock_ticks());

    char level[16];
    std::snprintf(level, sizeof level, "level %d", options.level);
    command(level);

    // Memory after the first fifth of the games is the baseline: by then
    // the tables have been written all over. Growth after it is judged by
    // its pace (tool_util.h): a plateau passes, a steady climb fails.
    const int warm_up = options.games >= 5 ? options.games / 5 : 1;
    long hwm_kb = 0;
    std::vector<long> resident_kb;
    for (int g = 1; g <= options.games; ++g) {
        play_game(g);
        long rss = 0;
        process_memory(getpid(), hwm_kb, rss);
        resident_kb.push_back(rss);
    }
    const memory_trend trend =
        memory_trend_of(resident_kb, static_cast<std::size_t>(warm_up - 1), options.max_growth_kb);
    const int middle = warm_up + (options.games - warm_up) / 2;
    if (trend.verdict == MEMORY_LEAK) {
        ++totals.failures;
        std::printf("memory grew by %ld kB over games %d-%d and %ld kB over games %d-%d: a leak\n",
                    trend.early_kb, warm_up, middle, trend.late_kb, middle, options.games);
    } else if (trend.verdict == MEMORY_UNDECIDED) {
        std::printf(
            "memory grew by %ld kB over games %d-%d and %ld kB over games %d-%d: too few games to tell"
            " a plateau from a leak (play %zu or more after game %d)\n",
            trend.early_kb, warm_up, middle, trend.late_kb, middle, options.games, MEMORY_TREND_GAMES,
            warm_up);
    }

    std::printf(
        "\nGames: %d finished of %d (level %d, clock %s)\n", totals.games, options.games, options.level,
        options.clock_kind == 1 ? ("tick every " + std::to_string(options.tick_reads) + " readings").c_str()
                                : "real");
    std::printf("Endings:");
    for (int k = 0; k <= OTHER_ENDING; ++k)
        if (totals.endings[k])
            std::printf(" %s %d;", ending_names[k], totals.endings[k]);
    std::printf("\n");
    std::printf("Half-moves: %lld, average game %.1f, longest %d\n", totals.half_moves,
                totals.games ? static_cast<double>(totals.half_moves) / totals.games : 0.0, totals.longest);
    std::printf("Draws played past: %d; takebacks: %d; moves refused beyond the history: %d\n",
                totals.played_past, totals.takebacks, totals.refused_past_end);
    static const char* const verdicts[] = {"flat", "levels off", "undecided", "a leak"};
    std::printf(
        "Memory: VmRSS %ld kB after the first game, %ld kB after game %d, %ld kB at the end, %ld kB at most;"
        " VmHWM %ld kB; growth %s\n",
        resident_kb.empty() ? 0 : resident_kb.front(),
        resident_kb.empty() ? 0 : resident_kb[static_cast<std::size_t>(warm_up - 1)], warm_up,
        resident_kb.empty() ? 0 : resident_kb.back(),
        resident_kb.empty() ? 0 : *std::max_element(resident_kb.begin(), resident_kb.end()), hwm_kb,
        verdicts[trend.verdict]);
    std::printf("Failures: %d\n", totals.failures);

    destroy_areas();
    destroy_bitmap(surface);
    unload_datafile(front.pieces);
    free_tables();
    return totals.failures ? 1 : 0;
}
