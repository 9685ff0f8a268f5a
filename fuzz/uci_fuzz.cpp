// Fuzz target: the UCI command loop, fed the input as lines through pipes
// in-process, its output thrown away. Each search is kept short: every
// "go" searches at most 3 plies (a depth of 2 is put in front of its words
// and larger depth or mate figures are lowered), "go perft" at most 2,
// "bench" is dropped, the hash size is held to 16 MB, and the book is a
// small one of the first moves (a BookFile option names a missing file). Every bestmove must be a legal move of the
// position searched, and the null move only when there is none.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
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
constexpr long long MAX_HASH_MB = 16;
// The pipe takes the whole input before the loop reads it.
constexpr std::size_t MAX_INPUT = 60000;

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

// The line with its work bounded; other lines are returned unchanged.
std::string bounded_line(const std::string& line)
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
        for (std::size_t i = 1; i + 1 < w.size(); ++i) {
            const std::string& word = w[i];
            if (word == "searchmoves")
                break;
            if (word == "depth")
                cap(w[++i], MAX_DEPTH);
            else if (word == "mate")
                cap(w[++i], MAX_MATE);
            else if (word == "wtime" || word == "btime" || word == "winc" || word == "binc" ||
                     word == "movestogo" || word == "movetime" || word == "nodes")
                ++i;
        }
        w.insert(w.begin() + 1, {"depth", "2"});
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

// The position and move of every bestmove, checked as it is printed.
void check_bestmove(const position& p, move best)
{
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

// Runs the lines through a fresh pipe in one command loop, which ends at
// the end of the pipe.
void run_session(const std::string& lines)
{
    int fds[2];
    if (pipe(fds) != 0)
        fuzz_fail("pipe", "no pipe");
    const char* at = lines.data();
    std::size_t left = lines.size();
    while (left) {
        const ssize_t n = write(fds[1], at, left);
        if (n <= 0)
            fuzz_fail("pipe write", "short write");
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fds[1]);
    uci_loop(fds[0]);
    close(fds[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    start_engine();
    reset_parameters();
    game.book_on = 1;
    book_file_name = small_book_path;

    // The engine takes the end of its input for the end of the session,
    // even in the middle of a search; so the lines go in sessions that each
    // end with a search, or for "go infinite" and "go ponder" with the next
    // "stop". Each input starts from a new game with small tables.
    std::vector<std::string> sessions(1, "ucinewgame\nsetoption name Hash value 1\n");
    std::size_t total = 0;
    bool waiting = false;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = bounded_line(text.substr(begin, end - begin));
        begin = end + 1;
        sessions.back() += line + "\n";
        total += line.size() + 1;
        const std::vector<std::string> words = words_of(line);
        const std::string first = words.empty() ? "" : words[0];
        if (first == "quit")
            break;
        if (first == "go") {
            waiting = false;
            for (const std::string& w : words)
                waiting = waiting || w == "infinite" || w == "ponder";
            if (!waiting)
                sessions.emplace_back();
        } else if (first == "stop" && waiting) {
            waiting = false;
            sessions.emplace_back();
        }
    }
    if (total > MAX_INPUT)
        return 0;
    write_bytes(small_book_path, small_book, sizeof small_book);
    for (const std::string& lines : sessions)
        run_session(lines);
    std::remove(small_book_path.c_str());
    return 0;
}
