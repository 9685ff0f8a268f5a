// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the move reader on positions reached by play the input
// chooses. The input is up to 80 move-choice bytes ended by a zero byte,
// then the typed text. A move read must be a generated, legal move of the
// position, and its coordinate, long algebraic and short algebraic forms
// must read back as the same move. With no text, every legal move of the
// position must read back from those three forms.
#include <cstring>
#include <string>

#include "board/board.h"
#include "fuzz_util.h"
#include "notation/notation.h"

namespace {

// m, a legal move of p, in short algebraic form: Nf3, exd5, e8=Q, O-O,
// with "+" for a check. The origin is named (Nb1d2) when another move of
// the same piece type reaches the square in the generated list, legal or
// not, since the reader gives up on three candidates without trying them.
std::string short_form(const position& p, move m)
{
    const int from = move_from(m), to = move_to(m);
    const int type = p.board[from].type;
    std::string s;
    if (move_has(m, CASTLE)) {
        s = to > from ? "O-O" : "O-O-O";
    } else {
        const std::string squares = coordinate_text(m);
        const bool capture = p.board[to].type != EMPTY || move_has(m, EN_PASSANT);
        if (type == PAWN) {
            if (capture)
                s = squares.substr(0, 1) + "x";
            s += squares.substr(2, 2);
        } else {
            s = std::string(1, " PNBRQK"[type]);
            move_list list;
            gen_moves(p, list);
            for (int i = 0; i < list.count; ++i) {
                const move other = list.entries[i].move;
                if (other != m && move_to(other) == to && p.board[move_from(other)].type == type) {
                    s += squares.substr(0, 2);
                    break;
                }
            }
            if (capture)
                s += "x";
            s += squares.substr(2, 2);
        }
        if (move_has(m, PROMOTION))
            s += std::string("=") + " PNBRQK"[move_promote(m)];
    }
    position after = p;
    make_move(after, m);
    // A mate mark is not read: "#" counts as a rank hint no square has.
    if (after.in_check && mate_status(after) == 0)
        s += "+";
    return s;
}

// Checks that m, a legal move of p, reads back from each of its written forms.
void check_forms(const position& p, move m)
{
    const std::string fen = position_to_fen(p);
    const std::string coords = coordinate_text(m);
    FUZZ_CHECK(parse_move(p, coords.c_str()) == m, fen + " coordinates " + coords);
    FUZZ_CHECK(parse_coordinate_move(p, coords.c_str()) == m, fen + " strict " + coords);

    const std::string written = move_text(p, m);
    FUZZ_CHECK(!written.empty(), fen + " move " + coords + " not written");
    FUZZ_CHECK(parse_move(p, written.c_str()) == m, fen + " written " + written);

    const std::string short_text = short_form(p, m);
    FUZZ_CHECK(parse_move(p, short_text.c_str()) == m, fen + " short " + short_text);

    position after = p;
    make_move(after, m);
    std::string why;
    FUZZ_CHECK(position_is_ok(after, &why), fen + " after " + coords + ": " + why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    byte_reader in{data, size, 0};
    const position p = play_from_bytes(in, 80);

    if (in.left() == 0) {
        move legal[MAX_MOVES];
        const int n = legal_moves(p, legal);
        for (int i = 0; i < n; ++i)
            check_forms(p, legal[i]);
        return 0;
    }

    // The text exactly as typed, up to its first NUL; the reader must not
    // look past the terminator, which the sanitizer sees because the
    // buffer ends right behind it.
    const std::size_t n = in.left();
    char* text = new char[n + 1];
    std::memcpy(text, in.rest(), n);
    text[n] = '\0';
    const move m = parse_move(p, text);
    delete[] text;

    if (m == NULL_MOVE)
        return 0;
    FUZZ_CHECK(is_legal_move(p, m), position_to_fen(p) + " read move " + coordinate_text(m));
    check_forms(p, m);
    return 0;
}
