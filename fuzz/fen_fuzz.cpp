// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the full FEN reader, and the placement-only board setup on
// the same text. A record read must give a position that passes the
// consistency check, that writes back to a record reading the same
// position, whose move list never overflows, and whose every legal move
// leaves a consistent position; the mate test must agree with the moves.
#include <string>

#include "board/board.h"
#include "fuzz_util.h"

namespace {

// Whether a and b hold the same position, field by field.
bool same_position(const position& a, const position& b)
{
    for (int sq = 0; sq < 64; ++sq)
        if (a.board[sq].type != b.board[sq].type || a.board[sq].side != b.board[sq].side)
            return false;
    return a.side_to_move == b.side_to_move && a.castle_rights == b.castle_rights &&
           a.ep_square == b.ep_square && a.fifty_count == b.fifty_count && a.key == b.key &&
           a.material == b.material && a.piece_count == b.piece_count && a.king_sq == b.king_sq &&
           a.in_check == b.in_check;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The board setup reads at most 60 characters and never leaves the board.
    position board{};
    setup_board(board, text.c_str(), size ? static_cast<char>(data[0]) : 'w', size & 1);

    position p{};
    std::string error;
    int number = 0;
    if (!setup_fen(p, text, &error, &number)) {
        FUZZ_CHECK(!error.empty(), "a refused record gives a reason: " + text);
        return 0;
    }
    std::string why;
    FUZZ_CHECK(position_is_ok(p, &why), text + ": " + why);
    FUZZ_CHECK(number >= 1, text);

    const std::string fen = position_to_fen(p, number);
    position q{};
    int number_again = 0;
    FUZZ_CHECK(setup_fen(q, fen, &error, &number_again), text + " written as " + fen + ": " + error);
    FUZZ_CHECK(same_position(p, q) && number_again == number, text + " written as " + fen);

    move_list list;
    gen_moves(p, list);
    FUZZ_CHECK(list.count < MAX_MOVES, fen + " fills the move list");
    int legal = 0;
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (!make_move(next, list.entries[i].move))
            continue;
        ++legal;
        FUZZ_CHECK(position_is_ok(next, &why), fen + " after move " + std::to_string(i) + ": " + why);
        move_list replies;
        gen_moves(next, replies);
        FUZZ_CHECK(replies.count < MAX_MOVES, fen + " reply list fills");
    }
    const int status = mate_status(p);
    FUZZ_CHECK(status == (legal ? 0 : p.in_check ? 1 : 2), fen + " mate status " + std::to_string(status));
    return 0;
}
