// SPDX-License-Identifier: GPL-3.0-or-later
// Playing below full strength: the table of settings by Elo figure, the
// generator of the choice, and the driver that searches less and then
// picks among the best lines.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

#include "board/board.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// The settings by Elo figure, weakest first, monotone in every column. The
// figures are measured: matches at 10 s + 0.1 s a move between the
// settings and against Fairy-Max 5.0b, taken as 1950 (README, "Playing
// strength"). A change to the search or the shipped search.par changes what
// a setting plays like, and the matches are to be run again.
//
//   elo   depth  nodes    lines spread margin
constexpr strength_setting STRENGTH_TABLE[] = {
    {800, 4, 5560, 5, 56, 190},     //
    {1000, 5, 7000, 4, 42, 151},    //
    {1200, 6, 14800, 4, 35, 128},   //
    {1400, 7, 29700, 4, 30, 110},   //
    {1600, 8, 35000, 3, 25, 94},    //
    {1800, 9, 40000, 2, 19, 77},    //
    {2000, 11, 82207, 2, 15, 64},   //
    {2200, 13, 158553, 2, 10, 49},  //
    {2400, 17, 335186, 2, 7, 36},   //
};
static_assert(STRENGTH_TABLE[0].elo == STRENGTH_LOWEST);
static_assert(std::end(STRENGTH_TABLE)[-1].elo == STRENGTH_HIGHEST);

// Scores beyond this many centipawns choose as this many: a mate is a large
// gain, but a finite one.
constexpr int CHOICE_CAP = 3000;

// The interval in milliseconds at which a move that waits to be played
// polls the clock.
constexpr int WAIT_POLL_MS = 5;

// One iteration's lines, best first.
struct line_set {
    int depth;
    int count;
    strength_line lines[MAX_LINES];
};

// The running weakened search: what the caller had, and the lines found.
struct weak_search {
    search_hooks caller;
    int caller_post;  // the caller's game.post
    int base;         // root moves the caller leaves out
    int wanted;       // lines an iteration finds
    std::uint64_t soft_nodes, hard_nodes;
    bool iteration_done;       // the last line of an iteration came, the driver's poll has not
    strength_line first_line;  // the last exact report of the first line
    int first_depth;           // and its depth
    line_set current;          // the iteration whose lines come in
    line_set finished;         // the deepest iteration with all its lines
    bool have_current, have_finished;
};

weak_search weak;

std::uint64_t next_random(strength_random& g)
{
    std::uint64_t z = (g.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Files the lines as the driver shows them: the first line's reports as
// it improves (kept for its reply), then once the iteration has finished
// lines 2 and up, each found with the lines before it left out (the first
// of those is at root_excluded[base]). The caller sees none of them: they
// would show the better moves the setting is not to play. It sees the
// line played once it is chosen.
void weak_thinking(int score, std::int64_t, std::uint64_t, int depth)
{
    const search_thread& t = *searcher;
    if (shown_line == 1) {
        if (t.root_fail == 0) {
            weak.first_line = {t.pv[0][0], t.pv[0][1], score};
            weak.first_depth = depth;
        }
    } else {
        line_set& set = weak.current;
        if (shown_line == 2) {
            const move first = t.root_excluded[weak.base];
            set.depth = depth;
            set.count = 0;
            set.lines[set.count++] = {
                first, weak.first_line.first == first ? weak.first_line.reply : NULL_MOVE, search_score};
            weak.have_current = true;
        }
        if (set.count < MAX_LINES)
            set.lines[set.count++] = {t.pv[0][0], t.pv[0][1], score};
        if (set.count >= weak.wanted) {
            weak.finished = set;
            weak.have_finished = true;
            weak.iteration_done = true;
        }
    }
}

// Shows the caller the line played, as the one line of the search.
void show_line_played(const strength_line& line, int depth, std::int64_t start)
{
    search_thread& t = *searcher;
    if (t.pv[0][0] != line.first) {
        t.pv[0][0] = line.first;
        t.pv[0][1] = line.reply;
        t.pv[0][2] = NULL_MOVE;
    }
    if (!weak.caller_post || line.first == NULL_MOVE)
        return;
    const int fail = t.root_fail, lines = multi_pv;
    t.root_fail = 0;
    multi_pv = 1;
    shown_line = 1;
    weak.caller.show_thinking(line.score, start, searched_nodes(), depth);
    multi_pv = lines;
    t.root_fail = fail;
}

// The poll of a weakened search: past its nodes the search ends, at once
// past the hard limit, after an iteration past the soft one; otherwise the
// caller's poll decides.
int weak_poll()
{
    const std::uint64_t nodes = searched_nodes();
    if (weak.iteration_done) {
        // The driver's poll after the iteration's lines.
        weak.iteration_done = false;
        if (nodes >= weak.soft_nodes)
            return 1;
    }
    if (nodes >= weak.hard_nodes)
        return 1;
    return weak.caller.poll_clock();
}

int allowed_root_moves(const position& root)
{
    int count = 0;
    for (const move m : legal_moves(root))
        if (!root_excludes(m))
            ++count;
    return count;
}

}  // namespace

strength_random strength_generator{
    static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
    static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
        0x2545f4914f6cdd1dULL};

void seed_strength(std::uint64_t seed) { strength_generator.state = seed; }

double strength_uniform(strength_random& g) { return static_cast<double>(next_random(g) >> 11) * 0x1.0p-53; }

strength_setting strength_at(int elo)
{
    if (is_full_strength(elo))
        return {STRENGTH_FULL, MAX_ITERATIONS, 0, 1, 0, 0};
    elo = std::clamp(elo, STRENGTH_LOWEST, STRENGTH_HIGHEST);
    const strength_setting* row = STRENGTH_TABLE;
    while (row + 2 < std::end(STRENGTH_TABLE) && row[1].elo <= elo)
        ++row;
    const strength_setting& a = row[0];
    const strength_setting& b = row[1];
    const double f = static_cast<double>(elo - a.elo) / (b.elo - a.elo);
    const auto mix = [f](int low, int high) { return static_cast<int>(std::lround(low + f * (high - low))); };
    strength_setting s;
    s.elo = elo;
    s.depth = mix(a.depth, b.depth);
    s.nodes = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(a.nodes) *
                     std::pow(static_cast<double>(b.nodes) / static_cast<double>(a.nodes), f)));
    s.lines = mix(a.lines, b.lines);
    s.spread = mix(a.spread, b.spread);
    s.margin = mix(a.margin, b.margin);
    return s;
}

int choose_line(const strength_line* lines, int count, const strength_setting& s, strength_random& g)
{
    count = std::clamp(count, 1, MAX_LINES);
    const auto value = [&](int i) { return std::clamp(lines[i].score, -CHOICE_CAP, CHOICE_CAP); };
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (value(i) > value(best))
            best = i;
    if (s.spread <= 0)
        return best;
    double weights[MAX_LINES];
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const int loss = value(best) - value(i);
        weights[i] = loss > s.margin ? 0.0 : std::exp(-static_cast<double>(loss) / s.spread);
        total += weights[i];
    }
    double r = strength_uniform(g) * total;
    for (int i = 0; i < count; ++i) {
        if (r < weights[i])
            return i;
        r -= weights[i];
    }
    return best;
}

std::int64_t strength_think_time(std::int64_t budget, strength_random& g)
{
    if (budget <= 0)
        return 0;
    return budget / 4 + static_cast<std::int64_t>(strength_uniform(g) * static_cast<double>(budget / 4));
}

move think_at_strength(position root, std::int64_t budget, int game_ply, int elo, std::int64_t think_time)
{
    if (is_full_strength(elo))
        return think_ticks(root, budget, game_ply);

    const strength_setting s = strength_at(elo);
    search_thread& t = *searcher;
    const std::int64_t started = clock_ticks();

    weak = weak_search{};
    weak.caller = hooks;
    weak.caller_post = game.post;
    weak.base = t.root_excluded_count;
    weak.wanted = std::min(s.lines, std::max(allowed_root_moves(root), 1));
    weak.soft_nodes = s.nodes;
    weak.hard_nodes = 4 * s.nodes;

    const int saved_depth = depth_limit, saved_lines = multi_pv, saved_threads = search_threads;
    const int saved_period = poll_period;
    // The node limits end a weakened search; its time stays unscaled. It
    // prunes as its settings were measured with: the static null move
    // unguarded, every capture searched, and the hash move ordered as it was.
    int* const full_strength_keys[] = {&TIME_STABLE, &TIME_CHANGED, &STATIC_NULL_ATTACKERS, &SEE_PRUNE_DEPTH,
                                       &OWN_HASH_MOVE};
    int saved_keys[std::size(full_strength_keys)];
    for (std::size_t i = 0; i < std::size(full_strength_keys); ++i) {
        saved_keys[i] = *full_strength_keys[i];
        *full_strength_keys[i] = 0;
    }
    depth_limit = std::min(depth_limit, s.depth);
    multi_pv = weak.wanted;
    search_threads = 1;
    // Often enough for the node limits to hold.
    poll_period = std::clamp(static_cast<int>(s.nodes / 16), 64, poll_period);
    game.post = 1;
    hooks = search_hooks{weak_poll, weak_thinking};

    const move searched = think_ticks(root, budget, game_ply);

    hooks = weak.caller;
    game.post = weak.caller_post;
    poll_period = saved_period;
    for (std::size_t i = 0; i < std::size(full_strength_keys); ++i)
        *full_strength_keys[i] = saved_keys[i];
    search_threads = saved_threads;
    multi_pv = saved_lines;
    depth_limit = saved_depth;

    // The line played: the search's own, unless the choice falls on
    // another of the lines.
    strength_line played = weak.first_line;
    int played_depth = weak.first_depth;
    if (played.first != searched)
        played = {searched, t.pv[0][1], search_score};
    const line_set* set = weak.have_finished ? &weak.finished : weak.have_current ? &weak.current : nullptr;
    if (set != nullptr && set->count > 1) {
        const strength_line& line = set->lines[choose_line(set->lines, set->count, s, strength_generator)];
        // A ponder search has played the expected reply on its own root.
        if (line.first != searched && (game.pondering || is_legal_move(root, line.first))) {
            played = line;
            played_depth = set->depth;
        }
    }
    show_line_played(played, played_depth, started);

    // A move found quickly still takes its time, unless the caller stops it.
    if (!game.pondering && think_time > 0)
        while (clock_ticks() - started < think_time && !hooks.poll_clock())
            std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_POLL_MS));
    return played.first;
}
