// SPDX-License-Identifier: GPL-3.0-or-later
// Move notation: the lenient reader of typed and book moves, the long
// algebraic writer, and the strict coordinate form of the UCI engine.
#include "notation/notation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board.h"

namespace {

// Piece letters by piece type; the writer uses them for the moving piece
// and for the promotion piece.
constexpr char piece_letters[] = " PNBRQK";

// The reader's "not given" value for from, to, from_file and from_rank.
constexpr int UNSET = -1;

// A rank hint that no square has: what a character other than a rank digit
// gives, so that the text matches nothing through the rank test.
constexpr int NO_RANK = -2;

// Castling forms, compared as whole texts; O-O# and the like are not among them.
constexpr const char* king_side_forms[] = {"O-O", "0-0", "o-o", "O-O+", "0-0+", "o-o+"};
constexpr const char* queen_side_forms[] = {"O-O-O", "0-0-0", "o-o-o", "O-O-O+", "0-0-0+", "o-o-o+"};

// Whether c is a file letter a-h.
bool is_file_letter(char c) { return c >= 'a' && c <= 'h'; }

// Whether c is a rank digit 1-8.
bool is_rank_digit(char c) { return c >= '1' && c <= '8'; }

// The piece type an upper-case promotion letter names, or 0.
int upper_promotion(char c)
{
    switch (c) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    default: return 0;
    }
}

// The piece type a lower-case promotion letter names, or 0.
int lower_promotion(char c)
{
    switch (c) {
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    case 'q': return QUEEN;
    default: return 0;
    }
}

// Whether text is exactly one of the forms; strcmp stops at the first
// difference, so no more of text is read than the longest form and its NUL.
template <std::size_t N>
bool is_one_of(const char* text, const char* const (&forms)[N])
{
    for (const char* form : forms)
        if (std::strcmp(text, form) == 0)
            return true;
    return false;
}

// Appends characters to a move text, never past its last byte; the text
// stays terminated after every append.
struct text_writer {
    char* out;
    int length;

    void put(char c)
    {
        if (length < MOVE_TEXT_SIZE - 1) {
            out[length++] = c;
            out[length] = '\0';
        }
    }
    void put(const char* s)
    {
        while (*s)
            put(*s++);
    }
    void put_square(int sq)
    {
        put(static_cast<char>('a' + file_of(sq)));
        put(static_cast<char>('1' + rank_of(sq)));
    }
};

// The mark of a move that gives check ('+') or mate ('#'), or 0; m must be legal in p.
char check_mark(const position& p, move m)
{
    position copy = p;
    make_move(copy, m);
    if (!is_in_check(copy, copy.side_to_move))
        return 0;
    return mate_status(copy) == 1 ? '#' : '+';
}

// A square's name, such as e4.
std::string square_text(int sq)
{
    return {static_cast<char>('a' + file_of(sq)), static_cast<char>('1' + rank_of(sq))};
}

}  // namespace

move parse_move(position p, const char* text)
{
    if (text == nullptr)
        return NULL_MOVE;

    move_list list;
    gen_moves(p, list);

    int to = UNSET, from = UNSET, from_file = UNSET, from_rank = UNSET;
    int promotion = QUEEN;
    int piece = PAWN;
    bool castling = false;

    switch (text[0]) {
    case 'N': piece = KNIGHT; break;
    case 'B': piece = BISHOP; break;
    case 'R': piece = ROOK; break;
    case 'Q': piece = QUEEN; break;
    case 'K': piece = KING; break;
    case '0':
    case 'O':
    case 'o': castling = true; break;
    default: break;
    }

    if (castling) {
        const bool white = p.side_to_move == WHITE;
        if (is_one_of(text, king_side_forms)) {
            from = white ? E1 : E8;
            to = white ? G1 : G8;
        } else if (is_one_of(text, queen_side_forms)) {
            from = white ? E1 : E8;
            to = white ? C1 : C8;
        } else {
            return NULL_MOVE;
        }
    } else {
        // Only the first ten characters are looked at. Every step reads
        // ahead only over characters it has seen are not the terminator,
        // so the scan never reads past the end of the text.
        int i = piece == PAWN ? 0 : 1;
        while (i <= 9) {
            const char c = text[i];
            if (c == '\0' || c == '+')
                break;
            const char c1 = text[i + 1];
            const char c2 = c1 != '\0' ? text[i + 2] : '\0';
            if (c == '=') {
                if (const int named = upper_promotion(c1))
                    promotion = named;
                break;
            }
            if (c == '-' || c == 'x') {
                if (is_file_letter(c1) && is_rank_digit(c2)) {
                    from = to;
                    to = make_square(c1 - 'a', c2 - '1');
                    i += 3;
                } else if (c1 == '\0') {
                    break;
                } else {
                    i += 2;
                }
                continue;
            }
            if (is_file_letter(c) && is_rank_digit(c1)) {
                // A letter after the second square names a promotion (e7e8q);
                // after a first square it is left for the rank test (e8q).
                const bool second_square = to != UNSET;
                from = to;
                to = make_square(c - 'a', c1 - '1');
                const int named = second_square ? lower_promotion(c2) : 0;
                if (named) {
                    promotion = named;
                    i += 3;
                } else {
                    i += 2;
                }
            } else if (is_file_letter(c)) {
                from_file = c - 'a';
                i += 1;
            } else {
                // "0" would otherwise give the "not given" value and let
                // junk such as Nf30 pass for Nf3.
                from_rank = c - '1';
                if (from_rank == UNSET)
                    from_rank = NO_RANK;
                i += 1;
            }
        }
    }

    // Collect at most three candidates in generation order.
    move candidates[3];
    int count = 0;
    const bool no_hint = from == UNSET && from_file == UNSET && from_rank == UNSET;
    for (int k = 0; k < list.count && count < 3; ++k) {
        const move m = list.entries[k].move;
        const int mfrom = move_from(m);
        if (move_to(m) != to)
            continue;
        if (move_promote(m) != promotion && move_promote(m) != 0)
            continue;
        bool fits;
        if (castling) {
            // Only the castling move itself: a rook or queen that happens to
            // stand on e1 and reach g1 is not what O-O means.
            fits = mfrom == from && move_has(m, CASTLE);
        } else {
            const bool same_piece = p.board[mfrom].type == piece;
            fits = mfrom == from || (same_piece && file_of(mfrom) == from_file) ||
                   (same_piece && rank_of(mfrom) == from_rank) || (same_piece && no_hint);
        }
        if (fits)
            candidates[count++] = m;
    }

    switch (count) {
    case 1: return is_legal_move(p, list, candidates[0]) ? candidates[0] : NULL_MOVE;
    case 2:
        // Exactly one of the two must be legal; two legal moves make the text ambiguous.
        if (is_legal_move(p, list, candidates[0]))
            return is_legal_move(p, list, candidates[1]) ? NULL_MOVE : candidates[0];
        return is_legal_move(p, list, candidates[1]) ? candidates[1] : NULL_MOVE;
    default:
        // None, or three: too vague a text to be worth testing.
        return NULL_MOVE;
    }
}

void print_move(const position& p, move m, char* out)
{
    out[0] = '\0';
    // Only generated moves are written: anything else (the null move, a
    // stale hint) could index outside the board or the letter table.
    if (!is_generated(p, m))
        return;

    text_writer w{out, 0};
    const int from = move_from(m), to = move_to(m);
    if (move_has(m, CASTLE)) {
        w.put(to >= from ? "O-O" : "O-O-O");
    } else {
        const int type = p.board[from].type;
        if (type >= KNIGHT && type <= KING)
            w.put(piece_letters[type]);
        w.put_square(from);
        // En passant and capturing promotions carry no CAPTURE bit and are written with "-".
        w.put(move_has(m, CAPTURE) ? 'x' : '-');
        w.put_square(to);
        if (move_has(m, PROMOTION)) {
            w.put('=');
            w.put(piece_letters[move_promote(m)]);
        }
    }

    if (const char mark = check_mark(p, m))
        w.put(mark);
}

std::string san_text(const position& p, move m)
{
    const std::vector<move> legal = legal_moves(p);
    if (std::find(legal.begin(), legal.end(), m) == legal.end())
        return "";
    const int from = move_from(m), to = move_to(m);
    const int type = p.board[from].type;
    const bool capture = p.board[to].type != EMPTY || move_has(m, EN_PASSANT);
    std::string s;
    if (move_has(m, CASTLE)) {
        s = to > from ? "O-O" : "O-O-O";
    } else if (type == PAWN) {
        if (capture) {
            s += static_cast<char>('a' + file_of(from));
            s += 'x';
        }
        s += square_text(to);
        if (move_has(m, PROMOTION)) {
            s += '=';
            s += piece_letters[move_promote(m)];
        }
    } else {
        s += piece_letters[type];
        // The origin's file, rank or both when another piece of the same
        // kind can go to the same square.
        bool other = false, same_file = false, same_rank = false;
        for (move o : legal) {
            const int f = move_from(o);
            if (o == m || move_to(o) != to || f == from || p.board[f].type != type)
                continue;
            other = true;
            same_file |= file_of(f) == file_of(from);
            same_rank |= rank_of(f) == rank_of(from);
        }
        if (other && (!same_file || same_rank))
            s += static_cast<char>('a' + file_of(from));
        if (other && same_file)
            s += static_cast<char>('1' + rank_of(from));
        if (capture)
            s += 'x';
        s += square_text(to);
    }
    if (const char mark = check_mark(p, m))
        s += mark;
    return s;
}

std::string move_text(const position& p, move m)
{
    char text[MOVE_TEXT_SIZE];
    print_move(p, m, text);
    return text;
}

std::string coordinate_text(move m)
{
    const int from = move_from(m), to = move_to(m);
    if (m == NULL_MOVE || from > 63 || to > 63)
        return "0000";
    std::string s;
    s += static_cast<char>('a' + file_of(from));
    s += static_cast<char>('1' + rank_of(from));
    s += static_cast<char>('a' + file_of(to));
    s += static_cast<char>('1' + rank_of(to));
    const int promote = move_promote(m);
    if (promote >= KNIGHT && promote <= QUEEN)
        s += " pnbrqk"[promote];
    return s;
}

move parse_coordinate_move(const position& p, const char* text)
{
    if (text == nullptr)
        return NULL_MOVE;
    // Each character is looked at only after the one before it was not the terminator.
    for (int k = 0; k < 4; ++k)
        if (text[k] == '\0')
            return NULL_MOVE;
    if (!is_file_letter(text[0]) || !is_rank_digit(text[1]) || !is_file_letter(text[2]) ||
        !is_rank_digit(text[3]))
        return NULL_MOVE;
    int promote = 0;
    if (text[4] != '\0') {
        promote = lower_promotion(text[4]);
        if (promote == 0 || text[5] != '\0')
            return NULL_MOVE;
    }
    const int from = make_square(text[0] - 'a', text[1] - '1');
    const int to = make_square(text[2] - 'a', text[3] - '1');

    // A promotion written without its letter matches nothing: its promote
    // byte is never 0.
    move_list list;
    gen_moves(p, list);
    for (int k = 0; k < list.count; ++k) {
        const move m = list.entries[k].move;
        if (move_from(m) == from && move_to(m) == to && move_promote(m) == promote)
            return is_legal_move(p, list, m) ? m : NULL_MOVE;
    }
    return NULL_MOVE;
}
