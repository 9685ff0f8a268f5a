// Stand-in for the search until it lands: plays the legal move that wins
// the most material at once, so the game window can be driven end to end.
#include <cstdio>
#include <ctime>

#include "board/board.h"
#include "game/game.h"
#include "search/search.h"

// Answers a search request by trying each legal move one ply deep and leaving a line of at most
// two moves in pv[0], which the formatter turns into text. Polling and reporting go through
// replaceable hooks that do nothing by default. The clock text and the ponder test read the shared
// game record, whose pondering flag also makes think return without a move.
move pv[SEARCH_PLIES][PV_LENGTH];
std::uint32_t node_count;
int root_fail;
move ponder_move;

std::int64_t system_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }
std::int64_t (*clock_ticks)() = system_seconds;
// Must match the unit of clock_ticks, so the two are changed together: 1000 goes with a
// millisecond clock.
std::int64_t ticks_per_second = 1;

namespace {
int no_poll() { return 0; }
void no_thinking(int, std::int64_t, std::uint32_t, int) {}
}  // namespace

const search_hooks quiet_hooks = {no_poll, no_thinking};
search_hooks hooks = quiet_hooks;
int poll_clock() { return hooks.poll_clock(); }
void show_thinking(int score, std::int64_t start, std::uint32_t nodes, int depth)
{
    hooks.show_thinking(score, start, nodes, depth);
}

int format_thinking(char* buf, int size, int score, int seconds, std::uint32_t nodes, int depth)
{
    // The precision in %5.i is zero, so a score of 0 prints as five blanks.
    int used = std::snprintf(buf, static_cast<std::size_t>(size), " %2i.  %5.i  %4i %8u  ", depth, score,
                             seconds, nodes);
    // snprintf returns the length it wanted, so used can pass size; the test then ends the loop
    // before size - used goes negative. A result of size or more means the text was cut.
    for (int i = 0; i < 10 && pv[0][i] != NULL_MOVE && used < size; ++i) {
        const move m = pv[0][i];
        used += std::snprintf(buf + used, static_cast<std::size_t>(size - used), " %c%i%c%i",
                              'a' + file_of(move_from(m)), rank_of(move_from(m)) + 1,
                              'a' + file_of(move_to(m)), rank_of(move_to(m)) + 1);
    }
    return used;
}

int format_clocks(char* white_line, char* black_line, int size, int elapsed)
{
    int white = static_cast<int>(game.clock[WHITE]);
    int black = static_cast<int>(game.clock[BLACK]);
    if (game.pos.side_to_move == WHITE) {
        white = static_cast<int>(game.clock[WHITE] - static_cast<float>(elapsed));
    } else {
        // Both buffers are left untouched here.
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
    // One unit of mouse drift is tolerated: dx = 1 keeps pondering, dx = 2 ends it.
    return dx < -1 || dx > 1 || dy < -1 || dy > 1;
}

move think(position root, int, int)
{
    static const int value[7] = {0, 100, 300, 300, 500, 900, 0};
    node_count = 0;
    if (game.pondering) {
        game.pondered = 1;
        return NULL_MOVE;
    }
    move_list list;
    gen_moves(root, list);
    move best = NULL_MOVE;
    // Below any gain, so a quiet move worth 0 is still taken; ties keep the earlier move.
    int best_score = -1;
    for (int i = 0; i < list.count; ++i) {
        position next = root;
        const move m = list.entries[i].move;
        if (!make_move(next, m))
            continue;
        // The victim is read from root because next already has the moved piece on that square.
        // 10000 puts mate above any capture.
        const int gain = value[root.board[move_to(m)].type] + (mate_status(next) == 1 ? 10000 : 0);
        if (gain > best_score) {
            best_score = gain;
            best = m;
        }
        ++node_count;
    }
    pv[0][0] = best;
    pv[0][1] = NULL_MOVE;
    if (best != NULL_MOVE) {
        position next = root;
        make_move(next, best);
        move_list replies;
        gen_moves(next, replies);
        for (int i = 0; i < replies.count; ++i) {
            position after = next;
            // Takes the first legal reply, not the best; after mate there is none and pv[0][1]
            // stays null.
            if (make_move(after, replies.entries[i].move)) {
                pv[0][1] = replies.entries[i].move;
                break;
            }
        }
    }
    pv[0][2] = NULL_MOVE;
    if (game.post)
        show_thinking(0, clock_ticks(), node_count, 1);
    poll_clock();
    return best;
}
