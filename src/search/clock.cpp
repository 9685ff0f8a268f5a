// SPDX-License-Identifier: GPL-3.0-or-later
// The search's clock and its hooks to whoever runs it, with the text of the
// thinking line and of the clock lines for the displays that show them.
#include <cstdio>
#include <ctime>

#include "board/board.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// The default hooks: never stop, show nothing.
int no_poll() { return 0; }
void no_thinking(int, std::int64_t, std::uint64_t, int) {}

// Appends formatted text at buf + used, never past size, and moves used on.
template <typename... Args>
void append(char* buf, int size, int& used, const char* format, Args... args)
{
    if (used >= size - 1)
        return;
    const int n = std::snprintf(buf + used, static_cast<std::size_t>(size - used), format, args...);
    if (n > 0)
        used = used + n < size - 1 ? used + n : size - 1;
}

}  // namespace

std::int64_t system_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::int64_t (*clock_ticks)() = system_seconds;
std::int64_t ticks_per_second = 1;

const search_hooks quiet_hooks = {no_poll, no_thinking};
search_hooks hooks = quiet_hooks;

int poll_clock() { return hooks.poll_clock(); }

void show_thinking(int score, std::int64_t start, std::uint64_t nodes, int depth)
{
    hooks.show_thinking(score, start, nodes, depth);
}

int format_thinking(char* buf, int size, int score, int seconds, std::uint64_t nodes, int depth)
{
    if (size <= 0)
        return 0;
    buf[0] = '\0';
    int used = 0;
    if (searcher->root_fail == 1) {
        append(buf, size, used, " %2i.    ++  ", depth);
    } else if (searcher->root_fail == -1) {
        append(buf, size, used, " %2i   --  ", depth);
        return used;
    } else if (!is_mate_score(score)) {
        // Precision 0: a score of 0 prints as blanks.
        append(buf, size, used, " %2i.  %5.i ", depth, score);
    } else if (score > 0) {
        append(buf, size, used, " %2i.  MATE+ ", depth);
    } else {
        append(buf, size, used, " %2i.  MATE- ", depth);
    }
    append(buf, size, used, " %4i %8llu  ", seconds, static_cast<unsigned long long>(nodes));
    for (int i = 0; i < 10 && searcher->pv[0][i] != NULL_MOVE; ++i) {
        const move m = searcher->pv[0][i];
        append(buf, size, used, " %c%i%c%i", 'a' + file_of(move_from(m)), rank_of(move_from(m)) + 1,
               'a' + file_of(move_to(m)), rank_of(move_to(m)) + 1);
    }
    return used;
}

int format_clocks(char* white_line, char* black_line, int size, int elapsed)
{
    if (size <= 0)
        return 0;
    white_line[0] = black_line[0] = '\0';
    int white = static_cast<int>(game.clock[WHITE]);
    int black = static_cast<int>(game.clock[BLACK]);
    if (game.pos.side_to_move == WHITE) {
        white = static_cast<int>(game.clock[WHITE] - static_cast<float>(elapsed));
    } else {
        // Black to move at half-move 1 only happens before any clock runs.
        if (game.game_ply <= 1)
            return 0;
        black = static_cast<int>(game.clock[BLACK] - static_cast<float>(elapsed));
    }
    std::snprintf(white_line, static_cast<std::size_t>(size), "White Time: %4i seconds", white);
    std::snprintf(black_line, static_cast<std::size_t>(size), "Black Time: %4i seconds", black);
    return 1;
}

int ponder_interrupted(int key_waiting, int mouse_x, int mouse_y)
{
    if (!game.pondering)
        return 0;
    if (key_waiting)
        return 1;
    const int dx = mouse_x - game.ponder_mouse_x;
    const int dy = mouse_y - game.ponder_mouse_y;
    return dx < -1 || dx > 1 || dy < -1 || dy > 1;
}
