// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the UCI command loop, fed the input as lines through pipes
// in-process, its output thrown away. Inputs whose first byte is even run
// with every search kept short: every "go" searches at most 3 plies (a
// depth of 2 is put in front of its words and larger depth or mate figures
// are lowered), in sessions that each end with a search. Inputs whose first
// byte is odd run as a GUI drives the engine: one session with the input
// held open, the go lines keeping their own words (figures lowered to a few
// milliseconds, movetime 20 added when nothing limits the search, a stop
// after each infinite or ponder search), and every go must end in one
// bestmove within a few seconds. When the first byte's second bit is set
// too, an infinite or ponder search gets no stop of its own: the commands
// after it, the next go among them, come as they are, as a GUI that forgets
// or races its stop sends them, and one stop comes at the end. In all, "go perft" counts at most 2 plies,
// "bench" is dropped, the hash size is held to 16 MB, and the book is a
// small one of the first moves (a BookFile option names a missing file).
// Every bestmove must be a legal move of the position searched, and the
// null move only when there is none.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "fuzz_util.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"
#include "uci/uci.h"

namespace {

constexpr long long MAX_DEPTH = 3;
constexpr long long MAX_MATE = 1;
constexpr long long MAX_PERFT = 2;
constexpr long long NO_CAP = std::numeric_limits<long long>::max();
constexpr long long MAX_HASH_MB = 16;
// Figures of the searches run on real clocks, in milliseconds and nodes.
constexpr long long MAX_CLOCK_MS = 200;
constexpr long long MAX_INCREMENT_MS = 50;
constexpr long long MAX_MOVETIME_MS = 50;
constexpr long long MAX_NODES = 20000;
// Searches of one input on real clocks, and the time all of them get.
constexpr int MAX_CLOCKED_GOS = 8;
constexpr auto CLOCKED_DEADLINE = std::chrono::seconds(4);
// The pipe takes the whole input before the loop reads it.
constexpr std::size_t MAX_INPUT_BYTES = 60000;

const char* const NO_BOOK = "/nonexistent/quorvel-fuzz-book.dat";

// The book the engine starts with, and where it is put for each input.
unsigned char small_book[2 * BOOK_REC_BYTES];
std::string small_book_path;

// The words of a line, split as the engine splits them.
std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    return line;
}

// A whole decimal number as the engine reads one; false for anything else.
bool number_of(const std::string& word, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(word.c_str(), &end, 10);
    return !word.empty() && *end == '\0' && errno == 0;
}

// Lowers the number in word to at most limit when it is one.
void cap(std::string& word, long long limit)
{
    long long v;
    if (number_of(word, v) && v > limit)
        word = std::to_string(limit);
}

// Whether the words of a go line make a search that waits for "stop".
bool waits_for_stop(const std::vector<std::string>& words)
{
    for (const std::string& w : words)
        if (w == "infinite" || w == "ponder")
            return true;
    return false;
}

// The line with its work bounded; other lines are returned unchanged. With
// clocked, a go keeps its own limits, lowered, and gets one when it has none.
std::string bounded_line(const std::string& line, bool clocked)
{
    std::vector<std::string> w = words_of(line);
    if (w.empty())
        return line;
    if (w[0] == "bench")
        return "";
    if (w[0] == "go") {
        if (w.size() >= 2 && w[1] == "perft") {
            if (w.size() == 3)
                cap(w[2], MAX_PERFT);
            return joined(w);
        }
        bool limited = false;
        for (std::size_t i = 1; i + 1 < w.size(); ++i) {
            const std::string& word = w[i];
            if (word == "depth")
                cap(w[++i], MAX_DEPTH);
            else if (word == "mate")
                cap(w[++i], MAX_MATE);
            else if (word == "wtime" || word == "btime")
                cap(w[++i], clocked ? MAX_CLOCK_MS : NO_CAP);
            else if (word == "winc" || word == "binc")
                cap(w[++i], clocked ? MAX_INCREMENT_MS : NO_CAP);
            else if (word == "movetime")
                cap(w[++i], clocked ? MAX_MOVETIME_MS : NO_CAP);
            else if (word == "nodes")
                cap(w[++i], clocked ? MAX_NODES : NO_CAP);
            else if (word == "movestogo")
                ++i;
            else
                continue;
            limited = true;
        }
        if (!clocked)
            w.insert(w.begin() + 1, {"depth", "2"});
        else if (!limited && !waits_for_stop(w))
            w.insert(w.begin() + 1, {"movetime", "20"});
        return joined(w);
    }
    if (w[0] == "setoption") {
        // The option's name runs from "name" to "value"; what follows
        // "value" is its value.
        std::string name;
        std::size_t i = 2;
        for (; i < w.size() && w[i] != "value"; ++i)
            name += (name.empty() ? "" : " ") + w[i];
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (w.size() < 2 || w[1] != "name" || i + 1 >= w.size())
            return line;
        if (name == "hash" && i + 2 == w.size())
            cap(w[i + 1], MAX_HASH_MB);
        else if (name == "bookfile")
            w.resize(i + 1), w.push_back(NO_BOOK);
        return joined(w);
    }
    return line;
}

// The lines of the input, each bounded.
std::vector<std::string> bounded_lines(const std::string& text, bool clocked)
{
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(bounded_line(text.substr(begin, end - begin), clocked));
        begin = end + 1;
    }
    return lines;
}

// Bestmoves printed in the running input.
std::atomic<int> bestmoves{0};

// The position and move of every bestmove, checked as it is printed.
void check_bestmove(const position& p, move best)
{
    ++bestmoves;
    std::string why;
    const std::string fen = position_to_fen(p);
    FUZZ_CHECK(position_is_ok(p, &why), fen + ": " + why);
    move legal[MAX_MOVES];
    if (best == NULL_MOVE)
        FUZZ_CHECK(legal_moves(p, legal) == 0, fen + ": bestmove 0000 with legal moves");
    else
        FUZZ_CHECK(is_legal_move(p, best), fen + ": bestmove " + coordinate_text(best));
}

void start_engine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Only the invariants speak; the protocol's answers go nowhere.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        std::fflush(stdout);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    fuzz_init();
    size_tables(1);
    uci_bestmove_hook = check_bestmove;

    // Two book positions: the start (e2e4 or d2d4) and after e2e4 (e7e5).
    position p = start_position();
    std::vector<book_rec> recs;
    const char* lines[][3] = {{"", "e2e4", "d2d4"}, {"e2e4", "e7e5", "c7c5"}};
    for (const auto& line : lines) {
        position q = p;
        if (line[0][0])
            make_move(q, parse_coordinate_move(q, line[0]));
        book_rec rec{};
        rec.key_low = static_cast<std::uint32_t>(book_key(q));
        rec.key_high = static_cast<std::uint32_t>(book_key(q) >> 32);
        rec.count = 2;
        rec.entries[0] = {parse_coordinate_move(q, line[1]), 10};
        rec.entries[1] = {parse_coordinate_move(q, line[2]), 5};
        recs.push_back(rec);
    }
    std::sort(recs.begin(), recs.end(),
              [](const book_rec& a, const book_rec& b) { return record_key(a) < record_key(b); });
    for (int i = 0; i < 2; ++i)
        encode_book_rec(recs[i], small_book + i * BOOK_REC_BYTES);
    small_book_path = scratch_file("uci-book");
}

void write_all(int fd, const std::string& lines)
{
    const char* at = lines.data();
    std::size_t left = lines.size();
    while (left) {
        const ssize_t n = write(fd, at, left);
        if (n <= 0)
            fuzz_fail("pipe write", "short write");
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Runs the lines through a fresh pipe in one command loop, which ends at
// the end of the pipe.
void run_session(const std::string& lines)
{
    int fds[2];
    if (pipe(fds) != 0)
        fuzz_fail("pipe", "no pipe");
    write_all(fds[1], lines);
    close(fds[1]);
    uci_loop(fds[0]);
    close(fds[0]);
}

// Runs the lines in one command loop as a GUI would: the input stays open
// until every one of the expected bestmoves has come (or the loop ended
// at a quit); a search that does not end by then is a fault.
void run_open_session(const std::string& lines, int expected)
{
    int fds[2];
    if (pipe(fds) != 0)
        fuzz_fail("pipe", "no pipe");
    bestmoves = 0;
    std::atomic<bool> loop_done{false};
    bool late = false;
    std::thread writer([&] {
        write_all(fds[1], lines);
        const auto deadline = std::chrono::steady_clock::now() + CLOCKED_DEADLINE;
        while (bestmoves < expected && !loop_done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        late = bestmoves < expected && !loop_done;
        close(fds[1]);
    });
    uci_loop(fds[0]);
    loop_done = true;
    writer.join();
    close(fds[0]);
    if (late)
        fuzz_fail("go without bestmove", std::to_string(bestmoves) + " of " + std::to_string(expected) +
                                             " bestmoves for:\n" + lines);
    FUZZ_CHECK(bestmoves <= expected, std::to_string(bestmoves) + " bestmoves for " +
                                          std::to_string(expected) + " searches:\n" + lines);
}

// The lines of an input run on real clocks: at most MAX_CLOCKED_GOS go
// lines, each search that waits for "stop" given one before the next go
// (unless go_during_go) and at the end; returns the bestmoves to expect.
int clocked_session(const std::string& text, std::string& lines, bool go_during_go)
{
    lines = "ucinewgame\nsetoption name Hash value 1\n";
    int gos = 0;
    bool waiting = false;
    for (const std::string& line : bounded_lines(text, true)) {
        const std::vector<std::string> words = words_of(line);
        const std::string first = words.empty() ? "" : words[0];
        const bool perft = words.size() >= 2 && words[1] == "perft";
        if (first == "go" && !perft) {
            if (gos == MAX_CLOCKED_GOS)
                continue;
            if (waiting && !go_during_go)
                lines += "stop\n";
            ++gos;
            waiting = waits_for_stop(words);
        } else if (first == "stop") {
            waiting = false;
        }
        lines += line + "\n";
        if (first == "quit")
            return gos;
    }
    if (waiting)
        lines += "stop\n";
    return gos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_engine();
    reset_parameters();
    game.book_on = 1;
    book_file_name = small_book_path;

    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) {
        std::string lines;
        const int expected = clocked_session(text.substr(1), lines, (data[0] & 2) != 0);
        if (lines.size() > MAX_INPUT_BYTES)
            return 0;
        write_bytes(small_book_path, small_book, sizeof small_book);
        run_open_session(lines, expected);
        std::remove(small_book_path.c_str());
        return 0;
    }

    // The engine takes the end of its input for the end of the session,
    // even in the middle of a search; so the lines go in sessions that each
    // end with a search, or for "go infinite" and "go ponder" with the next
    // "stop". Each input starts from a new game with small tables.
    std::vector<std::string> sessions(1, "ucinewgame\nsetoption name Hash value 1\n");
    std::size_t total = 0;
    bool waiting = false;
    for (const std::string& line : bounded_lines(text, false)) {
        sessions.back() += line + "\n";
        total += line.size() + 1;
        const std::vector<std::string> words = words_of(line);
        const std::string first = words.empty() ? "" : words[0];
        if (first == "quit")
            break;
        if (first == "go") {
            waiting = waits_for_stop(words);
            if (!waiting)
                sessions.emplace_back();
        } else if (first == "stop" && waiting) {
            waiting = false;
            sessions.emplace_back();
        }
    }
    if (total > MAX_INPUT_BYTES)
        return 0;
    write_bytes(small_book_path, small_book, sizeof small_book);
    for (const std::string& lines : sessions)
        run_session(lines);
    std::remove(small_book_path.c_str());
    return 0;
}
