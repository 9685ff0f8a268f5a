// SPDX-License-Identifier: GPL-3.0-or-later
// The games of quorvel-match logs read back and totalled: the score with
// its Elo, how each engine ended its games, and how it used its clock.
// Several logs of one setup (runs with different seeds) add up to one
// match, so a long match can be played in parts and reported whole.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

// How a game of a match ended: by the rules, by the match's adjudication,
// or by an engine's fault (from TIME_LOSS on). The log names each ending.
enum match_ending {
    CHECKMATE,
    STALEMATE,
    FIFTY_MOVES,
    REPETITION,
    INSUFFICIENT_MATERIAL,
    MOVE_LIMIT,
    RESIGNATION,  // an xboard engine resigned
    TIME_LOSS,
    ILLEGAL_MOVE,
    CRASH,
    HANG,
    NO_ENGINE,
    ENDING_KINDS,
};

extern const char* const ending_names[ENDING_KINDS];

// One game as a log records it.
struct logged_game {
    int log = 0;           // which of the logs read it
    int number = 0;        // its number in that log
    int white_engine = 1;  // 1 or 2
    int score = 0;         // +1 White won, 0 drawn, -1 Black won
    std::string ending;    // "checkmate", "time loss", ...
    int plies = 0;         // half-moves played, the random opening included
    // The engines' moves in order: milliseconds used, and the clock (or the
    // fixed time) the move began with. A time loss or an illegal move ends
    // the list with the move that was not played. Empty when the log has
    // no readable time line for the game.
    struct timed_move {
        std::int64_t used_ms;
        std::int64_t clock_ms;
    };
    std::vector<timed_move> moves;
};

// Reads the games of one log, appending them to games with log as their
// log's number; lines that are neither a game's line nor its time line are
// passed over.
void read_match_log(std::istream& in, int log, std::vector<logged_game>& games);

// The clock use of one engine over the games of a tally.
struct clock_use {
    int games = 0;  // games with time data
    long long moves = 0;
    std::int64_t total_ms = 0;
    std::int64_t longest_ms = 0;
    std::int64_t least_left_ms = 0;   // least time left after a move (0 without moves)
    std::size_t least_left_game = 0;  // the game it came in, as an index of the games tallied
    int begun_under_1s = 0;           // moves begun with less than a second on the clock
    int begun_under_half_s = 0;
    // The average move by the engine's move number: 1-20, 21-40, 41-60,
    // 61-80 and from 81 on.
    static constexpr int PHASES = 5;
    std::int64_t phase_total_ms[PHASES] = {};
    long long phase_moves[PHASES] = {};
    // The clock after the engine's last move, in games of at least
    // LONG_GAME_PLIES half-moves.
    std::vector<std::int64_t> long_game_end_ms;
    int time_losses = 0;  // losses on time charged to the engine
};

// Games of at least this many half-moves count as long.
constexpr int LONG_GAME_PLIES = 120;

struct match_tally {
    int games = 0;
    int wins = 0, draws = 0, losses = 0;  // engine 1's
    int white_wins = 0, black_wins = 0, drawn = 0;
    std::map<std::string, int> endings;
    int faults = 0;  // games ended by an engine's fault
    clock_use engine[2];
};

match_tally tally_games(const std::vector<logged_game>& games);

// The middle value of the long games' end clocks (the upper middle of an
// even count); 0 when there are none.
std::int64_t median_end_clock(const clock_use& use);
