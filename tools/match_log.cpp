// SPDX-License-Identifier: GPL-3.0-or-later
// Reading quorvel-match logs back and totalling their games.
#include "match_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Turns the text of match logs into game records and sums those into one tally. The reader walks a
// log line by line, starts a record at each game line and attaches to it the time line that
// follows. Tallying needs only the records, so games read from several logs into the same vector
// are counted together. Endings are compared as text against this table, which is indexed by
// match_ending, so its order must follow that enum.
const char* const ending_names[ENDING_KINDS] = {
    "checkmate",
    "stalemate",
    "fifty moves",
    "repetition",
    "insufficient material",
    "move limit",
    "resignation",
    "time loss",
    "illegal move",
    "crash",
    "hang",
    "engine would not start",
};

namespace {

// "game N: engine A - engine B RESULT (ENDING), P plies", as the match
// writes it; false for any other line.
bool read_game_line(const std::string& line, logged_game& g)
{
    int number = 0, white = 0, black = 0, plies = 0, used = 0;
    char result[8];
    // The %n is not counted in sscanf's result, so four conversions can succeed without the " ("
    // being matched; used staying 0 reveals that. The longest result, "1/2-1/2", exactly fills the
    // 7 characters allowed.
    if (std::sscanf(line.c_str(), "game %d: engine %d - engine %d %7s (%n", &number, &white, &black, result,
                    &used) != 4 ||
        used == 0)
        return false;
    const std::size_t close = line.find("), ", static_cast<std::size_t>(used));
    if (close == std::string::npos || std::sscanf(line.c_str() + close, "), %d plies", &plies) != 1)
        return false;
    if (!((white == 1 && black == 2) || (white == 2 && black == 1)) || plies < 0)
        return false;
    // No check can fail after a score is set, so a rejected line leaves g untouched.
    if (std::strcmp(result, "1-0") == 0)
        g.score = 1;
    else if (std::strcmp(result, "0-1") == 0)
        g.score = -1;
    else if (std::strcmp(result, "1/2-1/2") == 0)
        g.score = 0;
    else
        return false;
    g.number = number;
    g.white_engine = white;
    g.ending = line.substr(static_cast<std::size_t>(used), close - static_cast<std::size_t>(used));
    g.plies = plies;
    g.moves.clear();
    return true;
}

const char TIME_LINE_HEAD[] = "  ms used / on the clock /";

// The entries "used/clock/..." of a time line; false when one is not a
// pair of whole numbers at least, or a number is negative where it cannot be.
bool read_time_line(const std::string& line, std::vector<logged_game::timed_move>& moves)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    std::istringstream in(line.substr(colon + 1));
    std::vector<logged_game::timed_move> read;
    for (std::string entry; in >> entry;) {
        const char* p = entry.c_str();
        char* end = nullptr;
        const long long used = std::strtoll(p, &end, 10);
        // Only the used time must not be negative; a negative clock is accepted. In "35/60000/12"
        // the pair is 35 and 60000, and what follows the second slash is ignored.
        if (end == p || *end != '/' || used < 0)
            return false;
        p = end + 1;
        const long long clock = std::strtoll(p, &end, 10);
        if (end == p || (*end != '/' && *end != '\0'))
            return false;
        read.push_back({used, clock});
    }
    // The entries are gathered in a local vector, so a bad one halfway leaves moves as it was.
    moves = std::move(read);
    return true;
}

// Where the phase of move number n (from 1) is counted.
int phase_of(long long n)
{
    // Moves 1 to 20 give 0 and move 21 gives 1; move 101 would give 5 and is held at the last
    // phase, 4.
    const long long phase = (n - 1) / 20;
    return phase < clock_use::PHASES - 1 ? static_cast<int>(phase) : clock_use::PHASES - 1;
}

}  // namespace

void read_match_log(std::istream& in, int log, std::vector<logged_game>& games)
{
    // A time line belongs to the game line that came just before it, with
    // only the move list between them.
    bool awaiting_times = false;
    for (std::string line; std::getline(in, line);) {
        logged_game g;
        if (read_game_line(line, g)) {
            g.log = log;
            games.push_back(std::move(g));
            awaiting_times = true;
        } else if (awaiting_times && line.compare(0, sizeof TIME_LINE_HEAD - 1, TIME_LINE_HEAD) == 0) {
            if (!read_time_line(line, games.back().moves))
                games.back().moves.clear();
            // A second time line for the same game is ignored. Other lines leave the flag set, so
            // the move list may come between.
            awaiting_times = false;
        }
    }
}

match_tally tally_games(const std::vector<logged_game>& games)
{
    match_tally t;
    // Starting from the largest value lets the first move seen set the minimum.
    for (int e = 0; e < 2; ++e)
        t.engine[e].least_left_ms = INT64_MAX;
    for (std::size_t n = 0; n < games.size(); ++n) {
        const logged_game& g = games[n];
        ++t.games;
        ++t.endings[g.ending];
        for (int k = TIME_LOSS; k < ENDING_KINDS; ++k)
            t.faults += g.ending == ending_names[k];
        if (g.score > 0)
            ++t.white_wins;
        else if (g.score < 0)
            ++t.black_wins;
        else
            ++t.drawn;
        const int engine1 = g.white_engine == 1 ? g.score : -g.score;
        ++(engine1 > 0 ? t.wins : engine1 < 0 ? t.losses : t.draws);
        // The loser is charged: if White won and engine 2 had White, the comparison is false and
        // index 0, engine 1, gets the loss. A drawn time loss is charged to neither, yet still
        // counts as a fault.
        if (g.ending == ending_names[TIME_LOSS] && g.score != 0)
            ++t.engine[(g.score > 0) == (g.white_engine == 1) ? 1 : 0].time_losses;

        // The engines' moves follow the random opening; a game ended by a
        // move not played (or a resignation in its place) lists that move as well.
        const bool unplayed_last = g.ending == ending_names[TIME_LOSS] ||
                                   g.ending == ending_names[ILLEGAL_MOVE] ||
                                   g.ending == ending_names[RESIGNATION];
        const long long listed = static_cast<long long>(g.moves.size());
        // With 10 plies and 5 listed moves the list starts at ply 5, counted from 0, so Black
        // moves first; after a time loss it starts at ply 6, with White.
        const long long first_ply = g.plies - (unplayed_last && listed > 0 ? listed - 1 : listed);
        // Such a game keeps its place in the score and endings but adds nothing to the clock
        // figures.
        if (listed == 0 || first_ply < 0)
            continue;
        long long own_moves[2] = {0, 0};
        std::int64_t last_left[2] = {0, 0};
        for (long long i = 0; i < listed; ++i) {
            const logged_game::timed_move& m = g.moves[static_cast<std::size_t>(i)];
            const bool white_moves = (first_ply + i) % 2 == 0;
            const int e = (white_moves ? g.white_engine : 3 - g.white_engine) - 1;
            clock_use& u = t.engine[e];
            const long long number = ++own_moves[e];
            ++u.moves;
            u.total_ms += m.used_ms;
            u.longest_ms = std::max(u.longest_ms, m.used_ms);
            u.phase_total_ms[phase_of(number)] += m.used_ms;
            ++u.phase_moves[phase_of(number)];
            u.begun_under_1s += m.clock_ms < 1000;
            u.begun_under_half_s += m.clock_ms < 500;
            last_left[e] = m.clock_ms - m.used_ms;
            // The strict comparison keeps the earliest game when several tie.
            if (last_left[e] < u.least_left_ms) {
                u.least_left_ms = last_left[e];
                u.least_left_game = n;
            }
        }
        for (int e = 0; e < 2; ++e) {
            if (own_moves[e] == 0)
                continue;
            ++t.engine[e].games;
            if (g.plies >= LONG_GAME_PLIES)
                t.engine[e].long_game_end_ms.push_back(last_left[e]);
        }
    }
    // An engine without moves still holds the starting maximum, which must not be reported as a
    // time.
    for (int e = 0; e < 2; ++e)
        if (t.engine[e].moves == 0)
            t.engine[e].least_left_ms = 0;
    return t;
}

std::int64_t median_end_clock(const clock_use& use)
{
    if (use.long_game_end_ms.empty())
        return 0;
    // nth_element reorders its range, so it works on a copy. For 40, 10, 30, 20 the index is 2 and
    // the result 30.
    std::vector<std::int64_t> v = use.long_game_end_ms;
    const std::size_t middle = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(middle), v.end());
    return v[middle];
}
