// SPDX-License-Identifier: GPL-3.0-or-later
// Move notation: reading the user's moves in coordinate or short algebraic
// form, writing moves in long algebraic form and in the standard algebraic
// form of PGN, and the strict coordinate form of the UCI engine.
#pragma once

#include <string>

#include "const.h"

// Size of a buffer that holds any text print_move writes: the longest is
// a checking promotion such as "e7-d8=Q#", 8 characters, plus the NUL.
constexpr int MOVE_TEXT_SIZE = 9;
static_assert(sizeof("e7-d8=Q#") == MOVE_TEXT_SIZE, "longest move text must fit");
static_assert(sizeof("Qd1xd7+") <= MOVE_TEXT_SIZE && sizeof("O-O-O+") <= MOVE_TEXT_SIZE);

// The one legal move of p that text describes (coordinates such as e2e4 or
// e4xd5, short algebraic such as Nf3, exd5, Nbd2 or e8=Q, or castling as
// O-O / 0-0 / o-o with an optional "+"), taken unchanged from p's generated
// list; the null move when the text fits no move, fits more than one legal
// move or names an illegal one. Reads at most 12 characters of text and
// never past its terminator; p is a private copy.
move parse_move(position p, const char* text);

// Writes m, a legal move of p, into out (MOVE_TEXT_SIZE bytes) in long
// algebraic form with a check or mate mark: e2-e4, Ng1-f3, e4xd5, e7-e8=Q+,
// O-O, O-O-O#. A move that is not one of p's generated moves (the null move
// included) is written as the empty text.
void print_move(const position& p, move m, char* out);

// m, a legal move of p, in the standard algebraic notation of PGN: Nf3,
// exd5, Nbd2, R1e2, Qh4xe1, e8=Q, O-O, with "+" after a check and "#" after
// mate. Anything but a legal move of p is written as the empty text.
std::string san_text(const position& p, move m);

// print_move's text as a string.
std::string move_text(const position& p, move m);

// m in UCI coordinates: e2e4, e7e8q (lower-case promotion letter), e1g1 for
// castling, and 0000 for the null move or a move off the board.
std::string coordinate_text(move m);

// The legal move of p written in strict UCI coordinates (four characters,
// or five with a promotion letter n, b, r or q), taken from p's generated
// list; the null move for anything else, including a promotion without its
// letter.
move parse_coordinate_move(const position& p, const char* text);
