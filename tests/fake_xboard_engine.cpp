// SPDX-License-Identifier: GPL-3.0-or-later
// A small xboard engine for the match tool's tests: it keeps the game
// with the program's own rules and plays a legal move at once. Its first
// argument chooses how it talks and how it misbehaves:
//
//   v2       protover 2 features (usermove, ping, quoted values), "move X"
//   v1       no features at all, "1. ... X" moves, no ping
//   san      feature san=1: moves read and written in short algebraic
//   resign   v2, but "resign" at its third move
//   claim    v2, but a false draw claim at its third move
//   illegal  v2, but an illegal move at its third move
//   refuse   v2, but "Illegal move" for the first move it is told
//   hang     v2, but no answer at its third move, "?" included
//
// It checks what it is told: a move it cannot read, a move without
// "usermove" when it asked for it, and a move to think about without
// "time" and "otim" first are answered "Illegal move (...)", which the
// match takes as a fault of the engine.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "board/board.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string mode;
position pos;
bool force_mode = false;
int engine_side = BLACK;
int own_moves = 0;
bool clock_told = false;  // "time" and "otim" since its last move
bool hung = false;

void say(const std::string& line) { std::cout << line << "\n" << std::flush; }

bool v1() { return mode == "v1"; }

// Plays a move of its own, or misbehaves as its mode asks.
void play()
{
    if (!clock_told) {
        say("Illegal move (no time and otim before thinking): go");
        return;
    }
    ++own_moves;
    if (own_moves == 3) {
        if (mode == "resign") {
            say("resign");
            return;
        }
        if (mode == "claim") {
            say("1/2-1/2 {Draw by repetition}");
            return;
        }
        if (mode == "illegal") {
            say("move a1a1");
            return;
        }
        if (mode == "hang") {
            hung = true;
            return;
        }
    }
    const std::vector<move> legal = legal_moves(pos);
    if (legal.empty())
        return;
    const move m = legal[static_cast<std::size_t>(own_moves * 7) % legal.size()];
    const std::string text = mode == "san" ? san_text(pos, m) : coordinate_text(m);
    // Output the match must pass over.
    say("# thinking about " + text);
    say(" 1     12      0        5 " + text);
    say("tellics say hello");
    make_move(pos, m);
    clock_told = false;
    if (v1())
        say(std::to_string(own_moves) + ". ... " + text);
    else
        say("move " + text);
}

// A move the opponent played.
void take_move(const std::string& text, const std::string& line)
{
    const move m = mode == "san" ? parse_move(pos, text.c_str()) : parse_coordinate_move(pos, text.c_str());
    if (m == NULL_MOVE) {
        say("Illegal move: " + line);
        return;
    }
    if (mode == "refuse") {
        say("Illegal move: " + text);
        return;
    }
    make_move(pos, m);
    if (!force_mode && pos.side_to_move == engine_side)
        play();
}

}  // namespace

int main(int argc, char** argv)
{
    mode = argc > 1 ? argv[1] : "v2";
    engine_startup();
    setup_fen(pos, START, nullptr);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (hung)
            continue;
        if (word == "protover" && !v1()) {
            if (mode == "san")
                say("feature myname=\"Fake San\" san=1 ping=1 done=1");
            else {
                say("feature done=0");
                say("feature myname=\"Fake Engine 1.0\" usermove=1 ping=1 setboard=0 option=\"Style -combo a "
                    "/// "
                    "b\" memory=1");
                say("feature done=1");
            }
        } else if (word == "ping" && !v1()) {
            std::string n;
            in >> n;
            say("pong " + n);
        } else if (word == "new") {
            setup_fen(pos, START, nullptr);
            force_mode = false;
            engine_side = BLACK;
            own_moves = 0;
        } else if (word == "force") {
            force_mode = true;
        } else if (word == "go") {
            force_mode = false;
            engine_side = pos.side_to_move;
            play();
        } else if (word == "time" || word == "otim") {
            clock_told = true;
        } else if (word == "usermove") {
            std::string text;
            in >> text;
            take_move(text, line);
        } else if (word == "quit") {
            return 0;
        } else if (word == "xboard" || word == "accepted" || word == "rejected" || word == "level" ||
                   word == "st" || word == "easy" || word == "post" || word == "memory" || word == "option" ||
                   word == "?" || word == "result" || word == "protover" || word.empty()) {
            continue;
        } else if (mode == "v2" || mode == "resign" || mode == "claim" || mode == "illegal" ||
                   mode == "refuse" || mode == "hang") {
            // It asked for "usermove": a bare word is a command it does not know.
            say("Error (unknown command): " + word);
            say("Illegal move (no usermove): " + line);
        } else {
            take_move(word, line);
        }
    }
    return 0;
}
