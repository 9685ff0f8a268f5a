// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the opening-lines text the shipped book is built from, out of a
// table of named opening lines (eco, name, moves) and a file of games, and
// checks the moves the book would play with the engine's own search.
//
// The named lines decide which moves the book may hold; each is written
// three times, so that every named line is in the book to its end. A game
// counts only as long as it follows moves that some named line plays from
// the same position, so the games add how often a line is chosen, not new
// moves. From each position only the ten most frequent moves are kept (a
// record holds ten) and only moves chosen in at least one line of a hundred.
// Then every move the book would play (a weight of three or more) is
// searched from the position it leads to; a move after which the side that
// played it stands worse than the threshold is cut from every line, with
// the rest of those lines, and all of it runs again until nothing is cut.
//
// usage: quorvel-book-lines make openings.tsv games.pgn out.txt [depth] [threshold] [workers]
//        quorvel-book-lines check lines.txt [depth] [threshold] [workers]
//
// "check" reads a text of lines as the builder does and searches every
// position where the book ends (after a move the book would play, with no
// book move to follow); it fails when one of them is worse than the
// threshold for the side that followed the book. Depth 8, threshold 100
// (hundredths of a pawn) and 4 worker processes unless given.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "game/command_line.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"
#include "tool_util.h"

namespace {

const char* const START_BOARD = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// One line of play: its header and its moves with the text they were read from.
struct play_line {
    std::string header;
    std::vector<move> moves;
    std::vector<std::string> words;
};

// A move from a position, by the position's key.
using book_pair = std::pair<std::uint64_t, move>;

// The standard initial position.
position start_position()
{
    position p{};
    setup_board(p, START_BOARD, 'w', 1);
    return p;
}

// The moves of a movetext (move numbers, results and marks allowed) as far
// as they are legal; a mate mark becomes nothing, since the reader does not
// take it.
void read_moves(const std::string& movetext, play_line& line)
{
    position p = start_position();
    std::istringstream words(movetext);
    for (std::string w; words >> w;) {
        if (w.empty() || (w[0] >= '0' && w[0] <= '9' && w.find('.') != std::string::npos))
            continue;
        if (w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*")
            break;
        while (!w.empty() && (w.back() == '#' || w.back() == '!' || w.back() == '?'))
            w.pop_back();
        const move m = parse_move(p, w.c_str());
        if (m == NULL_MOVE) {
            std::fprintf(stderr, "%s: stops at %s\n", line.header.c_str(), w.c_str());
            break;
        }
        make_move(p, m);
        line.moves.push_back(m);
        line.words.push_back(w);
    }
}

// The named lines of a table of eco, name and moves, tab separated, after
// a row of column names.
std::vector<play_line> read_theory(const char* path)
{
    std::vector<play_line> lines;
    std::ifstream in(path);
    std::string row;
    std::getline(in, row);  // column names
    while (std::getline(in, row)) {
        const std::size_t tab1 = row.find('\t');
        const std::size_t tab2 = row.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos)
            continue;
        play_line line;
        line.header = "[" + row.substr(0, tab1) + " " + row.substr(tab1 + 1, tab2 - tab1 - 1) + "]";
        read_moves(row.substr(tab2 + 1), line);
        lines.push_back(line);
    }
    return lines;
}

// The games of a PGN file, each named by the last part of its Site tag.
std::vector<play_line> read_games(const char* path)
{
    std::vector<play_line> games;
    std::ifstream in(path);
    std::string row, site, movetext;
    auto finish = [&]() {
        if (movetext.empty())
            return;
        play_line game_line;
        game_line.header = "[Game " + site + "]";
        read_moves(movetext, game_line);
        games.push_back(game_line);
        movetext.clear();
    };
    while (std::getline(in, row)) {
        if (row.rfind("[Site \"", 0) == 0) {
            finish();
            const std::size_t slash = row.rfind('/');
            site = row.substr(slash + 1, row.size() - slash - 3);
        } else if (!row.empty() && row[0] != '[') {
            movetext += row + " ";
        }
    }
    finish();
    return games;
}

// How many moves of line to keep: up to the first move that is cut, or, when
// allowed is given, the first move it does not hold; at most limit moves.
std::size_t kept_moves(const play_line& line, const std::set<book_pair>& cut,
                       const std::set<book_pair>* allowed, std::size_t limit)
{
    position p = start_position();
    std::size_t n = 0;
    for (; n < line.moves.size() && n < limit; ++n) {
        const book_pair pair{book_key(p), line.moves[n]};
        if (cut.count(pair) || (allowed && !allowed->count(pair)))
            break;
        make_move(p, line.moves[n]);
    }
    return n;
}

// The lines as the builder's text, each line its header and then its moves
// with their numbers.
std::string lines_text(const std::vector<std::pair<const play_line*, std::size_t>>& lines)
{
    std::string text;
    for (const auto& [line, n] : lines) {
        text += line->header + "\n";
        for (std::size_t i = 0; i < n; ++i) {
            if (i % 2 == 0)
                text += std::to_string(i / 2 + 1) + ". ";
            text += line->words[i] + (i + 1 < n ? " " : "\n");
        }
    }
    return text;
}

// Score of the side to move in p after a search of the given depth.
int search_position(const position& p, int depth)
{
    clear_search_memory();
    init_game();
    game.book_on = 0;
    game.post = 0;
    depth_limit = depth;
    think(p, 1000000, 1);
    return search_score;
}

// A clock that never moves, so that only the depth ends a search.
std::int64_t frozen_clock() { return 0; }

// Searches the positions with `workers` processes; the scores come back in order.
std::vector<int> search_all(const std::vector<position>& positions, int depth, int workers)
{
    std::vector<int> scores(positions.size(), 0);
    std::vector<std::pair<pid_t, int>> children;
    for (int w = 0; w < workers; ++w) {
        int fds[2];
        if (pipe(fds) != 0)
            std::exit(1);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::FILE* out = fdopen(fds[1], "w");
            for (std::size_t i = static_cast<std::size_t>(w); i < positions.size();
                 i += static_cast<std::size_t>(workers))
                std::fprintf(out, "%zu %d\n", i, search_position(positions[i], depth));
            std::fclose(out);
            _exit(0);
        }
        close(fds[1]);
        children.push_back({pid, fds[0]});
    }
    for (const auto& [pid, fd] : children) {
        std::FILE* in = fdopen(fd, "r");
        std::size_t i;
        int score;
        while (std::fscanf(in, "%zu %d", &i, &score) == 2)
            if (i < scores.size())
                scores[i] = score;
        std::fclose(in);
        waitpid(pid, nullptr, 0);
    }
    return scores;
}

// Writes the lines text to out_path from the named lines and the games,
// cutting moves until the search passes every move the book would play.
int make_lines(const char* theory_path, const char* games_path, const char* out_path, int depth,
               int threshold, int workers)
{
    const int min_share = 1;  // per cent of the lines through a position
    // Named lines are theory: each counts as three games, so that a line
    // is in the book to its end.
    const int theory_copies = 3;

    const std::vector<play_line> theory = read_theory(theory_path);
    const std::vector<play_line> games = read_games(games_path);
    std::fprintf(stderr, "%zu named lines, %zu games\n", theory.size(), games.size());

    std::set<book_pair> cut;
    std::map<book_pair, int> checked;  // score of the side that played the move
    std::vector<book_pair> playable_pairs;
    std::string text;
    for (int round = 1;; ++round) {
        // The named lines up to their first cut move, and the pairs they hold.
        std::vector<std::pair<const play_line*, std::size_t>> kept;
        std::set<book_pair> allowed;
        std::unordered_map<std::uint64_t, position> positions;
        for (const play_line& line : theory) {
            const std::size_t n = kept_moves(line, cut, nullptr, BOOK_LINE_PLIES);
            position p = start_position();
            for (std::size_t i = 0; i < n; ++i) {
                allowed.insert({book_key(p), line.moves[i]});
                positions.emplace(book_key(p), p);
                make_move(p, line.moves[i]);
            }
            for (int copy = 0; copy < theory_copies && n > 0; ++copy)
                kept.push_back({&line, n});
        }
        std::size_t game_lines = 0;
        for (const play_line& line : games) {
            const std::size_t n = kept_moves(line, cut, &allowed, BOOK_LINE_PLIES);
            if (n > 0) {
                kept.push_back({&line, n});
                ++game_lines;
            }
        }
        text = lines_text(kept);

        // How often each move is played from each position.
        std::map<book_pair, int> counts;
        std::map<std::uint64_t, int> totals;
        for (const auto& [line, n] : kept) {
            position p = start_position();
            for (std::size_t i = 0; i < n; ++i) {
                ++counts[{book_key(p), line->moves[i]}];
                ++totals[book_key(p)];
                make_move(p, line->moves[i]);
            }
        }
        // A record holds ten moves, and the builder keeps the first ten it
        // meets; and a move chosen in less than one line of a hundred is
        // only noise. Cut both before anything is searched.
        std::map<std::uint64_t, std::vector<std::pair<int, move>>> by_position;
        for (const auto& [pair, count] : counts)
            by_position[pair.first].push_back({count, pair.second});
        int rare = 0;
        for (auto& [key, moves] : by_position) {
            std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
            for (std::size_t i = 0; i < moves.size(); ++i) {
                if (i >= BOOK_ENTRIES || moves[i].first * 100 < totals[key] * min_share) {
                    cut.insert({key, moves[i].second});
                    ++rare;
                }
            }
        }
        if (rare > 0) {
            std::fprintf(stderr, "round %d: %zu lines, %d rare moves cut\n", round, kept.size(), rare);
            continue;
        }

        // What the builder makes of them: it must count what was counted here.
        book_table t{};
        if (!alloc_book_table(t))
            return 1;
        std::FILE* in = fmemopen(text.data(), text.size(), "r");
        std::FILE* sink = std::fopen("/dev/null", "w");
        read_book_lines(t, start_position(), in, sink);
        std::fclose(in);
        std::fclose(sink);
        std::vector<book_pair> unchecked;
        std::vector<position> after;
        int playable = 0;
        std::size_t counted = 0;
        playable_pairs.clear();
        for (int s = 0; s < t.used; ++s) {
            const book_rec& r = t.slots[s];
            for (int e = 0; e < r.count; ++e) {
                const book_pair pair{record_key(r), r.entries[e].move};
                if (counts[pair] != r.entries[e].weight) {
                    std::fprintf(stderr, "the builder counted another weight\n");
                    return 1;
                }
                ++counted;
                if (r.entries[e].weight <= 2)
                    continue;
                ++playable;
                playable_pairs.push_back(pair);
                if (checked.count(pair))
                    continue;
                position p = positions.at(pair.first);
                make_move(p, pair.second);
                unchecked.push_back(pair);
                after.push_back(p);
            }
        }
        free_book_table(t);
        if (counted != counts.size()) {
            std::fprintf(stderr, "the builder left moves out\n");
            return 1;
        }

        const std::vector<int> scores = search_all(after, depth, workers);
        int newly_cut = 0;
        for (std::size_t i = 0; i < unchecked.size(); ++i) {
            checked[unchecked[i]] = -scores[i];
            if (-scores[i] < -threshold) {
                cut.insert(unchecked[i]);
                ++newly_cut;
                position p = positions.at(unchecked[i].first);
                std::fprintf(stderr, "cut %s after %s: %d\n", move_text(p, unchecked[i].second).c_str(),
                             position_to_fen(p).c_str(), -scores[i]);
            }
        }
        std::fprintf(stderr,
                     "round %d: %zu lines (%zu from games), %d playable moves, %zu searched, %d cut\n", round,
                     kept.size(), game_lines, playable, unchecked.size(), newly_cut);
        if (newly_cut == 0)
            break;
    }

    // The spread of the scores of the moves kept, for the record.
    int spread[6] = {};
    for (const book_pair& pair : playable_pairs) {
        const int score = checked[pair];
        const int bucket = score < -50   ? 0
                           : score < 0   ? 1
                           : score < 50  ? 2
                           : score < 100 ? 3
                           : score < 300 ? 4
                                         : 5;
        ++spread[bucket];
    }
    std::fprintf(stderr,
                 "kept moves by score: <-50 %d, -50..0 %d, 0..50 %d, 50..100 %d, 100..300 %d, >=300 %d\n",
                 spread[0], spread[1], spread[2], spread[3], spread[4], spread[5]);

    std::ofstream out(out_path, std::ios::binary);
    out << "[Opening lines of the book: named lines of theory, each three times, then the openings of rated"
           " games as far as they follow those lines. See data/SOURCES.md.]\n";
    out << text;
    return out ? 0 : 1;
}

// Searches every position where the book made from the lines at path ends
// and reports the lines, positions, records and the start position's moves.
int check_lines(const char* path, int depth, int threshold, int workers)
{
    book_table t{};
    std::FILE* in = std::fopen(path, "r");
    if (in == nullptr || !alloc_book_table(t)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::FILE* sink = std::fopen("/dev/null", "w");
    read_book_lines(t, start_position(), in, sink);
    std::fclose(in);
    std::fclose(sink);

    // The positions of the lines, by key, replayed as the builder reads them.
    std::unordered_map<std::uint64_t, position> positions;
    {
        std::ifstream text(path);
        position p = start_position();
        int ply = 0;
        for (std::string row; std::getline(text, row);) {
            if (!row.empty() && row[0] == '[') {
                p = start_position();
                ply = 0;
                continue;
            }
            std::istringstream words(row);
            for (std::string w; words >> w && ply < BOOK_LINE_PLIES;) {
                if (w[0] >= '1' && w[0] <= '9')
                    continue;
                const move m = parse_move(p, w.c_str());
                if (m == NULL_MOVE) {
                    ply = BOOK_LINE_PLIES;
                    break;
                }
                positions.emplace(book_key(p), p);
                make_move(p, m);
                ++ply;
            }
        }
    }

    std::unordered_map<std::uint64_t, int> record_of;
    int records = 0;
    for (int s = 0; s < t.used; ++s) {
        // The entries are not sorted yet: a record is written when any weighs three or more.
        int best = 0;
        for (int e = 0; e < t.slots[s].count; ++e)
            best = std::max(best, t.slots[s].entries[e].weight);
        if (best > 2) {
            record_of[record_key(t.slots[s])] = s;
            ++records;
        }
    }
    std::vector<position> ends;
    std::vector<std::string> names;
    int playable = 0;
    for (const auto& [key, s] : record_of) {
        const book_rec& r = t.slots[s];
        for (int e = 0; e < r.count; ++e) {
            if (r.entries[e].weight <= 2)
                continue;
            ++playable;
            position p = positions.at(key);
            const std::string name = move_text(p, r.entries[e].move) + " after " + position_to_fen(p);
            make_move(p, r.entries[e].move);
            if (!record_of.count(book_key(p))) {
                ends.push_back(p);
                names.push_back(name);
            }
        }
    }
    std::printf("%ld lines, %d positions, %d records, %d playable moves, %zu ends of the book\n", t.lines + 1,
                t.used, records, playable, ends.size());
    const book_rec& first = t.slots[record_of.at(book_key(start_position()))];
    std::printf("start position:");
    for (int e = 0; e < first.count; ++e)
        std::printf(" %s %d", move_text(start_position(), first.entries[e].move).c_str(),
                    first.entries[e].weight);
    std::printf("\n");
    free_book_table(t);

    const std::vector<int> scores = search_all(ends, depth, workers);
    std::vector<std::pair<int, std::size_t>> order;
    for (std::size_t i = 0; i < scores.size(); ++i)
        order.push_back({-scores[i], i});
    std::sort(order.begin(), order.end());
    int lost = 0;
    for (const auto& [score, i] : order) {
        if (score < -threshold)
            ++lost;
    }
    std::printf("depth %d: %d ends worse than %d for the side that followed the book; the worst:\n", depth,
                lost, -threshold);
    for (std::size_t k = 0; k < order.size() && k < 10; ++k)
        std::printf("  %d  %s\n", order[k].first, names[order[k].second].c_str());
    return lost == 0 ? 0 : 1;
}

// The command line's form.
constexpr const char* USAGE =
    "usage: quorvel-book-lines make openings.tsv games.pgn out.txt [depth] [threshold] [workers]\n"
    "       quorvel-book-lines check lines.txt [depth] [threshold] [workers]\n";

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = answer_help_or_version(argc, argv, "quorvel-book-lines", USAGE); status >= 0)
        return status;
    const std::string command = argc > 1 ? argv[1] : "";
    const int at = command == "make" ? 5 : 3;  // where the optional numbers begin
    long long depth = 8, threshold = 100, workers = 4;
    // Each number is optional in turn; a word that is not one is a wrong call,
    // not a search of depth 0.
    if ((command != "make" && command != "check") || argc < at || argc > at + 3 ||
        (argc > at && !read_int(argv[at], 1, MAX_ITERATIONS, depth)) ||
        (argc > at + 1 && !read_int(argv[at + 1], 0, MATE, threshold)) ||
        (argc > at + 2 && !read_int(argv[at + 2], 1, 256, workers))) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    engine_startup();
    clock_ticks = frozen_clock;
    hooks = quiet_hooks;

    const int d = static_cast<int>(depth), t = static_cast<int>(threshold), w = static_cast<int>(workers);
    if (command == "make")
        return make_lines(argv[2], argv[3], argv[4], d, t, w);
    return check_lines(argv[2], d, t, w);
}
