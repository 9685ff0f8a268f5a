// SPDX-License-Identifier: GPL-3.0-or-later
// The xboard side of quorvel-match: engines that speak the xboard protocol
// (CECP, versions 1 and 2) instead of UCI.
//
// The match starts such an engine with "xboard" and "protover 2", takes
// the features it offers (each answered "accepted"; an engine of version 1
// offers none and is taken as it is after two seconds), and sets the
// match's options it can take: Hash as "memory", Threads as "cores", and
// any option the engine declared itself as "option NAME=VALUE"; others are
// ignored with a note. Each game starts with "new", "easy" (no pondering),
// "post", the time control ("level MOVES BASE INC", or "st" for a fixed
// time a move) and "force"; a "ping" the engine answers (when it has the
// feature) then tells that it has finished the last game. The engine stays
// in force mode, told the moves as they are played, until its first move:
// then "time" and "otim" (centiseconds) and "go". From there on each of
// its moves is asked for with "time", "otim" and the opponent's move (in
// coordinates, e7e8q, e1g1; "usermove" before it, or short algebraic,
// where the engine asked for them). Its move comes as "move X" (or the
// older "1. ... X" and "My move is: X").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "engine_process.h"

// What one line from an xboard engine says.
enum xboard_line_kind {
    XBOARD_NOISE,     // comments ("#"), "tellics", "telluser", draw offers, anything else
    XBOARD_THINKING,  // a line of thinking output: ply, score, time, nodes, line
    XBOARD_MOVE,
    XBOARD_FEATURES,
    XBOARD_PONG,
    XBOARD_RESIGN,
    XBOARD_RESULT,   // a claim of the game's result: "1-0 {White mates}"
    XBOARD_ILLEGAL,  // "Illegal move: X", the engine refusing a move it was told
    XBOARD_ERROR,    // "Error (...): ...", a command it does not take
};

struct xboard_line {
    xboard_line_kind kind = XBOARD_NOISE;
    std::string move;  // XBOARD_MOVE: the move as written
    int result = 0;    // XBOARD_RESULT: +1 White won, 0 drawn, -1 Black won
    std::string text;  // XBOARD_RESULT: the comment without its braces
    long pong = 0;     // XBOARD_PONG: the number
    std::vector<std::pair<std::string, std::string>> features;  // XBOARD_FEATURES: names and values, unquoted
};

xboard_line parse_xboard_line(const std::string& line);

// The name of an option an engine declares in its option feature:
// "Resign Threshold" from "Resign Threshold -spin 800 200 1200".
std::string xboard_option_name(const std::string& feature_value);

// What an xboard engine offered, and how much of the game it knows.
struct xboard_state {
    bool usermove = false;
    bool ping = false;
    bool memory = false;
    bool smp = false;
    bool san = false;
    bool time = true;                  // wants "time" and "otim"
    bool reuse = true;                 // may play game after game in one process
    std::vector<std::string> options;  // the options it declared
    long pings = 0;                    // the last ping sent
    bool playing = false;              // "go" was sent this game
    std::size_t told = 0;              // moves of the game it knows
};

// The match's clock as the xboard command that sets it: "level 0 0:10 0.1"
// for 10 s and 0.1 s a move, "level 40 1 0" for 40 moves in a minute, or
// "st 2" for a fixed 2 s a move (movetime_ms, whole seconds).
std::string xboard_level(int moves_per_control, std::int64_t base_ms, std::int64_t increment_ms,
                         std::int64_t movetime_ms);

// Starts the engine (e.argv) in folder and runs the handshake; settings
// are "Name=Value" options, those the engine cannot take told in notes.
// False when the engine does not start or does not answer.
bool xboard_open(engine_proc& e, xboard_state& s, const std::string& folder,
                 const std::vector<std::string>& settings, std::vector<std::string>& notes);

// Waits until the engine has read everything sent so far: a ping and its
// pong, or with no ping feature a quiet fifth of a second. Lines read on
// the way are dropped. False when the engine has gone or does not answer
// by deadline.
bool xboard_sync(engine_proc& e, xboard_state& s, std::int64_t deadline);

// Starts a new game with the time control given as xboard_level's command;
// false when the engine does not answer.
bool xboard_new_game(engine_proc& e, xboard_state& s, const std::string& level);

// Asks the engine for its move in the game of moves from the start
// position: the moves it does not know, and the clocks (own and
// opponent's, when clocks). The lines sent go into sent, for reports;
// false when the engine's input is closed. The engine thinks from the
// last line sent.
bool xboard_ask_move(engine_proc& e, xboard_state& s, const position& start, const std::vector<move>& moves,
                     bool clocks, std::int64_t own_ms, std::int64_t other_ms, std::string& sent);
