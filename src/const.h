// SPDX-License-Identifier: GPL-3.0-or-later
// Basic types shared by every subsystem: pieces, sides, squares, positions,
// moves, move lists and scores.
#pragma once

#include <array>
#include <cstdint>

// Piece types, as stored in square::type.
enum piece_type : std::int8_t {
    EMPTY = 0,
    PAWN = 1,
    KNIGHT = 2,
    BISHOP = 3,
    ROOK = 4,
    QUEEN = 5,
    KING = 6,
};

// Sides; the opponent of s is s ^ 1 and every array by side has Black at 0.
enum side_code : std::int8_t {
    NO_SIDE = -1,
    BLACK = 0,
    WHITE = 1,
};

// Castling right bits of position::castle_rights.
enum castle_bits : std::int8_t {
    WHITE_KINGSIDE = 1,
    WHITE_QUEENSIDE = 2,
    BLACK_KINGSIDE = 4,
    BLACK_QUEENSIDE = 8,
};

// Game stages, chosen for each search.
enum game_stage : int {
    OPENING = 0,
    EARLY_MID = 1,
    LATE_MID = 2,
    ENDGAME = 3,
};

// Square names used by tables and tests.
// clang-format off
enum square_name : int {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

constexpr int rank_of(int sq) { return sq >> 3; }
constexpr int file_of(int sq) { return sq & 7; }
constexpr int make_square(int file, int rank) { return rank * 8 + file; }

// One board square: piece type and owner. An empty square is {EMPTY, NO_SIDE}.
struct square {
    std::int8_t type;
    std::int8_t side;
};
static_assert(sizeof(square) == 2);

constexpr square empty_square{EMPTY, NO_SIDE};

// A move packs four bytes, lowest first:
//
//   bits  0- 7  from     origin square 0..63
//   bits  8-15  to       destination square 0..63
//   bits 16-23  flags    CAPTURE .. PROMOTION, at most one set
//   bits 24-31  promote  KNIGHT..QUEEN for a promotion, else 0
//
// Moves are compared whole, so the flags are part of a move's identity.
// The value 0 is the null move.
using move = std::uint32_t;

enum move_flag : std::uint32_t {
    CAPTURE = 0x01,
    CASTLE = 0x02,
    EN_PASSANT = 0x04,
    DOUBLE_PUSH = 0x08,
    PAWN_PUSH = 0x10,
    PROMOTION = 0x20,
};

constexpr move NULL_MOVE = 0;

constexpr move make_move_value(int from, int to, std::uint32_t flags = 0, int promote = 0)
{
    return static_cast<move>(from) | static_cast<move>(to) << 8 | flags << 16 |
           static_cast<move>(promote) << 24;
}
constexpr int move_from(move m) { return static_cast<int>(m & 0xFF); }
constexpr int move_to(move m) { return static_cast<int>(m >> 8 & 0xFF); }
constexpr std::uint32_t move_flags(move m) { return m >> 16 & 0xFF; }
constexpr int move_promote(move m) { return static_cast<int>(m >> 24); }
constexpr bool move_has(move m, std::uint32_t flag) { return (m >> 16 & flag) != 0; }

// Everything the rules, search and evaluation need to know about a position.
// A plain value: copy it, play a move on the copy, keep the copy if legal.
struct position {
    std::array<square, 64> board;
    std::int8_t side_to_move;
    std::int8_t castle_rights;
    std::int8_t ep_square;    // square passed over by a double push, else 0
    std::int8_t fifty_count;  // half-moves since a capture or pawn move (saturates at 127)
    std::array<std::int8_t, 2> has_castled;
    std::array<std::int8_t, 2> king_sq;
    std::int8_t in_check;                    // the side to move is in check
    std::array<std::int8_t, 2> piece_count;  // pieces other than pawns, by side
    std::int8_t ep_usable;                   // a pawn of the side to move can legally take on ep_square
    std::int32_t material;                   // side to move's material minus the opponent's
    move last_move;
    std::uint64_t key;
    std::array<std::uint64_t, 2> occupied;  // squares of each side's men, bit n for square n
    std::array<std::uint64_t, 7> of_type;   // squares of each type of man, both sides (EMPTY: none)
};

// The bit of square sq in a set of squares.
constexpr std::uint64_t square_bit(int sq) { return std::uint64_t{1} << sq; }

// The squares of the a-file and the h-file, of the first and the last rank;
// shifted by f files or 8 * r squares, those of other files and ranks.
constexpr std::uint64_t FILE_A_SET = 0x0101010101010101ull;
constexpr std::uint64_t FILE_H_SET = FILE_A_SET << 7;
constexpr std::uint64_t RANK_1_SET = 0xFFull;
constexpr std::uint64_t RANK_8_SET = RANK_1_SET << 56;

// A move with its ordering score, as generated.
struct move_entry {
    ::move move;
    std::int32_t score;
};

constexpr int MAX_MOVES = 256;

// The moves of one position in generation order.
struct move_list {
    std::int16_t count;
    std::array<move_entry, MAX_MOVES> entries;
};

// Scores are hundredths of a pawn from the side to move's point of view.
constexpr int MATE = 10000000;
// A mate is worth MATE less its distance in plies, so a score at or beyond
// MATE_BOUND, of either sign, is a mate and no other score comes near it.
constexpr int MATE_BOUND = 5000000;
constexpr bool is_mate_score(int score) { return score >= MATE_BOUND || score <= -MATE_BOUND; }
constexpr int TIME_FLAG = 123456;
