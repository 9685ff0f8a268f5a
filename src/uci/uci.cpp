// The console engine: UCI commands, searches that answer "stop" while they
// run, and the developer commands perft, bench and d.
#include "uci/uci.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr int DEFAULT_HASH_MB = 16;
constexpr int MAX_HASH_MB = 4096;
// Moves between polls of the input while searching: a few milliseconds.
constexpr int UCI_POLL_PERIOD = 4000;

// The position the engine works on, with the game that led to it.
struct engine_state {
    position root;       // as given by startpos or FEN
    position pos;        // after the moves
    int move_number;     // of the root
    std::vector<move> moves;
};

engine_state state;
int hash_mb = DEFAULT_HASH_MB;
bool ponder_option = false;

// ---- Input ------------------------------------------------------------------

// Lines read from the input descriptor, split by hand so that the search
// can look for a waiting "stop" without blocking.
struct line_reader {
    int fd;
    std::string pending;  // bytes read but not yet returned
    bool eof;
};

line_reader input{0, {}, false};

// Takes a complete line out of the pending bytes.
bool take_line(line_reader& r, std::string& line)
{
    const std::size_t nl = r.pending.find('\n');
    if (nl == std::string::npos) {
        if (!r.eof || r.pending.empty())
            return false;
        line.swap(r.pending);  // a last line without its line break
        r.pending.clear();
        return true;
    }
    line = r.pending.substr(0, nl);
    r.pending.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Reads what is available; with wait, blocks until something arrives.
void fill(line_reader& r, bool wait)
{
    if (r.eof)
        return;
    pollfd p{r.fd, POLLIN, 0};
    if (poll(&p, 1, wait ? -1 : 0) <= 0)
        return;
    char buf[4096];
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

// ---- Output -----------------------------------------------------------------

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void info_string(const std::string& text) { say("info string " + text); }

// ---- Clock ------------------------------------------------------------------

std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- Search control ---------------------------------------------------------

// What the running search was asked for and what arrived while it ran.
struct search_control {
    bool infinite;          // "go infinite": runs until "stop"
    bool pondering;         // "go ponder" until "ponderhit" or "stop"
    std::int64_t budget;    // ms to use once not pondering
    std::uint64_t node_limit;
    bool stop;
    bool quit;
    std::vector<std::string> deferred;  // commands to run after the search
};

search_control control;

// Handles a line that arrived during a search.
void search_command(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "stop") {
        control.stop = true;
    } else if (command == "quit") {
        control.stop = control.quit = true;
    } else if (command == "isready") {
        say("readyok");
    } else if (command == "ponderhit") {
        // The expected move was played: the search goes on under the clock,
        // its budget counted from now.
        if (control.pondering) {
            control.pondering = false;
            if (!control.infinite)
                time_limit = now_ms() - search_start + control.budget;
        }
    } else if (!command.empty()) {
        control.deferred.push_back(line);
    }
}

// The search's clock poll: reads waiting input and says whether to stop.
int uci_poll()
{
    fill(input, false);
    std::string line;
    while (take_line(input, line))
        search_command(line);
    if (input.eof)
        control.stop = control.quit = true;
    if (control.node_limit && node_count >= control.node_limit)
        control.stop = true;
    return control.stop ? 1 : 0;
}

const char* score_text(int score, char* buf, int size) { return uci_score(score, buf, size); }

// One "info" line for a new best line at the root.
void uci_thinking(int score, std::int64_t start, std::uint32_t nodes, int depth)
{
    const std::int64_t elapsed = now_ms() - start;
    char buf[64];
    std::string line = "info depth " + std::to_string(depth);
    if (root_fail != -1) {
        line += " score ";
        line += score_text(score, buf, sizeof buf);
        if (root_fail == 1)
            line += " lowerbound";
    } else {
        line += " score ";
        line += score_text(root_alpha, buf, sizeof buf);
        line += " upperbound";
    }
    line += " nodes " + std::to_string(nodes) + " nps " +
            std::to_string(elapsed > 0 ? static_cast<std::int64_t>(nodes) * 1000 / elapsed : nodes) +
            " time " + std::to_string(elapsed);
    if (root_fail != -1) {
        line += " pv";
        position p = ply_position[0];
        for (int i = 0; i < PV_LENGTH && pv[0][i] != NULL_MOVE; ++i) {
            // Show the line only as far as it is legal from the root.
            const move m = parse_coordinate_move(p, coordinate_text(pv[0][i]).c_str());
            if (m == NULL_MOVE)
                break;
            line += " " + coordinate_text(m);
            make_move(p, m);
        }
    }
    say(line);
}

// The first legal move of p, or the null move.
move any_legal_move(const position& p)
{
    move_list list;
    gen_moves(p, list);
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (make_move(next, list.entries[i].move))
            return list.entries[i].move;
    }
    return NULL_MOVE;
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
            game.key_history[slot] = p.key;
    }
    return keep + 1;
}

// Runs one search of the current position and prints its best move.
void run_search(std::int64_t budget, int depth, bool infinite, bool ponder, std::uint64_t nodes)
{
    control = search_control{};
    control.infinite = infinite;
    control.pondering = ponder;
    control.budget = budget;
    control.node_limit = nodes;

    const int game_ply = load_history();
    game.pondering = 0;
    game.pondered = 0;
    game.post = 1;
    depth_limit = depth > 0 && depth < MAX_ITERATIONS ? depth : MAX_ITERATIONS;
    poll_period = UCI_POLL_PERIOD;
    hooks = search_hooks{uci_poll, uci_thinking};
    clock_ticks = now_ms;
    ticks_per_second = 1000;

    // A search that must wait for "stop" or "ponderhit" gets no clock
    // limit until then.
    const std::int64_t limit = infinite || ponder ? std::int64_t{1} << 50 : budget;
    move best = think_ticks(state.pos, limit, game_ply);

    // Under "go infinite" or "go ponder" the answer waits for the GUI.
    while ((control.infinite || control.pondering) && !control.stop) {
        std::string line;
        if (!next_line(input, line)) {
            control.stop = control.quit = true;
            break;
        }
        search_command(line);
    }

    if (!is_legal_move(state.pos, best))
        best = any_legal_move(state.pos);
    if (uci_bestmove_hook)
        uci_bestmove_hook(state.pos, best);
    std::string answer = "bestmove " + coordinate_text(best);
    if (best != NULL_MOVE) {
        position after = state.pos;
        make_move(after, best);
        const move reply = pv[0][0] == best ? pv[0][1] : NULL_MOVE;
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

// ---- Commands ---------------------------------------------------------------

void set_start(engine_state& s)
{
    std::string error;
    setup_fen(s.root, START_FEN, &error, &s.move_number);
    s.pos = s.root;
    s.moves.clear();
}

// "position startpos|fen <FEN> [moves m1 m2 ...]". A bad FEN changes
// nothing; an illegal move ends the replay there.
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
            info_string("position startpos: expected moves, not " + word);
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
        info_string("position needs startpos or fen, not " + word);
        return;
    }
    while (args >> word) {
        const move m = parse_coordinate_move(next.pos, word.c_str());
        if (m == NULL_MOVE) {
            info_string("position: " + word + " is not a legal move here; the moves stop before it");
            break;
        }
        make_move(next.pos, m);
        next.moves.push_back(m);
    }
    state = next;
}

// Counts the leaves below each root move and in all.
std::uint64_t perft_divide(const position& p, int depth)
{
    move_list list;
    gen_moves(p, list);
    std::uint64_t total = 0;
    std::string out;
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (!make_move(next, list.entries[i].move))
            continue;
        const std::uint64_t n = perft(next, depth - 1);
        out += coordinate_text(list.entries[i].move) + ": " + std::to_string(n) + "\n";
        total += n;
    }
    std::fputs(out.c_str(), stdout);
    say("\nNodes searched: " + std::to_string(total));
    return total;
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
                    std::to_string(high) + ", not " + word);
        return false;
    }
    value = v;
    return true;
}

void cmd_go(std::istringstream& args)
{
    std::vector<std::string> words;
    for (std::string w; args >> w;)
        words.push_back(w);
    if (!words.empty() && words[0] == "perft") {
        long long depth;
        if (words.size() != 2) {
            info_string("go perft needs a depth");
            return;
        }
        if (read_number("perft depth", words[1], 1, 20, depth))
            perft_divide(state.pos, static_cast<int>(depth));
        return;
    }

    long long time[2] = {-1, -1}, inc[2] = {0, 0}, moves_to_go = 0, movetime = -1, depth = 0, nodes = 0;
    bool infinite = false, ponder = false;
    const long long big = 1000LL * 1000 * 1000 * 1000;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        long long* target = nullptr;
        long long low = 0, high = big;
        if (w == "infinite") {
            infinite = true;
            continue;
        }
        if (w == "ponder") {
            ponder = true;
            continue;
        }
        if (w == "searchmoves") {
            info_string("go: searchmoves is not supported; searching all moves");
            break;
        }
        if (w == "wtime") target = &time[WHITE], low = -big;
        else if (w == "btime") target = &time[BLACK], low = -big;
        else if (w == "winc") target = &inc[WHITE];
        else if (w == "binc") target = &inc[BLACK];
        else if (w == "movestogo") target = &moves_to_go, low = 1, high = 10000;
        else if (w == "movetime") target = &movetime;
        else if (w == "depth") target = &depth, low = 1, high = MAX_ITERATIONS;
        else if (w == "nodes") target = &nodes, low = 1;
        else if (w == "mate") target = &depth, low = 1, high = MAX_ITERATIONS / 2;
        if (!target) {
            info_string("go: unknown word " + w + "; nothing searched");
            return;
        }
        if (i + 1 >= words.size()) {
            info_string("go: " + w + " needs a number; nothing searched");
            return;
        }
        if (!read_number("go " + w, words[++i], low, high, *target))
            return;
        if (w == "mate")
            depth = 2 * depth + 1;
    }

    const int side = state.pos.side_to_move;
    std::int64_t budget;
    if (movetime >= 0)
        budget = movetime;
    else if (time[side] >= 0)
        budget = uci_budget(time[side], inc[side], moves_to_go ? static_cast<int>(2 * moves_to_go) : 0);
    else
        budget = big;  // depth, nodes or nothing: no clock limit
    if (!infinite && !ponder && movetime < 0 && time[side] < 0 && !depth && !nodes)
        infinite = false;  // a bare "go" searches until "stop" or the depth limit
    run_search(budget, static_cast<int>(depth), infinite, ponder, static_cast<std::uint64_t>(nodes));
}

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
    const std::size_t first = value.find_first_not_of(' ');
    value = first == std::string::npos ? "" : value.substr(first);
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "hash") {
        long long mb;
        if (read_number("Hash", value, 1, MAX_HASH_MB, mb)) {
            hash_mb = static_cast<int>(mb);
            resize_tables(hash_mb);
        }
    } else if (lower == "ownbook" || lower == "ponder") {
        if (value != "true" && value != "false") {
            info_string(name + " must be true or false, not " + value);
            return;
        }
        if (lower == "ownbook")
            game.book_on = value == "true";
        else
            ponder_option = value == "true";
    } else if (lower == "bookfile") {
        if (value.empty()) {
            info_string("BookFile needs a file name");
            return;
        }
        book_file_name = value;
    } else {
        info_string("unknown option " + name);
    }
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

void cmd_uci()
{
    say("id name Quorvel\nid author the Quorvel developers\n"
        "option name Hash type spin default " + std::to_string(DEFAULT_HASH_MB) +
        " min 1 max " + std::to_string(MAX_HASH_MB) +
        "\noption name Ponder type check default false"
        "\noption name OwnBook type check default true"
        "\noption name BookFile type string default open_bk.dat"
        "\nuciok");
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
    if (command == "uci")
        cmd_uci();
    else if (command == "isready")
        say("readyok");
    else if (command == "ucinewgame")
        set_start(state);
    else if (command == "position")
        cmd_position(args);
    else if (command == "go")
        cmd_go(args);
    else if (command == "setoption")
        cmd_setoption(args);
    else if (command == "stop" || command == "ponderhit")
        ;  // nothing is running
    else if (command == "d")
        cmd_display();
    else if (command == "bench")
        run_bench(BENCH_DEPTH, std::cout);
    else
        info_string("unknown command: " + command);
    return true;
}

void init_engine()
{
    game.book_on = 1;
    resize_tables(hash_mb);  // also builds the key tables
    init_line_tables();
    // The parameter file is optional here: a missing one must not put a
    // stray message into the protocol.
    read_optional_parameters("search.par");
    set_start(state);
}

}  // namespace

void (*uci_bestmove_hook)(const position& p, move best) = nullptr;

std::int64_t uci_budget(std::int64_t clock_ms, std::int64_t increment_ms, int moves_to_go)
{
    std::int64_t budget;
    if (moves_to_go > 0 && moves_to_go < 25)
        budget = clock_ms / (moves_to_go + 1) + increment_ms;
    else
        budget = static_cast<std::int64_t>(static_cast<double>(0.04f) * static_cast<double>(clock_ms)) +
                 increment_ms;
    // Keep a reserve for the answer to reach the GUI.
    const std::int64_t reserve = clock_ms / 20 < 50 ? 50 : clock_ms / 20;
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
    input = line_reader{input_fd, {}, false};
    // A quit or stop left over from an earlier loop must not end this one.
    control = search_control{};
    for (std::string line; next_line(input, line);) {
        if (!run_command(line))
            return;
        if (control.quit)
            return;
        // Commands that arrived during a search run now, in order.
        while (!control.deferred.empty()) {
            const std::string deferred = control.deferred.front();
            control.deferred.erase(control.deferred.begin());
            if (!run_command(deferred) || control.quit)
                return;
        }
    }
}

int uci_main(int argc, char** argv)
{
    init_engine();
    if (argc >= 2 && std::string(argv[1]) == "bench") {
        long long depth = BENCH_DEPTH;
        if (argc >= 3 && !read_number("bench depth", argv[2], 1, 20, depth))
            return 1;
        run_bench(static_cast<int>(depth), std::cout);
        return 0;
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
        const std::uint64_t nodes = perft_divide(state.pos, static_cast<int>(depth));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("Time: %.3f s\nNodes/second: %.0f\n", seconds, nodes / (seconds > 0 ? seconds : 1e-9));
        return 0;
    }
    uci_loop(0);
    free_tables();
    return 0;
}
