// The console engine: UCI commands, searches that answer "stop" while they
// run, and the developer commands perft, bench and d.
#include "uci/uci.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "game/data_path.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr int MAX_HASH_MB = 4096;
// Moves between polls of the input while searching: a few milliseconds.
constexpr int UCI_POLL_PERIOD = 4000;
// The longest input line taken: a "position" with a game of over 16,000
// half-moves. Longer lines are dropped whole.
constexpr std::size_t MAX_LINE_BYTES = 100000;
// Characters of outside input quoted in a message.
constexpr std::size_t QUOTED_CHARS = 40;
// A budget no search reaches: the search ends by depth, nodes or "stop".
constexpr std::int64_t NO_CLOCK = std::int64_t{1} << 50;

// The position the engine works on, with the game that led to it.
struct engine_state {
    position root;       // as given by startpos or FEN
    position pos;        // after the moves
    int move_number;     // of the root
    std::vector<move> moves;
};

engine_state state;
// The OwnBook option; a new game turns the book back on when it is set.
bool own_book = true;

// ---- Output -----------------------------------------------------------------

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void info_string(const std::string& text) { say("info string " + text); }
void info_string_of(const char* text) { info_string(text); }

// The start of outside input, printable, for a message.
std::string quoted(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < QUOTED_CHARS; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += std::isprint(c) ? static_cast<char>(c) : '?';
    }
    if (text.size() > QUOTED_CHARS)
        out += "...";
    return out;
}

// ---- Input ------------------------------------------------------------------

// Lines read from the input descriptor, split by hand so that the search
// can look for a waiting "stop" without blocking. Taken lines are skipped
// by an offset and dropped in bulk, so a long queue costs linear time.
struct line_reader {
    int fd;
    std::string pending;    // bytes read, from start on not yet returned
    std::size_t start;
    bool eof;
    bool dropping;          // inside an over-long line, up to its end
};

line_reader input{0, {}, 0, false, false};

void drop_taken(line_reader& r)
{
    if (r.start == r.pending.size()) {
        r.pending.clear();
        r.start = 0;
    } else if (r.start > 65536 && 2 * r.start > r.pending.size()) {
        r.pending.erase(0, r.start);
        r.start = 0;
    }
}

void say_too_long(const std::string& text, std::size_t at)
{
    info_string("input line longer than " + std::to_string(MAX_LINE_BYTES) + " bytes ignored: " +
                quoted(text.substr(at, QUOTED_CHARS + 1)));
}

// Takes a complete line out of the pending bytes.
bool take_line(line_reader& r, std::string& line)
{
    for (;;) {
        const std::size_t nl = r.pending.find('\n', r.start);
        if (r.dropping) {
            if (nl == std::string::npos) {
                r.pending.clear();
                r.start = 0;
                return false;
            }
            r.start = nl + 1;
            r.dropping = false;
            continue;
        }
        const std::size_t end = nl == std::string::npos ? r.pending.size() : nl;
        if (end - r.start > MAX_LINE_BYTES) {
            say_too_long(r.pending, r.start);
            if (nl == std::string::npos) {
                r.dropping = !r.eof;
                r.pending.clear();
                r.start = 0;
                return false;
            }
            r.start = nl + 1;
            continue;
        }
        if (nl == std::string::npos && (!r.eof || r.start == r.pending.size())) {
            drop_taken(r);
            return false;  // a last line without its line break is taken at the end
        }
        line.assign(r.pending, r.start, end - r.start);
        r.start = nl == std::string::npos ? r.pending.size() : nl + 1;
        drop_taken(r);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
}

// Reads what is available; with wait, blocks until something arrives.
void fill(line_reader& r, bool wait)
{
    if (r.eof)
        return;
    pollfd p{r.fd, POLLIN, 0};
    if (poll(&p, 1, wait ? -1 : 0) <= 0)
        return;
    char buf[65536];
    const ssize_t n = read(r.fd, buf, sizeof buf);
    if (n <= 0)
        r.eof = true;
    else
        r.pending.append(buf, static_cast<std::size_t>(n));
}

// The next line, waiting for it; false at the end of the input.
bool next_line(line_reader& r, std::string& line)
{
    while (!take_line(r, line)) {
        if (r.eof)
            return false;
        fill(r, true);
    }
    return true;
}

// The parameter file read at start-up, named in the answer to "uci".
std::string parameter_file;

// ---- Clock ------------------------------------------------------------------

std::int64_t now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t now_ms() { return now_us() / 1000; }

// ---- Search control ---------------------------------------------------------

// What the running search was asked for and what arrived while it ran.
struct search_control {
    bool infinite;          // "go infinite": runs until "stop"
    bool pondering;         // "go ponder" until "ponderhit" or "stop"
    std::int64_t budget;    // ms to use once not pondering
    std::int64_t soft_budget;  // ms after which no iteration starts, or NO_CLOCK
    std::uint64_t node_limit;
    std::int64_t started_us;
    bool stop;
    bool quit;
};

search_control control;

// Lines read but not yet run by the command loop, in order. A search
// looks at them as they arrive: it answers "isready" and obeys "stop" and
// "ponderhit" (leaving the line empty), and leaves every other command to
// run after it. Once a "go" waits among them, the lines after it belong to
// that go and wait too; only "quit" is obeyed at once.
std::deque<std::string> waiting;
std::size_t looked_at;  // lines of waiting the running search has seen
bool go_waits;          // one of them is a go

void start_looking()
{
    looked_at = 0;
    go_waits = false;
}

// Whether a line the search has not seen is there, reading it if need be;
// with wait, blocks until one comes or the input ends.
bool unseen_line(bool wait)
{
    if (looked_at < waiting.size())
        return true;
    std::string line;
    if (!take_line(input, line)) {
        if (wait) {
            if (!next_line(input, line))
                return false;
        } else {
            fill(input, false);
            if (!take_line(input, line))
                return false;
        }
    }
    waiting.push_back(std::move(line));
    return true;
}

// Looks at the next line that arrived during the search; false when none
// is there. The end of the input ends the search as "quit" does.
bool look_at_line(bool wait)
{
    if (!unseen_line(wait)) {
        if (input.eof)
            control.stop = control.quit = true;
        return false;
    }
    std::string& line = waiting[looked_at++];
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") {
        control.stop = control.quit = true;
        return true;
    }
    if (go_waits || (command != "stop" && command != "isready" && command != "ponderhit")) {
        go_waits = go_waits || command == "go";
        return true;
    }
    if (command == "stop") {
        control.stop = true;
    } else if (command == "isready") {
        say("readyok");
    } else if (control.pondering) {
        // ponderhit: the expected move was played, and the search goes on
        // under the clock, its budget counted from now.
        control.pondering = false;
        if (!control.infinite) {
            time_limit = now_ms() - search_start + control.budget;
            soft_time_limit = now_ms() - search_start + control.soft_budget;
        }
    }
    line.clear();
    return true;
}

// The search's clock poll: looks at the lines that arrived, up to a "stop",
// and says whether to stop.
int uci_poll()
{
    while (!control.stop && look_at_line(false)) {
    }
    if (control.node_limit && searched_nodes() >= control.node_limit)
        control.stop = true;
    return control.stop ? 1 : 0;
}

// The line to show from p, the root: the search's line as far as it is
// legal, then the moves the table holds, each checked, up to a repetition.
std::string shown_moves(position p)
{
    std::string text;
    std::vector<std::uint64_t> keys{p.key};
    int count = 0;
    for (; count < PV_LENGTH && searcher->pv[0][count] != NULL_MOVE; ++count) {
        if (!is_legal_move(p, searcher->pv[0][count]))
            return text;
        text += " " + coordinate_text(searcher->pv[0][count]);
        make_move(p, searcher->pv[0][count]);
        keys.push_back(p.key);
    }
    for (; count < PV_LENGTH - 1; ++count) {
        const move m = table_move(p.key);
        if (!is_legal_move(p, m))
            break;
        text += " " + coordinate_text(m);
        make_move(p, m);
        if (std::find(keys.begin(), keys.end(), p.key) != keys.end())
            break;
        keys.push_back(p.key);
    }
    return text;
}

// One "info" line for a new best line at the root.
void uci_thinking(int score, std::int64_t, std::uint64_t nodes, int depth)
{
    const std::int64_t micros = now_us() - control.started_us;
    char buf[64];
    std::string line = "info depth " + std::to_string(depth);
    if (multi_pv > 1)
        line += " multipv " + std::to_string(shown_line);
    line += " score ";
    if (searcher->root_fail != -1) {
        line += uci_score(score, buf, sizeof buf);
        if (searcher->root_fail == 1)
            line += " lowerbound";
    } else {
        line += uci_score(searcher->root_alpha, buf, sizeof buf);
        line += " upperbound";
    }
    line += " nodes " + std::to_string(nodes) + " nps " +
            std::to_string(static_cast<std::int64_t>(nodes) * 1000000 / (micros > 0 ? micros : 1)) +
            " time " + std::to_string(micros / 1000);
    if (searcher->root_fail != -1)
        line += " pv" + shown_moves(searcher->ply_position[0]);
    say(line);
}

// Gives the search the game's earlier positions, so that it sees
// repetitions, and returns the half-move number to search with.
int load_history()
{
    const int played = static_cast<int>(state.moves.size());
    // Only the last hundred or so positions can take part in a repetition.
    const int keep = played < MAX_GAME_PLY - 1 ? played : MAX_GAME_PLY - 1;
    position p = state.root;
    for (int i = 0; i < played; ++i) {
        make_move(p, state.moves[i]);
        const int slot = i - (played - keep);
        if (slot >= 0)
            game.key_history[slot] = repetition_key(p);
    }
    return keep + 1;
}

// A "go" as read.
struct go_request {
    std::int64_t budget;  // ms, or NO_CLOCK
    std::int64_t soft_budget = NO_CLOCK;  // ms after which no iteration starts
    int depth;            // 0: no limit
    std::uint64_t nodes;  // 0: no limit
    bool infinite;
    bool ponder;
    bool use_book;        // a search that ends by itself may play from the book
    std::vector<move> search_moves;  // empty: all
};

// Leaves out of the root search every legal move not in the list.
void restrict_root(const std::vector<move>& allowed)
{
    searcher->root_excluded_count = 0;
    if (allowed.empty())
        return;
    for (const move m : legal_moves(state.pos))
        if (std::find(allowed.begin(), allowed.end(), m) == allowed.end())
            searcher->root_excluded[searcher->root_excluded_count++] = m;
}

// The move to answer with: the search's, unless it is not a legal move the
// search was allowed to choose.
move answer_move(move best)
{
    if (is_legal_move(state.pos, best) && !root_excludes(best))
        return best;
    for (const move m : legal_moves(state.pos))
        if (!root_excludes(m))
            return m;
    return NULL_MOVE;
}

// Runs one search of the current position and prints its best move.
void run_search(const go_request& go)
{
    control = search_control{};
    control.infinite = go.infinite;
    control.pondering = go.ponder;
    control.budget = go.budget;
    control.soft_budget = go.soft_budget;
    control.node_limit = go.nodes;
    control.started_us = now_us();
    start_looking();

    move best = NULL_MOVE;
    const int status = mate_status(state.pos);
    if (status != 0) {
        // No move to search: the game is over.
        say(status == 1 ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
    } else {
        const int game_ply = load_history();
        game.pondering = 0;
        game.pondered = 0;
        game.post = 1;
        depth_limit = go.depth > 0 && go.depth < MAX_ITERATIONS ? go.depth : MAX_ITERATIONS;
        poll_period = UCI_POLL_PERIOD;
        hooks = search_hooks{uci_poll, uci_thinking};
        clock_ticks = now_ms;
        ticks_per_second = 1000;
        restrict_root(go.search_moves);
        const int book_on = game.book_on;
        if (!go.use_book)
            game.book_on = 0;

        // A search that must wait for "stop" or "ponderhit" gets no clock
        // limit until then.
        const std::int64_t saved_soft_limit = soft_time_limit;
        soft_time_limit = go.infinite || go.ponder ? NO_CLOCK : go.soft_budget;
        best = think_ticks(state.pos, go.infinite || go.ponder ? NO_CLOCK : go.budget, game_ply);
        soft_time_limit = saved_soft_limit;
        if (!go.use_book)
            game.book_on = book_on;
    }

    // Under "go infinite" or "go ponder" the answer waits for the GUI.
    while ((control.infinite || control.pondering) && !control.stop)
        look_at_line(true);

    best = answer_move(best);
    searcher->root_excluded_count = 0;
    if (uci_bestmove_hook)
        uci_bestmove_hook(state.pos, best);
    std::string answer = "bestmove " + coordinate_text(best);
    if (best != NULL_MOVE) {
        position after = state.pos;
        make_move(after, best);
        const move reply = searcher->pv[0][0] == best ? searcher->pv[0][1] : NULL_MOVE;
        if (is_legal_move(after, reply))
            answer += " ponder " + coordinate_text(reply);
    }
    say(answer);
    hooks = quiet_hooks;
}

// ---- Tables -----------------------------------------------------------------

// Writes to every page of both tables, so that their memory is really there
// before the first search. Untouched, each page costs a page fault the first
// time the search reaches it; a search paying thousands of them runs so
// slowly that its clock checks, which come every so many moves, come far
// too late, and a big table lost games on time.
void commit_tables()
{
    constexpr std::size_t PAGE = 4096;
    const auto touch = [](void* table, std::size_t bytes) {
        volatile unsigned char* b = static_cast<unsigned char*>(table);
        for (std::size_t i = 0; i < bytes; i += PAGE)
            b[i] = b[i];
    };
    touch(hash_table, static_cast<std::size_t>(hash_size) * sizeof(hash_rec));
    touch(pawn_table, static_cast<std::size_t>(pawn_size) * sizeof(pawn_rec));
}

// Sizes both tables from a megabyte figure and commits their memory.
void resize_tables(int megabytes)
{
    size_tables(megabytes);
    commit_tables();
}

// ---- Options ----------------------------------------------------------------

enum class option_kind { SPIN, CHECK, STRING };

// One UCI option: what "uci" lists and what "setoption" accepts. apply gets
// a checked value: the text, and for a spin its number, for a check 0 or 1.
struct uci_option {
    const char* name;
    option_kind kind;
    const char* default_value;
    long long low, high;  // a spin's range
    void (*apply)(const std::string& text, long long number);
};

const uci_option options[] = {
    {"Hash", option_kind::SPIN, "16", 1, MAX_HASH_MB,
     [](const std::string&, long long mb) { resize_tables(static_cast<int>(mb)); }},
    // The engine ponders when the GUI says "go ponder"; the option only
    // tells the GUI that it may.
    {"Ponder", option_kind::CHECK, "false", 0, 1, [](const std::string&, long long) {}},
    {"OwnBook", option_kind::CHECK, "true", 0, 1,
     [](const std::string&, long long on) {
         own_book = on != 0;
         game.book_on = own_book ? 1 : 0;
     }},
    {"BookFile", option_kind::STRING, "open_bk.dat", 0, 0,
     // A name the current folder lacks is looked for as the default book is.
     [](const std::string& name, long long) { book_file_name = data_file(name); }},
    {"MultiPV", option_kind::SPIN, "1", 1, MAX_LINES,
     [](const std::string&, long long lines) { multi_pv = static_cast<int>(lines); }},
    {"Threads", option_kind::SPIN, "1", 1, MAX_THREADS,
     [](const std::string&, long long threads) { search_threads = static_cast<int>(threads); }},
};

std::string lower_case(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads a whole number in [low, high]; false, with a message, otherwise.
bool read_number(const std::string& what, const std::string& word, long long low, long long high,
                 long long& value)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno || v < low || v > high) {
        info_string(what + " must be a number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not " + quoted(word));
        return false;
    }
    value = v;
    return true;
}

// Checks the value for the option and applies it; false, with a message,
// when the value does not fit.
bool set_option(const uci_option& o, const std::string& value)
{
    long long number = 0;
    switch (o.kind) {
    case option_kind::SPIN:
        if (!read_number(o.name, value, o.low, o.high, number))
            return false;
        break;
    case option_kind::CHECK:
        if (lower_case(value) != "true" && lower_case(value) != "false") {
            info_string(std::string(o.name) + " must be true or false, not " + quoted(value));
            return false;
        }
        number = lower_case(value) == "true";
        break;
    case option_kind::STRING:
        if (value.empty()) {
            info_string(std::string(o.name) + " needs a value");
            return false;
        }
        break;
    }
    o.apply(value, number);
    return true;
}

void cmd_uci()
{
    static const char* const kinds[] = {"spin", "check", "string"};
    std::string text = "id name Quorvel\nid author the Quorvel developers";
    for (const uci_option& o : options) {
        text += "\noption name " + std::string(o.name) + " type " + kinds[static_cast<int>(o.kind)] +
                " default " + o.default_value;
        if (o.kind == option_kind::SPIN)
            text += " min " + std::to_string(o.low) + " max " + std::to_string(o.high);
    }
    say(text + "\nuciok");
}

// "setoption name <id> [value <x>]": names in any case; the value without
// the spaces around it, true and false in any case.
void cmd_setoption(std::istringstream& args)
{
    std::string word, name, value;
    args >> word;
    if (word != "name") {
        info_string("setoption needs: name <id> [value <x>]");
        return;
    }
    while (args >> word && word != "value")
        name += (name.empty() ? "" : " ") + word;
    std::getline(args, value);
    const char* const blanks = " \t\r";
    const std::size_t first = value.find_first_not_of(blanks);
    value = first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(blanks) - first + 1);
    for (const uci_option& o : options)
        if (lower_case(o.name) == lower_case(name)) {
            set_option(o, value);
            return;
        }
    info_string("unknown option " + quoted(name));
}

// ---- Commands ---------------------------------------------------------------

void set_start(engine_state& s)
{
    std::string error;
    setup_fen(s.root, START_FEN, &error, &s.move_number);
    s.pos = s.root;
    s.moves.clear();
}

// "position startpos|fen <FEN> [moves m1 m2 ...]". Any fault in the line
// (a bad FEN, a move that is not legal) leaves the position as it was.
void cmd_position(std::istringstream& args)
{
    std::string word;
    engine_state next{};
    if (!(args >> word)) {
        info_string("position needs startpos or fen");
        return;
    }
    std::string error;
    if (word == "startpos") {
        set_start(next);
        if (args >> word && word != "moves") {
            info_string("position startpos: expected moves, not " + quoted(word));
            return;
        }
    } else if (word == "fen") {
        std::string fen;
        while (args >> word && word != "moves")
            fen += (fen.empty() ? "" : " ") + word;
        if (!setup_fen(next.root, fen, &error, &next.move_number)) {
            info_string("position fen: " + error);
            return;
        }
        next.pos = next.root;
    } else {
        info_string("position needs startpos or fen, not " + quoted(word));
        return;
    }
    while (args >> word) {
        const move m = parse_coordinate_move(next.pos, word.c_str());
        if (m == NULL_MOVE) {
            info_string("position: " + quoted(word) + " is not a legal move after " +
                        std::to_string(next.moves.size()) + " moves; the position is unchanged");
            return;
        }
        make_move(next.pos, m);
        next.moves.push_back(m);
    }
    state = next;
}

// Leaves below p, counted a subtree at a time so that the input is answered
// between subtrees; ends early, with a part count, on "stop" or "quit".
std::uint64_t perft_answering(const position& p, int depth)
{
    // Three plies take a few milliseconds at most.
    if (depth <= 3)
        return perft(p, depth);
    std::uint64_t total = 0;
    for (const move m : legal_moves(p)) {
        if (uci_poll())
            break;
        position next = p;
        make_move(next, m);
        total += perft_answering(next, depth - 1);
    }
    return total;
}

// Counts the leaves below each root move and in all; with answering, the
// input is read meanwhile and "stop" ends the count.
std::uint64_t perft_divide(const position& p, int depth, bool answering)
{
    std::uint64_t total = 0;
    std::string out;
    for (const move m : legal_moves(p)) {
        position next = p;
        make_move(next, m);
        const std::uint64_t n = answering ? perft_answering(next, depth - 1) : perft(next, depth - 1);
        if (answering && control.stop)
            break;
        out += coordinate_text(m) + ": " + std::to_string(n) + "\n";
        total += n;
    }
    std::fputs(out.c_str(), stdout);
    if (answering && control.stop)
        info_string("perft stopped");
    else
        say("\nNodes searched: " + std::to_string(total));
    return total;
}

void cmd_perft(const std::vector<std::string>& words)
{
    long long depth;
    if (words.size() != 2) {
        info_string("go perft needs a depth");
        return;
    }
    if (!read_number("perft depth", words[1], 1, 20, depth))
        return;
    control = search_control{};
    start_looking();
    perft_divide(state.pos, static_cast<int>(depth), true);
}

// "go" with its words. A word that cannot be read is refused with a
// message and the search runs with the rest; when nothing else limits it,
// it moves at once. Every search ends in a bestmove.
void cmd_go(std::istringstream& args)
{
    std::vector<std::string> words;
    for (std::string w; args >> w;)
        words.push_back(w);
    if (!words.empty() && words[0] == "perft") {
        cmd_perft(words);
        return;
    }

    long long time[2] = {0, 0}, inc[2] = {0, 0}, moves_to_go = 0, movetime = -1, depth = 0, nodes = 0;
    bool clock_given[2] = {false, false};
    go_request go{};
    bool refused = false;
    const long long big = 1000LL * 1000 * 1000 * 1000;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "infinite" || w == "ponder") {
            (w == "infinite" ? go.infinite : go.ponder) = true;
            continue;
        }
        if (w == "searchmoves") {
            move m;
            while (i + 1 < words.size() && (m = parse_coordinate_move(state.pos, words[i + 1].c_str())) != NULL_MOVE) {
                go.search_moves.push_back(m);
                ++i;
            }
            continue;
        }
        long long* target = nullptr;
        long long low = 0, high = big;
        if (w == "wtime") target = &time[WHITE], low = -big, clock_given[WHITE] = true;
        else if (w == "btime") target = &time[BLACK], low = -big, clock_given[BLACK] = true;
        else if (w == "winc") target = &inc[WHITE];
        else if (w == "binc") target = &inc[BLACK];
        else if (w == "movestogo") target = &moves_to_go, low = 1, high = 10000;
        else if (w == "movetime") target = &movetime;
        else if (w == "depth") target = &depth, low = 1, high = MAX_ITERATIONS;
        else if (w == "nodes") target = &nodes, low = 1;
        else if (w == "mate") target = &depth, low = 1, high = MAX_ITERATIONS / 2;
        if (!target) {
            info_string("go: unknown word " + quoted(w) + " ignored");
            refused = true;
        } else if (i + 1 >= words.size()) {
            info_string("go: " + w + " needs a number; ignored");
            refused = true;
        } else if (!read_number("go " + w, words[++i], low, high, *target)) {
            refused = true;
        } else if (w == "mate") {
            depth = 2 * depth + 1;
        }
    }

    // A negative own clock has run out; when the clocks are given, a
    // missing own clock counts as none left. Either way the move comes at
    // once.
    const int side = state.pos.side_to_move;
    const bool clocks = clock_given[WHITE] || clock_given[BLACK];
    if (movetime >= 0) {
        go.budget = movetime;
    } else if (clocks) {
        const std::int64_t own = clock_given[side] && time[side] > 0 ? time[side] : 0;
        go.budget = uci_budget(own, inc[side], moves_to_go ? static_cast<int>(2 * moves_to_go) : 0);
        // An iteration started after a third of it would rarely finish.
        go.soft_budget = go.budget / 3;
    } else {
        go.budget = NO_CLOCK;
    }
    bool ends_by_itself = movetime >= 0 || clocks || depth || nodes;
    if (refused && !ends_by_itself && !go.infinite && !go.ponder) {
        go.budget = 0;
        ends_by_itself = true;
    }
    go.depth = static_cast<int>(depth);
    go.nodes = static_cast<std::uint64_t>(nodes);
    // The book answers only searches that are to play a move; analysis
    // and pondering search and show their lines.
    go.use_book = ends_by_itself && !go.infinite && !go.ponder && go.search_moves.empty();
    run_search(go);
}

void cmd_display()
{
    char key[17];
    std::snprintf(key, sizeof key, "%016" PRIX64, state.pos.key);
    const int played = static_cast<int>(state.moves.size());
    const int number = state.move_number + (played + (state.root.side_to_move == BLACK ? 1 : 0)) / 2;
    std::fputs(("\n" + board_text(state.pos) + "\n").c_str(), stdout);
    say("Fen: " + position_to_fen(state.pos, number) + "\nKey: " + key);
}

// "bench [depth]", in the loop and on the command line alike.
bool cmd_bench(const std::string* depth_word)
{
    long long depth = BENCH_DEPTH;
    if (depth_word && !read_number("bench depth", *depth_word, 1, 20, depth))
        return false;
    run_bench(static_cast<int>(depth), std::cout);
    std::cout.flush();
    return true;
}

// Runs one command; returns false on "quit".
bool run_command(const std::string& line)
{
    std::istringstream args(line);
    std::string command;
    if (!(args >> command))
        return true;
    if (command == "quit")
        return false;
    if (command == "uci") {
        cmd_uci();
        info_string(data_file_note("search.par", parameter_file));
        info_string(data_file_note("open_bk.dat", book_file_name));
    } else if (command == "isready") {
        say("readyok");
    } else if (command == "ucinewgame") {
        set_start(state);
        game.book_on = own_book ? 1 : 0;
    } else if (command == "position") {
        cmd_position(args);
    } else if (command == "go") {
        cmd_go(args);
    } else if (command == "setoption") {
        cmd_setoption(args);
    } else if (command == "stop" || command == "ponderhit") {
        // nothing is running
    } else if (command == "d") {
        cmd_display();
    } else if (command == "bench") {
        std::string depth;
        cmd_bench(args >> depth ? &depth : nullptr);
    } else {
        info_string("unknown command: " + quoted(command));
    }
    return true;
}

void init_engine()
{
    table_warning = info_string_of;
    parameter_message = info_string_of;
    engine_startup();
    for (const uci_option& o : options)
        set_option(o, o.default_value);  // the Hash option sizes the tables
    // The parameter file is optional here: a missing one must not put a
    // stray message into the protocol.
    parameter_file = data_file("search.par");
    read_optional_parameters(parameter_file.c_str());
    set_start(state);
}

}  // namespace

void (*uci_bestmove_hook)(const position& p, move best) = nullptr;

std::int64_t uci_budget(std::int64_t clock_ms, std::int64_t increment_ms, int moves_to_go)
{
    // Moves to plan for: half as many again as are left to the time control
    // and one more, since a move tends to run past the average (by half at
    // long controls), or a fixed number in a game without one.
    const std::int64_t own_moves = (moves_to_go + 1) / 2;
    const std::int64_t planned =
        moves_to_go > 0 ? std::min<std::int64_t>(own_moves + own_moves / 2 + 1, 80) : 30;
    // A floor the plan leaves alone, so that a long game ends with time in
    // hand rather than on the increment alone.
    const std::int64_t kept = 50 + 5 * increment_ms;
    const std::int64_t spare = clock_ms > kept ? clock_ms - kept : 0;
    // The average move: its share of the spare time and most of the increment.
    const std::int64_t average = spare / planned + increment_ms * 3 / 4;
    // A hard move may take up to twice that, but never more than a tenth
    // of the spare time beyond it: even moves that all run to their budget
    // then keep the clock above the floor.
    std::int64_t budget = average + std::min(average, spare / 10);
    // The last 50 ms and a twentieth of the clock are for the answer to
    // reach the GUI.
    const std::int64_t reserve = std::max<std::int64_t>(50, clock_ms / 20);
    if (budget > clock_ms - reserve)
        budget = clock_ms - reserve;
    return budget < 0 ? 0 : budget;
}

const char* uci_score(int score, char* buf, int size)
{
    if (score >= MATE_BOUND)
        std::snprintf(buf, static_cast<std::size_t>(size), "mate %d", (MATE - score + 1) / 2);
    else if (score <= -MATE_BOUND)
        std::snprintf(buf, static_cast<std::size_t>(size), "mate %d", -((MATE + score) / 2));
    else
        std::snprintf(buf, static_cast<std::size_t>(size), "cp %d", score);
    return buf;
}

void uci_loop(int input_fd)
{
    input = line_reader{input_fd, {}, 0, false, false};
    // A quit or stop left over from an earlier loop must not end this one.
    control = search_control{};
    waiting.clear();
    for (;;) {
        // Lines that arrived during a search come before unread ones.
        std::string line;
        if (!waiting.empty()) {
            line = std::move(waiting.front());
            waiting.pop_front();
        } else if (!next_line(input, line)) {
            return;
        }
        if (!run_command(line) || control.quit)
            return;
    }
}

int uci_main(int argc, char** argv)
{
    init_engine();
    if (argc >= 2 && std::string(argv[1]) == "bench") {
        const std::string depth = argc >= 3 ? argv[2] : "";
        return cmd_bench(argc >= 3 ? &depth : nullptr) ? 0 : 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "perft") {
        long long depth;
        if (argc < 3 || !read_number("perft depth", argv[2], 1, 20, depth))
            return 1;
        std::string fen;
        for (int i = 3; i < argc; ++i)
            fen += (fen.empty() ? "" : " ") + std::string(argv[i]);
        std::string error;
        if (!fen.empty() && !setup_fen(state.pos, fen, &error)) {
            std::printf("perft: %s\n", error.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t nodes = perft_divide(state.pos, static_cast<int>(depth), false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("Time: %.3f s\nNodes/second: %.0f\n", seconds, nodes / (seconds > 0 ? seconds : 1e-9));
        return 0;
    }
    uci_loop(0);
    free_tables();
    return 0;
}
