// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-match: plays games between two engines, UCI or xboard, under
// real clocks and checks every move with the program's own rules. A soak
// tool for finding time losses, illegal moves, crashes, hangs and memory
// growth in the console engine, and the match tool for playing it against
// other engines; not part of the test suite.
//
//   quorvel-match [--engine1 "cmd args"] [--engine2 "cmd args"]
//                 [--proto1 uci|xboard] [--proto2 uci|xboard] [--games N]
//                 [--tc [MOVES/]2+0.05 | --movetime MS] [--concurrency N] [--seed S]
//                 [--random-plies MIN-MAX] [--option Name=Value]...
//                 [--option1 Name=Value]... [--option2 Name=Value]...
//                 [--dir FOLDER] [--timemargin MS] [--hangmargin MS]
//                 [--maxplies N] [--log FILE] [--pgn FILE] [--sprt ELO0,ELO1[,ALPHA[,BETA]]]
//                 [--quiet]
//   quorvel-match --tally LOG [--tally LOG]... [--sprt ELO0,ELO1[,ALPHA[,BETA]]]
//
// The summary gives engine 1's result as an Elo difference with its 95 %
// interval. With --sprt the match is a sequential test of "engine 1 is
// ELO0 stronger" against "ELO1 stronger" (alpha and beta 0.05 unless
// given): it stops starting games once the test decides, and --games is
// then its most.
//
// With --tally the tool plays nothing: it reads the logs of earlier runs
// (--log) and prints their games as one match, with the score, its Elo
// and the test when --sprt is given, the endings, and each engine's use
// of its clock. Runs of one setup with different seeds so add up to one
// long match.
//
// An engine speaks UCI unless --proto1 or --proto2 says xboard (CECP,
// xboard_engine.h): such an engine is told the time control with
// "level" (or "st"), and "time" and "otim" before each of its moves; its
// clock runs from the line that starts its thinking to its "move". Of the
// --option settings an xboard engine takes Hash (as "memory"), Threads
// (as "cores") and the options it declares itself; the others are ignored
// with a note. An xboard engine that resigns, or claims its own loss,
// loses by resignation; a claim of a win or a draw the board does not
// show, and a refusal of a legal move it was told, are faults charged to
// it as illegal moves. Its own opening book is set on its command line.
//
// Each worker keeps its own two engine processes from game to game
// ("ucinewgame" between games, "new" for xboard), restarting one only
// after it crashed or hung. The exit status is 0 when no game had a time
// loss, an illegal move, a crash or a hang, 1 when one did, 2 for a bad
// command line or a log to total that cannot be read or holds no game.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/history.h"
#include "engine_process.h"
#include "eval/eval.h"
#include "game/pgn.h"
#include "match_log.h"
#include "notation/notation.h"
#include "search/search.h"
#include "tool_util.h"
#include "xboard_engine.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// ---- Options ------------------------------------------------------------------

enum engine_protocol { UCI, XBOARD };

struct match_options {
    std::string command[2];  // the two engines' command lines
    engine_protocol protocol[2] = {UCI, UCI};
    int games = 10;
    std::int64_t base_ms = 2000;  // clock at the start of the game
    std::int64_t increment_ms = 50;
    int moves_per_control = 0;         // each side's moves a clock must last, then base_ms again; 0: the game
    std::int64_t movetime_ms = 0;      // fixed time a move instead of a clock
    std::int64_t time_margin_ms = -1;  // overrun tolerated before a loss on time; -1: by mode
    std::int64_t hang_margin_ms = 5000;
    int concurrency = 1;
    unsigned seed = 1;
    int random_min = 2;  // random plies before the engines take over
    int random_max = 4;
    int max_plies = 0;                        // 0: only the rules end a game
    std::vector<std::string> engine_options;  // "Name=Value", for both engines
    std::vector<std::string> own_options[2];  // for one engine, set after the shared ones
    std::string folder;                       // the engines' working folder
    std::string log_file;
    std::string pgn_file;                 // every finished game in PGN, as the games end
    std::vector<std::string> tally_logs;  // logs to total instead of playing
    bool sprt = false;                    // stop when the sequential test decides
    double sprt_elo0 = 0, sprt_elo1 = 0, sprt_alpha = 0.05, sprt_beta = 0.05;
    bool quiet = false;
};

match_options options;

// ---- Engine processes -------------------------------------------------------------

// Milliseconds a process (or with a thread id, one thread of this one) has
// run on a CPU and has waited, ready to run, for one (from its schedstat);
// both 0 when they cannot be read.
void cpu_times(pid_t pid, pid_t thread, double& run_ms, double& wait_ms)
{
    run_ms = wait_ms = 0;
    char path[64];
    if (thread > 0)
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(thread));
    else
        std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return;
    unsigned long long run_ns = 0, wait_ns = 0;
    if (std::fscanf(f, "%llu %llu", &run_ns, &wait_ns) == 2) {
        run_ms = static_cast<double>(run_ns) / 1e6;
        wait_ms = static_cast<double>(wait_ns) / 1e6;
    }
    std::fclose(f);
}

// The engines of one worker, kept from game to game.
struct worker {
    engine_proc engine[2];
    bool ready[2] = {false, false};
    xboard_state xboard[2];  // for an xboard engine
};

std::mutex report_lock;

// Starts engine which (0 or 1) and runs the handshake of its protocol with
// the match's options for it.
bool open_engine(worker& w, int which)
{
    engine_proc& e = w.engine[which];
    std::vector<std::string> settings = options.engine_options;
    settings.insert(settings.end(), options.own_options[which].begin(), options.own_options[which].end());
    if (options.protocol[which] == XBOARD) {
        std::vector<std::string> notes;
        const bool ok = xboard_open(e, w.xboard[which], options.folder, settings, notes);
        std::lock_guard<std::mutex> hold(report_lock);
        for (const std::string& note : notes)
            std::fprintf(stderr, "engine %d: %s\n", which + 1, note.c_str());
        return ok;
    }
    if (!start_engine(e, options.folder))
        return false;
    const std::int64_t deadline = now_ms() + 10000;
    if (!send(e, "uci") || wait_for(e, "uciok", nullptr, deadline) != LINE_READ) {
        stop_engine(e, false);
        return false;
    }
    for (const std::string& o : settings) {
        const std::size_t eq = o.find('=');
        send(e, "setoption name " + o.substr(0, eq) +
                    (eq == std::string::npos ? "" : " value " + o.substr(eq + 1)));
    }
    if (!send(e, "isready") || wait_for(e, "readyok", nullptr, deadline) != LINE_READ) {
        stop_engine(e, false);
        return false;
    }
    return true;
}

// ---- Games --------------------------------------------------------------------

// One finished game.
struct game_result {
    bool played = false;   // false for a game the match never started
    int white_engine = 0;  // 0: engine 1 had White, 1: engine 2
    int score = 0;         // 1 White won, 0 draw, -1 Black won
    match_ending ending = CHECKMATE;
    int faulty_engine = -1;            // the engine a fault is charged to
    int plies = 0;                     // half-moves played, random opening included
    int engine_moves = 0;              // half-moves the engines chose
    std::int64_t lowest_clock_ms = 0;  // least time any side had left after a move
    std::int64_t longest_move_ms = 0;
    int warnings = 0;          // "info string" lines from the engines
    int idle_crashes = 0;      // engines found dead or deaf before the game
    bool starved = false;      // a time loss while the engine and the match waited for a CPU
                               // longer than the overrun
    long peak_kb[2] = {0, 0};  // VmHWM and VmRSS of each engine after the game
    long resident_kb[2] = {0, 0};
    std::string detail;  // what went wrong, for the report
    std::string moves;   // the game in coordinates
    std::string times;   // each engine move: ms it took / ms on its clock / ms to its last
                         // info line / ms it ran / ms it waited for a CPU
};

// Whether neither side can ever mate: bare kings, or a lone minor piece, or
// bishops all on one colour of squares.
bool insufficient_material(const position& p)
{
    int knights = 0, bishops[2] = {0, 0};
    for (int sq = 0; sq < 64; ++sq) {
        switch (p.board[sq].type) {
        case PAWN:
        case ROOK:
        case QUEEN: return false;
        case KNIGHT: ++knights; break;
        case BISHOP: ++bishops[(file_of(sq) + rank_of(sq)) & 1]; break;
        default: break;
        }
    }
    const int minors = knights + bishops[0] + bishops[1];
    if (minors <= 1)
        return true;
    return knights == 0 && (bishops[0] == 0 || bishops[1] == 0);
}

// The ending the rules give the position, given the keys of every position
// of the game so far (the current one last); -1 while the game goes on.
int rule_ending(const position& p, const std::vector<std::uint64_t>& keys)
{
    const int status = mate_status(p);
    if (status == 1)
        return CHECKMATE;
    if (status == 2)
        return STALEMATE;
    if (p.fifty_count >= 100)
        return FIFTY_MOVES;
    // A repetition needs the same position: only positions since the last
    // capture or pawn move can match. keys[0] is the start position, which
    // counts as in a saved game.
    const int last = static_cast<int>(keys.size()) - 1;
    const int first = last - p.fifty_count > 0 ? last - p.fifty_count : 0;
    if (count_key(keys.data(), first, last, repetition_key(p)) >= 3)
        return REPETITION;
    if (insufficient_material(p))
        return INSUFFICIENT_MATERIAL;
    return -1;
}

// The match's clock as an xboard engine is told it.
std::string xboard_clock_command()
{
    return xboard_level(options.moves_per_control, options.base_ms, options.increment_ms,
                        options.movetime_ms);
}

// Starts engine which afresh, and for an xboard engine its first game;
// false when it does not start or answer.
bool start_fresh(worker& w, int which)
{
    engine_proc& e = w.engine[which];
    e.argv = split_words(options.command[which]);
    if (!open_engine(w, which))
        return false;
    if (options.protocol[which] == XBOARD && !xboard_new_game(e, w.xboard[which], xboard_clock_command())) {
        stop_engine(e, false);
        return false;
    }
    return true;
}

// Makes sure the engine is running and ready for a new game; an engine
// found dead between games is a crash, noted in r.
bool prepare_engine(worker& w, int which, game_result& r)
{
    engine_proc& e = w.engine[which];
    const bool xboard = options.protocol[which] == XBOARD;
    if (w.ready[which] && engine_exited(e)) {
        stop_engine(e, false);
        w.ready[which] = false;
        ++r.idle_crashes;
        r.detail += "engine " + std::to_string(which + 1) + " had exited between games; ";
    }
    if (w.ready[which] && xboard && !w.xboard[which].reuse) {
        // An engine that asked for a new process for every game.
        stop_engine(e, true);
        w.ready[which] = false;
    }
    if (!w.ready[which]) {
        if (!start_fresh(w, which))
            return false;
        w.ready[which] = true;
        return true;
    }
    const std::int64_t deadline = now_ms() + 10000;
    const bool answered = xboard ? xboard_new_game(e, w.xboard[which], xboard_clock_command())
                                 : send(e, "ucinewgame") && send(e, "isready") &&
                                       wait_for(e, "readyok", nullptr, deadline) == LINE_READ;
    if (!answered) {
        stop_engine(e, false);
        w.ready[which] = false;
        ++r.idle_crashes;
        r.detail += "engine " + std::to_string(which + 1) +
                    (xboard ? " did not answer after new between games; "
                            : " did not answer isready between games; ");
        if (!start_fresh(w, which))
            return false;
        w.ready[which] = true;
    }
    return true;
}

// Charges a fault to an engine: the game is lost by it and the process is
// replaced before the next game.
void charge_fault(game_result& r, worker& w, int which, int white_engine, match_ending ending,
                  const std::string& detail)
{
    r.ending = ending;
    r.faulty_engine = which;
    r.score = which == white_engine ? -1 : 1;
    r.detail += detail;
    engine_proc& e = w.engine[which];
    if (!e.recent.empty()) {
        r.detail += "; its last lines:";
        for (const std::string& l : e.recent)
            r.detail += "\n    " + l;
    }
    if (ending != TIME_LOSS && ending != ILLEGAL_MOVE) {
        stop_engine(e, false);
        w.ready[which] = false;
    }
}

// Ends the game on an xboard engine's resignation, claim of a result or
// refusal of a move it was told (reply, from its line `line`): a claim the
// position bears out is the result; "resign", or a claim of its own loss,
// loses by resignation; any other claim, and a refused move, are the
// engine's fault.
void end_by_claim(game_result& r, worker& w, int which, const position& pos,
                  const std::vector<std::uint64_t>& keys, const xboard_line& reply, const std::string& line,
                  const std::string& position_line)
{
    const int own = which == r.white_engine ? 1 : -1;  // the engine's win as a score
    if (reply.kind == XBOARD_RESULT) {
        const int ending = rule_ending(pos, keys);
        const int score = ending == CHECKMATE ? (pos.side_to_move == WHITE ? -1 : 1) : 0;
        if (ending >= 0 && score == reply.result) {
            r.ending = static_cast<match_ending>(ending);
            r.score = score;
            return;
        }
    }
    if (reply.kind == XBOARD_RESIGN || (reply.kind == XBOARD_RESULT && reply.result == -own)) {
        r.ending = RESIGNATION;
        r.score = -own;
        r.detail += "engine " + std::to_string(which + 1) + " resigned: \"" + line + "\"";
        return;
    }
    charge_fault(r, w, which, r.white_engine, ILLEGAL_MOVE,
                 std::string(reply.kind == XBOARD_ILLEGAL
                                 ? "the engine refused a legal move it was told"
                                 : "the engine claimed a result the board does not show") +
                     ": \"" + line + "\" in " + position_to_fen(pos) + " (" + position_line + ")");
}

// Plays game number index (from 0) with the worker's engines.
game_result play_game(worker& w, int index)
{
    game_result r;
    r.white_engine = index % 2;
    for (int which = 0; which < 2; ++which) {
        if (!prepare_engine(w, which, r)) {
            r.ending = NO_ENGINE;
            r.faulty_engine = which;
            r.detail =
                "engine " + std::to_string(which + 1) + " (" + options.command[which] + ") did not start";
            return r;
        }
    }

    position pos;
    std::string error;
    setup_fen(pos, START_FEN, &error);
    const position start_pos = pos;
    std::vector<std::uint64_t> keys{repetition_key(pos)};
    std::string move_list_text;
    std::vector<move> game_moves;  // for an xboard engine
    std::mt19937 rng(options.seed * 1000003u + static_cast<unsigned>(index));

    // The random opening: plies chosen here, not by the engines.
    int random_plies = 0;
    if (options.random_max > 0) {
        std::uniform_int_distribution<int> count(options.random_min, options.random_max);
        random_plies = count(rng);
    }
    for (int i = 0; i < random_plies && rule_ending(pos, keys) < 0; ++i) {
        const std::vector<move> legal = legal_moves(pos);
        std::uniform_int_distribution<std::size_t> pick(0, legal.size() - 1);
        const move m = legal[pick(rng)];
        move_list_text += (move_list_text.empty() ? "" : " ") + coordinate_text(m);
        game_moves.push_back(m);
        make_move(pos, m);
        keys.push_back(repetition_key(pos));
        ++r.plies;
    }

    const bool fixed_time = options.movetime_ms > 0;
    const std::int64_t margin = options.time_margin_ms >= 0 ? options.time_margin_ms : (fixed_time ? 50 : 0);
    std::int64_t clock_ms[2];
    clock_ms[WHITE] = clock_ms[BLACK] = options.base_ms;
    int moves_made[2] = {0, 0};
    r.lowest_clock_ms = fixed_time ? options.movetime_ms : options.base_ms;

    for (;;) {
        const int ending = rule_ending(pos, keys);
        if (ending >= 0) {
            r.ending = static_cast<match_ending>(ending);
            r.score = ending == CHECKMATE ? (pos.side_to_move == WHITE ? -1 : 1) : 0;
            break;
        }
        if (options.max_plies > 0 && r.plies >= options.max_plies) {
            r.ending = MOVE_LIMIT;
            r.score = 0;
            break;
        }
        const int side = pos.side_to_move;
        const int which = side == WHITE ? r.white_engine : 1 - r.white_engine;
        engine_proc& e = w.engine[which];
        const bool xboard = options.protocol[which] == XBOARD;

        std::string go;
        std::int64_t allowed;
        if (fixed_time) {
            go = "go movetime " + std::to_string(options.movetime_ms);
            allowed = options.movetime_ms;
        } else {
            go = "go wtime " + std::to_string(clock_ms[WHITE]) + " btime " + std::to_string(clock_ms[BLACK]) +
                 " winc " + std::to_string(options.increment_ms) + " binc " +
                 std::to_string(options.increment_ms);
            if (options.moves_per_control > 0)
                go += " movestogo " + std::to_string(options.moves_per_control -
                                                     moves_made[side] % options.moves_per_control);
            allowed = clock_ms[side];
        }
        std::string position_line =
            "position startpos" + (move_list_text.empty() ? std::string() : " moves " + move_list_text);
        if (!xboard && !send(e, position_line)) {
            charge_fault(r, w, which, r.white_engine, CRASH, "the engine's input was closed before a move");
            break;
        }
        double run_before, wait_before, own_run_before, own_wait_before;
        cpu_times(e.pid, 0, run_before, wait_before);
        cpu_times(0, gettid(), own_run_before, own_wait_before);
        const std::int64_t start = now_ms();
        if (xboard) {
            // The xboard engine thinks from its last line: the clock starts here.
            if (!xboard_ask_move(e, w.xboard[which], start_pos, game_moves, !fixed_time, clock_ms[side],
                                 clock_ms[1 - side], go)) {
                charge_fault(r, w, which, r.white_engine, CRASH,
                             "the engine's input was closed before a move");
                break;
            }
            position_line = "the moves " + move_list_text;
        } else {
            send(e, go);
        }

        // Wait for the answer, counting the engine's complaints on the way.
        std::string answer;
        read_status status;
        const std::int64_t deadline = start + allowed + options.hang_margin_ms;
        std::int64_t last_info_ms = -1;  // when the engine's last info line arrived
        xboard_line reply;               // an xboard engine's move, claim or refusal
        for (;;) {
            std::string line;
            status = read_line(e, line, deadline);
            if (status != LINE_READ)
                break;
            if (xboard) {
                reply = parse_xboard_line(line);
                if (reply.kind == XBOARD_THINKING)
                    last_info_ms = now_ms() - start;
                if (reply.kind == XBOARD_ERROR) {
                    ++r.warnings;
                    if (!options.quiet)
                        std::fprintf(stderr, "game %d: engine %d: %s\n", index + 1, which + 1, line.c_str());
                }
                if (reply.kind == XBOARD_MOVE || reply.kind == XBOARD_RESIGN || reply.kind == XBOARD_RESULT ||
                    reply.kind == XBOARD_ILLEGAL) {
                    answer = line;
                    break;
                }
                continue;
            }
            if (line.compare(0, 5, "info ") == 0)
                last_info_ms = now_ms() - start;
            if (line.compare(0, 11, "info string") == 0) {
                ++r.warnings;
                if (!options.quiet)
                    std::fprintf(stderr, "game %d: engine %d: %s\n", index + 1, which + 1, line.c_str());
            }
            if (line.compare(0, 9, "bestmove ") == 0) {
                answer = line;
                break;
            }
        }
        const std::int64_t elapsed = now_ms() - start;
        if (status == ENGINE_GONE || (status == TIMED_OUT && engine_exited(e))) {
            charge_fault(r, w, which, r.white_engine, CRASH,
                         "the engine exited while thinking, after " + position_line + " / " + go);
            break;
        }
        if (status == TIMED_OUT) {
            // Give "stop" ("?" in xboard) one chance before calling it a hang.
            send(e, xboard ? "?" : "stop");
            wait_for(e, xboard ? "move" : "bestmove", nullptr, now_ms() + 2000);
            charge_fault(r, w, which, r.white_engine, HANG,
                         std::string(xboard ? "no move" : "no bestmove") + " within " +
                             std::to_string(allowed + options.hang_margin_ms) + " ms after " + position_line +
                             " / " + go);
            break;
        }
        // A machine short of CPUs shows as time the engine, or this thread
        // that times it, spent waiting for one.
        double run_after, wait_after, own_run_after, own_wait_after;
        cpu_times(e.pid, 0, run_after, wait_after);
        cpu_times(0, gettid(), own_run_after, own_wait_after);
        const long ran = std::lround(run_after - run_before);
        const long waited = std::lround(wait_after - wait_before);
        const long timer_waited = std::lround(own_wait_after - own_wait_before);
        r.longest_move_ms = std::max(r.longest_move_ms, elapsed);
        r.times += (r.times.empty() ? "" : " ") + std::to_string(elapsed) + "/" + std::to_string(allowed) +
                   "/" + std::to_string(last_info_ms) + "/" + std::to_string(ran) + "/" +
                   std::to_string(waited);
        const std::string cpu_note = " (the engine ran " + std::to_string(ran) + " ms and waited " +
                                     std::to_string(waited) + " ms for a CPU, the match " +
                                     std::to_string(timer_waited) + " ms)";

        if (xboard && reply.kind != XBOARD_MOVE) {
            end_by_claim(r, w, which, pos, keys, reply, answer, position_line);
            break;
        }
        const std::vector<std::string> words = split_words(answer);
        const std::string text = xboard ? reply.move : words.size() >= 2 ? words[1] : "";
        // An xboard engine may write its move in short algebraic as well.
        const move m = xboard ? parse_move(pos, text.c_str()) : parse_coordinate_move(pos, text.c_str());
        if (m == NULL_MOVE) {
            charge_fault(r, w, which, r.white_engine, ILLEGAL_MOVE,
                         "\"" + answer + "\" in " + position_to_fen(pos) + " (" + position_line + ")");
            break;
        }
        ++r.engine_moves;
        if (fixed_time) {
            r.lowest_clock_ms = std::min(r.lowest_clock_ms, allowed - elapsed);
            if (elapsed > allowed + margin) {
                r.starved = waited + timer_waited > elapsed - allowed;
                charge_fault(r, w, which, r.white_engine, TIME_LOSS,
                             std::to_string(elapsed) + " ms for a move of " + std::to_string(allowed) +
                                 " ms" + cpu_note);
                break;
            }
        } else {
            clock_ms[side] -= elapsed;
            r.lowest_clock_ms = std::min(r.lowest_clock_ms, clock_ms[side]);
            if (clock_ms[side] < -margin) {
                r.starved = waited + timer_waited > elapsed - allowed;
                charge_fault(r, w, which, r.white_engine, TIME_LOSS,
                             std::to_string(elapsed) + " ms with " + std::to_string(allowed) +
                                 " ms on the clock (" + go + ")" + cpu_note);
                break;
            }
            clock_ms[side] += options.increment_ms;
            if (options.moves_per_control > 0 && ++moves_made[side] % options.moves_per_control == 0)
                clock_ms[side] += options.base_ms;
        }
        move_list_text += (move_list_text.empty() ? "" : " ") + coordinate_text(m);
        game_moves.push_back(m);
        if (xboard)
            w.xboard[which].told = game_moves.size();
        make_move(pos, m);
        keys.push_back(repetition_key(pos));
        ++r.plies;
    }

    for (int which = 0; which < 2; ++which)
        if (w.ready[which])
            process_memory(w.engine[which].pid, r.peak_kb[which], r.resident_kb[which]);
    r.moves = move_list_text;
    return r;
}

// ---- The match ----------------------------------------------------------------

std::FILE* log_file = nullptr;
std::FILE* pgn_file = nullptr;

// Engine 1's wins, draws and losses in the games finished so far, and the
// sequential test's verdict on them (0 while it goes on). Kept under
// report_lock; sprt_decided is read by the workers without it.
int finished_points[3] = {0, 0, 0};
std::atomic<int> sprt_decided{0};

// +1 engine 1 won the game, 0 drawn, -1 lost.
int engine1_points(const game_result& r) { return r.white_engine == 0 ? r.score : -r.score; }

// The result of a game in the usual form.
const char* score_text(int score) { return score > 0 ? "1-0" : score < 0 ? "0-1" : "1/2-1/2"; }

// A finished game in PGN with the match's result: the rules' own ending
// when they ended it, else the result the match gave (a time loss, a move
// limit, bare material) with the ending's name as its closing comment.
std::string game_pgn(int index, const game_result& r)
{
    pgn_game g;
    g.event = "quorvel-match";
    g.date = pgn_date_today();
    g.round = std::to_string(index + 1);
    g.white = "engine " + std::to_string(r.white_engine + 1);
    g.black = "engine " + std::to_string(2 - r.white_engine);
    position pos;
    setup_fen(pos, START_FEN, nullptr);
    for (const std::string& word : split_words(r.moves)) {
        const move m = parse_coordinate_move(pos, word.c_str());
        if (m == NULL_MOVE)
            break;
        g.moves.push_back(m);
        make_move(pos, m);
    }
    std::string text = pgn_text(g);
    const char* result = score_text(r.score);
    if (std::strcmp(::game_ending(g.moves).result, result) != 0) {
        text.replace(text.find("[Result \"*\"]"), 12, std::string("[Result \"") + result + "\"]");
        text.erase(text.rfind('{'));
        text += std::string("{") + ending_names[r.ending] + "} " + result + "\n";
    }
    return text;
}

// Prints a finished game's line, and writes it to the log.
void report_game(int index, const game_result& r)
{
    std::lock_guard<std::mutex> hold(report_lock);
    const int white = r.white_engine + 1, black = 2 - r.white_engine;
    if (!options.quiet || !r.detail.empty() || r.faulty_engine >= 0)
        std::printf("game %d: engine %d - engine %d %s (%s), %d plies%s%s\n", index + 1, white, black,
                    score_text(r.score), ending_names[r.ending], r.plies, r.detail.empty() ? "" : ": ",
                    r.detail.c_str());
    std::fflush(stdout);
    if (log_file) {
        std::fprintf(log_file, "game %d: engine %d - engine %d %s (%s), %d plies\n%s\n", index + 1, white,
                     black, score_text(r.score), ending_names[r.ending], r.plies, r.moves.c_str());
        std::fprintf(log_file,
                     "  ms used / on the clock / to the last info line / running / waiting for a CPU: %s\n",
                     r.times.c_str());
        if (!r.detail.empty())
            std::fprintf(log_file, "  %s\n", r.detail.c_str());
        std::fflush(log_file);
    }
    if (pgn_file) {
        std::fprintf(pgn_file, "%s\n", game_pgn(index, r).c_str());
        std::fflush(pgn_file);
    }
    const int mine = engine1_points(r);
    ++finished_points[mine > 0 ? 0 : mine == 0 ? 1 : 2];
    if (options.sprt && !sprt_decided) {
        const int w = finished_points[0], d = finished_points[1], l = finished_points[2];
        const double llr = sprt_llr(w, d, l, options.sprt_elo0, options.sprt_elo1);
        if (const int verdict = sprt_verdict(llr, options.sprt_alpha, options.sprt_beta)) {
            sprt_decided = verdict;
            std::printf("SPRT decided after %d games (LLR %.2f): Elo %g accepted; no new game starts\n",
                        w + d + l, llr, verdict > 0 ? options.sprt_elo1 : options.sprt_elo0);
            std::fflush(stdout);
        }
    }
}

std::atomic<int> next_game{0};
std::vector<game_result> results;

// A worker's loop: takes game numbers until all are played.
void run_worker()
{
    worker w;
    for (;;) {
        if (sprt_decided)
            break;
        const int index = next_game++;
        if (index >= options.games)
            break;
        results[index] = play_game(w, index);
        results[index].played = true;
        report_game(index, results[index]);
    }
    for (int which = 0; which < 2; ++which) {
        if (!w.ready[which])
            continue;
        if (!stop_engine(w.engine[which], true)) {
            std::lock_guard<std::mutex> hold(report_lock);
            std::printf("engine %d did not leave cleanly after quit\n", which + 1);
        }
    }
}

// Prints engine 1's wins, draws and losses with their Elo, and the
// sequential test's verdict when one was asked for.
void print_score(const int points[3], int white_wins, int black_wins, int draws)
{
    std::printf("Results: engine 1 +%d =%d -%d; White won %d, Black won %d, drawn %d\n", points[0], points[1],
                points[2], white_wins, black_wins, draws);
    const elo_estimate e = elo_of(points[0], points[1], points[2]);
    std::printf("Elo of engine 1: %+.1f, 95 %% interval %+.1f to %+.1f (score %.1f %%)\n", e.elo, e.low,
                e.high, 100.0 * e.score);
    if (options.sprt) {
        const double llr = sprt_llr(points[0], points[1], points[2], options.sprt_elo0, options.sprt_elo1);
        const int verdict = sprt_verdict(llr, options.sprt_alpha, options.sprt_beta);
        const sprt_bounds bounds = sprt_bounds_of(options.sprt_alpha, options.sprt_beta);
        std::printf("SPRT Elo %g against %g, alpha %g, beta %g: LLR %.2f (bounds %.2f, %.2f), %s\n",
                    options.sprt_elo0, options.sprt_elo1, options.sprt_alpha, options.sprt_beta, llr,
                    bounds.lower, bounds.upper,
                    verdict > 0   ? "the stronger Elo accepted"
                    : verdict < 0 ? "the weaker Elo accepted"
                                  : "undecided");
    }
}

// Prints the totals; returns the number of faults.
int print_summary()
{
    int ending_count[ENDING_KINDS] = {};
    int points[2][3] = {};  // by engine: wins, draws, losses
    int white_wins = 0, black_wins = 0, draws = 0;
    long long plies = 0, engine_moves = 0;
    int warnings = 0, idle_crashes = 0, starved = 0;
    std::int64_t lowest_clock = INT64_MAX, longest_move = 0;
    long peak[2] = {0, 0}, first_peak[2] = {0, 0}, last_peak[2] = {0, 0};
    int faults = 0, played = 0;
    for (int i = 0; i < options.games; ++i) {
        const game_result& r = results[i];
        if (!r.played)
            continue;
        ++played;
        ++ending_count[r.ending];
        if (r.score > 0)
            ++white_wins;
        else if (r.score < 0)
            ++black_wins;
        else
            ++draws;
        for (int which = 0; which < 2; ++which) {
            const int as_white = which == r.white_engine;
            const int mine = as_white ? r.score : -r.score;
            ++points[which][mine > 0 ? 0 : mine == 0 ? 1 : 2];
            peak[which] = std::max(peak[which], r.peak_kb[which]);
            if (r.peak_kb[which]) {
                if (!first_peak[which])
                    first_peak[which] = r.peak_kb[which];
                last_peak[which] = r.peak_kb[which];
            }
        }
        plies += r.plies;
        engine_moves += r.engine_moves;
        warnings += r.warnings;
        idle_crashes += r.idle_crashes;
        starved += r.starved;
        if (r.engine_moves > 0)
            lowest_clock = std::min(lowest_clock, r.lowest_clock_ms);
        longest_move = std::max(longest_move, r.longest_move_ms);
        if (r.faulty_engine >= 0 || r.idle_crashes)
            ++faults;
    }
    if (lowest_clock == INT64_MAX)
        lowest_clock = 0;

    std::printf("\n");
    for (int which = 0; which < 2; ++which) {
        std::printf("Engine %d: %s%s", which + 1, options.command[which].c_str(),
                    options.protocol[which] == XBOARD ? " (xboard)" : "");
        for (const std::string& o : options.own_options[which])
            std::printf(" (%s)", o.c_str());
        std::printf("\n");
    }
    if (options.movetime_ms > 0)
        std::printf("Time control: %lld ms a move\n", static_cast<long long>(options.movetime_ms));
    else if (options.moves_per_control > 0)
        std::printf("Time control: %d moves in %.3f s + %.3f s a move\n", options.moves_per_control,
                    options.base_ms / 1000.0, options.increment_ms / 1000.0);
    else
        std::printf("Time control: %.3f s + %.3f s a move\n", options.base_ms / 1000.0,
                    options.increment_ms / 1000.0);
    if (played < options.games)
        std::printf("Games: %d (of at most %d)\n", played, options.games);
    else
        std::printf("Games: %d\n", played);
    print_score(points[0], white_wins, black_wins, draws);
    std::printf("Endings:");
    for (int k = 0; k < ENDING_KINDS; ++k)
        if (ending_count[k])
            std::printf(" %s %d;", ending_names[k], ending_count[k]);
    std::printf("\n");
    std::printf("Moves: %lld half-moves (%lld by the engines), average game %.1f half-moves\n", plies,
                engine_moves, played ? static_cast<double>(plies) / played : 0.0);
    std::printf("Time losses: %d", ending_count[TIME_LOSS]);
    if (ending_count[TIME_LOSS])
        std::printf(" (%d with the engine and the match waiting for a CPU longer than the overrun)", starved);
    std::printf("\nIllegal moves: %d\nCrashes: %d\nHangs: %d\n", ending_count[ILLEGAL_MOVE],
                ending_count[CRASH] + idle_crashes, ending_count[HANG] + ending_count[NO_ENGINE]);
    std::printf("Engine info strings: %d\n", warnings);
    std::printf("Least time left after a move: %lld ms; longest move: %lld ms\n",
                static_cast<long long>(lowest_clock), static_cast<long long>(longest_move));
    for (int which = 0; which < 2; ++which)
        std::printf("Engine %d peak resident memory (VmHWM): %ld kB (after its first game %ld kB, after its "
                    "last %ld kB)\n",
                    which + 1, peak[which], first_peak[which], last_peak[which]);
    return faults;
}

// Reads the logs named and prints their games' totals as one match;
// returns the exit status: 0, 1 when a game had a fault, 2 when a log
// cannot be read or holds no game.
int print_tally(const std::vector<std::string>& logs)
{
    std::vector<logged_game> games;
    for (std::size_t log = 0; log < logs.size(); ++log) {
        const std::string& name = logs[log];
        std::ifstream in(name);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", name.c_str());
            return 2;
        }
        const std::size_t before = games.size();
        read_match_log(in, static_cast<int>(log), games);
        if (games.size() == before) {
            std::fprintf(stderr, "no game in %s\n", name.c_str());
            return 2;
        }
    }
    const match_tally t = tally_games(games);
    std::printf("Logs:");
    for (const std::string& name : logs)
        std::printf(" %s", name.c_str());
    std::printf("\nGames: %d\n", t.games);
    const int points[3] = {t.wins, t.draws, t.losses};
    print_score(points, t.white_wins, t.black_wins, t.drawn);
    std::printf("Endings:");
    for (const auto& [ending, count] : t.endings)
        std::printf(" %s %d;", ending.c_str(), count);
    std::printf("\n");
    for (int e = 0; e < 2; ++e) {
        const clock_use& u = t.engine[e];
        std::printf("Engine %d: %d games with times, %lld moves", e + 1, u.games, u.moves);
        if (u.moves == 0) {
            std::printf("\n");
            continue;
        }
        const logged_game& least = games[u.least_left_game];
        std::printf(
            ", average %lld ms, longest %lld ms; least time left after a move %lld ms (game %d of %s)\n",
            static_cast<long long>(u.total_ms / u.moves), static_cast<long long>(u.longest_ms),
            static_cast<long long>(u.least_left_ms), least.number,
            logs[static_cast<std::size_t>(least.log)].c_str());
        static const char* const phase_names[clock_use::PHASES] = {"1-20", "21-40", "41-60", "61-80", "81-"};
        std::printf("  average move by move number:");
        for (int k = 0; k < clock_use::PHASES; ++k)
            if (u.phase_moves[k] > 0)
                std::printf(" %s %lld ms;", phase_names[k],
                            static_cast<long long>(u.phase_total_ms[k] / u.phase_moves[k]));
        std::printf(
            "\n  moves begun with less than 1 s on the clock: %d (%.2f %%), with less than 0.5 s: %d\n",
            u.begun_under_1s, 100.0 * u.begun_under_1s / static_cast<double>(u.moves), u.begun_under_half_s);
        if (!u.long_game_end_ms.empty())
            std::printf(
                "  clock after its last move in the %zu games of %d half-moves or more: median %lld ms, "
                "lowest %lld ms\n",
                u.long_game_end_ms.size(), LONG_GAME_PLIES, static_cast<long long>(median_end_clock(u)),
                static_cast<long long>(
                    *std::min_element(u.long_game_end_ms.begin(), u.long_game_end_ms.end())));
        std::printf("  losses on time: %d\n", u.time_losses);
    }
    return t.faults ? 1 : 0;
}

// The folder of this program, where quorvel-uci is built beside it.
std::string own_folder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string s(path);
    const std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

// Reads a time in seconds ("2", "0.05") as milliseconds; false when it is not one.
bool read_seconds(const std::string& text, std::int64_t& ms)
{
    double s = 0;
    if (!read_double(text.c_str(), 0, 1e7, s))
        return false;
    ms = static_cast<std::int64_t>(s * 1000.0 + 0.5);
    return true;
}

// The command line's form.
constexpr const char* USAGE =
    "usage: quorvel-match [--engine1 CMD] [--engine2 CMD] [--proto1 uci|xboard] [--proto2 uci|xboard]\n"
    "                     [--games N] [--tc [MOVES/]BASE[+INC] | --movetime MS]\n"
    "                     [--concurrency N] [--seed S] [--random-plies MIN-MAX] [--option NAME=VALUE]\n"
    "                     [--option1 NAME=VALUE] [--option2 NAME=VALUE]\n"
    "                     [--dir FOLDER] [--timemargin MS] [--hangmargin MS] [--maxplies N]\n"
    "                     [--log FILE] [--pgn FILE] [--sprt ELO0,ELO1[,ALPHA[,BETA]]] [--quiet]\n"
    "       quorvel-match --tally LOG [--tally LOG]... [--sprt ELO0,ELO1[,ALPHA[,BETA]]]\n";

// Reads "ELO0,ELO1[,ALPHA[,BETA]]" into the sequential test's options.
bool read_sprt(const char* text)
{
    double value[4] = {0, 0, 0.05, 0.05};
    int count = 0;
    const char* p = text;
    for (;; ++p) {
        char* end = nullptr;
        value[count++] = std::strtod(p, &end);
        if (end == p || !std::isfinite(value[count - 1]))
            return false;
        p = end;
        if (*p == '\0')
            break;
        if (*p != ',' || count == 4)
            return false;
    }
    if (count < 2 || value[0] >= value[1] || value[2] <= 0 || value[2] >= 0.5 || value[3] <= 0 ||
        value[3] >= 0.5)
        return false;
    options.sprt = true;
    options.sprt_elo0 = value[0];
    options.sprt_elo1 = value[1];
    options.sprt_alpha = value[2];
    options.sprt_beta = value[3];
    return true;
}

// Reads "[MOVES/]BASE[+INC]" into the clock options.
bool read_tc(const char* text)
{
    std::string t = text;
    const std::size_t slash = t.find('/');
    long long n = 0;
    bool ok = true;
    options.moves_per_control = 0;
    if (slash != std::string::npos) {
        ok = read_int(t.substr(0, slash).c_str(), 1, 1000, n);
        options.moves_per_control = static_cast<int>(n);
        t = t.substr(slash + 1);
    }
    const std::size_t plus = t.find('+');
    ok = ok && read_seconds(t.substr(0, plus), options.base_ms) &&
         (plus == std::string::npos ? (options.increment_ms = 0, true)
                                    : read_seconds(t.substr(plus + 1), options.increment_ms)) &&
         options.base_ms > 0;
    options.movetime_ms = 0;
    return ok;
}

// Reads "uci" or "xboard" as an engine's protocol.
bool read_protocol(const char* text, engine_protocol& protocol)
{
    if (std::strcmp(text, "uci") == 0)
        protocol = UCI;
    else if (std::strcmp(text, "xboard") == 0)
        protocol = XBOARD;
    else
        return false;
    return true;
}

// Reads "MIN-MAX" or "N" into the random plies before the engines play.
bool read_random_plies(const char* text)
{
    const std::string t = text;
    const std::size_t dash = t.find('-');
    long long lo = 0, hi = 0;
    const bool ok =
        read_int(t.substr(0, dash).c_str(), 0, 40, lo) &&
        (dash == std::string::npos ? (hi = lo, true) : read_int(t.substr(dash + 1).c_str(), lo, 40, hi));
    options.random_min = static_cast<int>(lo);
    options.random_max = static_cast<int>(hi);
    return ok;
}

// Reads the command line into options.
options_result read_options(int argc, char** argv)
{
    const std::string engine = own_folder() + "/quorvel-uci";
    options.command[0] = options.command[1] = engine;
    option_reader r = start_options(argc, argv);
    while (next_option(r)) {
        if (number(r, "--games", 1, 1000000, options.games) ||
            number(r, "--movetime", 1, 10000000, options.movetime_ms) ||
            number(r, "--concurrency", 1, 64, options.concurrency) ||
            number(r, "--seed", 0, 4294967295LL, options.seed) ||
            number(r, "--timemargin", 0, 10000000, options.time_margin_ms) ||
            number(r, "--hangmargin", 0, 10000000, options.hang_margin_ms) ||
            number(r, "--maxplies", 0, 100000, options.max_plies))
            continue;
        if (flag(r, "--quiet"))
            options.quiet = true;
        else if (value(r, "--engine1"))
            options.command[0] = r.value;
        else if (value(r, "--engine2"))
            options.command[1] = r.value;
        else if (value(r, "--proto1"))
            check_value(r, read_protocol(r.value, options.protocol[0]));
        else if (value(r, "--proto2"))
            check_value(r, read_protocol(r.value, options.protocol[1]));
        else if (value(r, "--tc"))
            check_value(r, read_tc(r.value));
        else if (value(r, "--random-plies"))
            check_value(r, read_random_plies(r.value));
        else if (value(r, "--option"))
            options.engine_options.push_back(r.value);
        else if (value(r, "--option1"))
            options.own_options[0].push_back(r.value);
        else if (value(r, "--option2"))
            options.own_options[1].push_back(r.value);
        else if (value(r, "--dir"))
            options.folder = r.value;
        else if (value(r, "--log"))
            options.log_file = r.value;
        else if (value(r, "--pgn"))
            options.pgn_file = r.value;
        else if (value(r, "--sprt"))
            check_value(r, read_sprt(r.value));
        else if (value(r, "--tally"))
            options.tally_logs.push_back(r.value);
        else
            unknown_option(r);
    }
    return options_end(r);
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = usage_status(read_options(argc, argv), "quorvel-match", USAGE); status >= 0)
        return status;
    if (!options.tally_logs.empty())
        return print_tally(options.tally_logs);
    for (int which = 0; which < 2; ++which) {
        if (options.protocol[which] == XBOARD && options.movetime_ms % 1000 != 0) {
            std::fprintf(stderr, "--movetime must be whole seconds for an xboard engine\n%s", USAGE);
            return 2;
        }
    }
    // An engine that dies must not take the match with it.
    signal(SIGPIPE, SIG_IGN);
    engine_startup();
    if (!options.log_file.empty()) {
        log_file = std::fopen(options.log_file.c_str(), "w");
        if (!log_file) {
            std::fprintf(stderr, "cannot write %s\n", options.log_file.c_str());
            return 2;
        }
    }
    if (!options.pgn_file.empty()) {
        pgn_file = std::fopen(options.pgn_file.c_str(), "w");
        if (!pgn_file) {
            std::fprintf(stderr, "cannot write %s\n", options.pgn_file.c_str());
            return 2;
        }
    }

    results.assign(static_cast<std::size_t>(options.games), game_result{});
    const int workers = std::min(options.concurrency, options.games);
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(run_worker);
    for (std::thread& t : threads)
        t.join();

    const int faults = print_summary();
    if (log_file)
        std::fclose(log_file);
    if (pgn_file)
        std::fclose(pgn_file);
    return faults ? 1 : 0;
}
