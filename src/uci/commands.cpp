// SPDX-License-Identifier: GPL-3.0-or-later
// The console engine's commands: position, go and the searches they run,
// perft, bench, the board display, and the command loop.
#include "uci/uci.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/history.h"
#include "book/book.h"
#include "data_file.h"
#include "eval/eval.h"
#include "game/data_path.h"
#include "game/game.h"
#include "notation/notation.h"
#include "search/search.h"
#include "uci/session.h"

using namespace uci;

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Moves between polls of the input while searching: a few milliseconds.
constexpr int UCI_POLL_PERIOD = 4000;

// The position the engine works on, with the game that led to it.
struct engine_state {
    position root;    // as given by startpos or FEN
    position pos;     // after the moves
    int move_number;  // of the root
    std::vector<move> moves;
};

engine_state state;

// The parameter file read at start-up, named in the answer to "uci".
std::string parameter_file;

// ---- Searches ---------------------------------------------------------------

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
            file_position(game.key_history, slot + 1, p);
    }
    return keep + 1;
}

// A "go" as read.
struct go_request {
    std::int64_t budget;                  // ms, or NO_CLOCK
    std::int64_t soft_budget = NO_CLOCK;  // ms after which no iteration starts
    int depth;                            // 0: no limit
    std::uint64_t nodes;                  // 0: no limit
    bool infinite;
    bool ponder;
    bool use_book;                   // a search that ends by itself may play from the book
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
        const std::int64_t budget = go.infinite || go.ponder ? NO_CLOCK : go.budget;
        if (limit_strength && !is_full_strength(limit_elo)) {
            // A move under a clock or movetime takes a share of its time.
            const std::int64_t think_time =
                budget < NO_CLOCK ? strength_think_time(budget, strength_generator) : 0;
            best = think_at_strength(state.pos, budget, game_ply, limit_elo, think_time);
        } else {
            best = think_ticks(state.pos, budget, game_ply);
        }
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
// ---- Commands ---------------------------------------------------------------

void cmd_uci() { say("id name Quorvel\nid author the Quorvel developers" + option_lines() + "\nuciok"); }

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

// The words that "go" takes, which end a list of searchmoves.
constexpr const char* GO_WORDS[] = {"wtime", "btime", "winc", "binc",     "movestogo", "movetime",
                                    "depth", "nodes", "mate", "infinite", "ponder",    "searchmoves"};

// Whether the word is one of them.
bool is_go_word(const std::string& word)
{
    return std::any_of(std::begin(GO_WORDS), std::end(GO_WORDS), [&](const char* w) { return word == w; });
}

// Whether the word is a whole number beyond any figure the engine reads,
// as a GUI may send for "as deep as you can".
bool is_huge_number(const std::string& word)
{
    const std::size_t digits = word.find_first_not_of('0');
    return word.size() > 0 && word.find_first_not_of("0123456789") == std::string::npos &&
           digits != std::string::npos && word.size() - digits > 12;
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
            // The moves run to the next word of go; one that is not a legal
            // move is named and left out, and the moves after it count.
            while (i + 1 < words.size() && !is_go_word(words[i + 1])) {
                const std::string& word = words[++i];
                const move m = parse_coordinate_move(state.pos, word.c_str());
                if (m == NULL_MOVE) {
                    info_string("go searchmoves: " + quoted(word) + " is not a legal move; ignored");
                    refused = true;
                } else if (std::find(go.search_moves.begin(), go.search_moves.end(), m) ==
                           go.search_moves.end()) {
                    go.search_moves.push_back(m);
                }
            }
            continue;
        }
        if (w == "depth" || w == "mate") {
            if (i + 1 >= words.size()) {
                info_string("go: " + w + " needs a number; ignored");
                refused = true;
                continue;
            }
            const std::string& word = words[++i];
            long long n = big;
            if (!is_huge_number(word) && !parse_number(word, 1, big, n)) {
                info_string("go " + w + " must be a number from 1 up, not " + quoted(word));
                refused = true;
                continue;
            }
            depth = w == "mate" ? 2 * n + 1 : n;
            // Deeper than the engine can search: its deepest search instead.
            if (depth > MAX_ITERATIONS) {
                info_string("go " + w + " " + quoted(word) + " is deeper than the engine searches; depth " +
                            std::to_string(MAX_ITERATIONS) + " is used");
                depth = MAX_ITERATIONS;
            }
            continue;
        }
        long long* target = nullptr;
        long long low = 0, high = big;
        if (w == "wtime")
            target = &time[WHITE], low = -big, clock_given[WHITE] = true;
        else if (w == "btime")
            target = &time[BLACK], low = -big, clock_given[BLACK] = true;
        else if (w == "winc")
            target = &inc[WHITE];
        else if (w == "binc")
            target = &inc[BLACK];
        else if (w == "movestogo")
            target = &moves_to_go, low = 1, high = 10000;
        else if (w == "movetime")
            target = &movetime;
        else if (w == "nodes")
            target = &nodes, low = 1;
        if (!target) {
            info_string("go: unknown word " + quoted(w) + " ignored");
            refused = true;
        } else if (i + 1 >= words.size()) {
            info_string("go: " + w + " needs a number; ignored");
            refused = true;
        } else if (!read_number("go " + w, words[++i], low, high, *target)) {
            refused = true;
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

// "d": the board, its FEN and its key.
void cmd_display()
{
    char key[17];
    std::snprintf(key, sizeof key, "%016" PRIX64, state.pos.key);
    const int played = static_cast<int>(state.moves.size());
    const int number = state.move_number + (played + (state.root.side_to_move == BLACK ? 1 : 0)) / 2;
    std::fputs(("\n" + board_text(state.pos) + "\n").c_str(), stdout);
    say("Fen: " + position_to_fen(state.pos, number) + "\nKey: " + key);
}

// What "bench [depth] [shipped]" asks for.
struct bench_request {
    int depth = BENCH_DEPTH;
    bool shipped = false;  // the shipped fitted weights instead of the built-in values
};

// The shipped parameter file of fitted weights, found as "search.par" is.
const char* const SHIPPED_PARAMETERS = "search-tuned.par";

// Reads the words after "bench"; false, with the fault, for a word it does
// not take.
bool read_bench_words(const std::vector<std::string>& words, bench_request& b, std::string& fault)
{
    std::size_t i = 0;
    long long depth = BENCH_DEPTH;
    if (i < words.size() && words[i] != "shipped") {
        if (!parse_number(words[i], 1, 20, depth)) {
            fault = number_fault("bench depth", words[i], 1, 20);
            return false;
        }
        ++i;
    }
    if (i < words.size() && words[i] == "shipped") {
        b.shipped = true;
        ++i;
    }
    if (i < words.size()) {
        fault = "bench takes [depth] [shipped], not " + quoted(words[i]);
        return false;
    }
    b.depth = static_cast<int>(depth);
    return true;
}

// Runs the bench, in the loop and on the command line alike; false, with
// the fault, when the shipped parameter file cannot be read.
bool run_bench_request(const bench_request& b, std::string& fault)
{
    std::string file;
    if (b.shipped) {
        file = data_file(SHIPPED_PARAMETERS);
        std::FILE* f = open_data_file(file.c_str(), "r");
        if (!f) {
            fault = "bench shipped: " + data_file_note(SHIPPED_PARAMETERS, file);
            return false;
        }
        std::fclose(f);
    }
    run_bench(b.depth, std::cout, b.shipped ? file.c_str() : nullptr);
    std::cout.flush();
    return true;
}

// "bench" in the loop: a fault is said as an info string.
void cmd_bench(const std::vector<std::string>& words)
{
    bench_request b;
    std::string fault;
    if (!read_bench_words(words, b, fault) || !run_bench_request(b, fault))
        info_string(fault);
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
        info_string(data_file_note("search.par", parameter_file, PARAMETERS_UNREAD));
        info_string(data_file_note("open_bk.dat", book_file_name, BOOK_UNREAD));
    } else if (command == "isready") {
        say("readyok");
    } else if (command == "ucinewgame") {
        // A new game starts from what a fresh engine knows, so that a game
        // or an analysis repeated after it searches the same way.
        set_start(state);
        game.book_on = own_book ? 1 : 0;
        clear_search_memory();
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
        std::vector<std::string> words;
        for (std::string w; args >> w;)
            words.push_back(w);
        cmd_bench(words);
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
    set_default_options();  // the Hash option sizes the tables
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
    // A wrong call says why on standard error and ends with status 2, as
    // an unknown argument does.
    const auto wrong_call = [](const std::string& fault) {
        std::fprintf(stderr, "quorvel-uci: %s (quorvel-uci --help lists the arguments)\n", fault.c_str());
        return 2;
    };
    if (argc >= 2 && std::string(argv[1]) == "bench") {
        bench_request b;
        std::string fault;
        if (!read_bench_words(std::vector<std::string>(argv + 2, argv + argc), b, fault))
            return wrong_call(fault);
        if (!run_bench_request(b, fault)) {
            std::fprintf(stderr, "quorvel-uci: %s\n", fault.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "perft") {
        long long depth;
        if (argc < 3)
            return wrong_call("perft needs a depth: quorvel-uci perft depth [FEN]");
        if (!parse_number(argv[2], 1, 20, depth))
            return wrong_call(number_fault("perft depth", argv[2], 1, 20));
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
