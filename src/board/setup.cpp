// SPDX-License-Identifier: GPL-3.0-or-later
// Setting up positions from board text and from full FEN records, writing
// FEN, and checking a position's derived fields.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "board/board.h"

namespace {

// Piece letters by type; upper case is White.
constexpr char piece_letters[] = " PNBRQK";

// The piece a FEN letter stands for, or {EMPTY, NO_SIDE}.
square piece_of_letter(char c)
{
    // Starts at PAWN so that the blank at index 0 of piece_letters, which stands for EMPTY, is
    // never taken for a piece.
    for (int type = PAWN; type <= KING; ++type) {
        if (c == piece_letters[type])
            return {static_cast<std::int8_t>(type), WHITE};
        // The distance between the two cases gives the black letter: 'N' is 78, so 78 - 65 + 97 =
        // 110, which is 'n'.
        if (c == piece_letters[type] - 'A' + 'a')
            return {static_cast<std::int8_t>(type), BLACK};
    }
    return empty_square;
}

}  // namespace

// The lenient reader: it fills p in place and reports no errors, where setup_fen rejects bad text.
// Any side_letter other than 'b' means White, and a non-zero castling_allowed sets all four right
// bits (1 + 2 + 4 + 8 = 15).
void setup_board(position& p, const char* text, char side_letter, int castling_allowed)
{
    p.castle_rights = castling_allowed ? 15 : 0;
    p.side_to_move = side_letter == 'b' ? BLACK : WHITE;
    p.ep_square = 0;
    p.ep_usable = 0;
    p.fifty_count = 0;
    p.last_move = 0;
    p.board.fill(empty_square);

    // Text runs from the eighth rank down, so rank starts at 7. separators counts the slashes
    // still to come and reaches 0 on the first rank.
    int rank = 7, file = 0, separators = 7;
    for (int i = 0; i < 60; ++i) {
        const char c = text[i];
        if (c == '/') {
            --rank;
            file = 0;
            --separators;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            // A character that is no piece letter is skipped without advancing file, so stray
            // blanks do not shift the men after them.
            const square s = piece_of_letter(c);
            if (s.type != EMPTY) {
                // Excess squares of an over-full rank or rank are dropped.
                if (rank >= 0 && file < 8) {
                    const int sq = make_square(file, rank);
                    p.board[sq] = s;
                    if (s.type == KING)
                        p.king_sq[s.side] = static_cast<std::int8_t>(sq);
                }
                ++file;
            }
        }
        // Stops once seven slashes have been seen and the last rank is full, so text that follows
        // the board is not read as pieces. The terminator ends a shorter text.
        if ((separators <= 0 && file > 7) || c == '\0')
            break;
    }

    // Must follow the last write to the board: besides returning the key, compute_key fills
    // material, piece_count, occupied and of_type, the fields position_is_ok compares after the
    // same call.
    p.key = compute_key(p);
    p.has_castled = {0, 0};
    p.in_check = static_cast<std::int8_t>(is_in_check(p, p.side_to_move));
}

namespace {

// Returns false in every case, so a caller can store the reason and leave in one statement. A null
// error drops the text.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Reads a whole non-negative decimal number of at most six digits.
bool read_count(const std::string& word, int& value)
{
    // Six digits cap the value at 999999, so the sum below cannot overflow an int. Signs are
    // refused as non-digits, and a false result may leave value partly built.
    if (word.empty() || word.size() > 6)
        return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// Parses into a local position and copies it to out only after the last test, so a failed call
// leaves out and move_number as they were. Placement and side to move are required. Missing later
// fields mean no castling, no en passant square, a clock of 0 and move 1. Both error and
// move_number may be null.
bool setup_fen(position& out, const std::string& fen, std::string* error, int* move_number)
{
    // Extraction by >> skips runs of white space, so no stored field is empty and repeated blanks
    // do no harm.
    std::istringstream in(fen);
    std::vector<std::string> fields;
    for (std::string w; in >> w;)
        fields.push_back(w);
    if (fields.empty())
        return fail(error, "empty FEN");
    if (fields.size() < 2)
        return fail(error, "FEN lacks the side to move");
    if (fields.size() > 6)
        return fail(error, "FEN has text after the move number: " + fields[6]);

    position p{};
    p.board.fill(empty_square);
    int rank = 7, file = 0;
    int kings[2] = {0, 0}, pawns[2] = {0, 0}, men[2] = {0, 0};
    // file counts the squares filled so far and must be exactly 8 at each slash. For "r3k2r" it
    // goes 1, 4, 5, 7, 8.
    for (char c : fields[0]) {
        if (c == '/') {
            if (file != 8)
                return fail(error, "FEN rank " + std::to_string(rank + 1) + " does not hold 8 squares");
            if (--rank < 0)
                return fail(error, "FEN has more than 8 ranks");
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8)
                return fail(error, "FEN rank " + std::to_string(rank + 1) + " holds more than 8 squares");
        } else {
            const square s = piece_of_letter(c);
            if (s.type == EMPTY)
                return fail(error, std::string("FEN placement has an unknown character '") + c + "'");
            // A letter needs a free square, so file 8 is already too far here, while a digit may
            // bring file up to 8. The test keeps make_square within the board.
            if (file > 7)
                return fail(error, "FEN rank " + std::to_string(rank + 1) + " holds more than 8 squares");
            if (s.type == PAWN && (rank == 0 || rank == 7))
                return fail(error, "FEN has a pawn on the first or last rank");
            const int sq = make_square(file++, rank);
            p.board[sq] = s;
            ++men[s.side];
            if (s.type == PAWN)
                ++pawns[s.side];
            if (s.type == KING) {
                ++kings[s.side];
                p.king_sq[s.side] = static_cast<std::int8_t>(sq);
            }
        }
    }
    // The last rank has no slash after it, so its length is tested here; a rank above 0 means that
    // too few ranks were given.
    if (rank != 0 || file != 8)
        return fail(error, "FEN placement does not describe 8 ranks of 8 squares");
    for (int side : {WHITE, BLACK}) {
        const char* name = side == WHITE ? "White" : "Black";
        if (kings[side] != 1)
            return fail(error, std::string("FEN must have exactly one ") + name + " king");
        if (pawns[side] > 8 || men[side] > 16)
            return fail(error, std::string("FEN has too many ") + name + " men");
    }

    if (fields[1] == "w")
        p.side_to_move = WHITE;
    else if (fields[1] == "b")
        p.side_to_move = BLACK;
    else
        return fail(error, "FEN side to move must be w or b, not " + fields[1]);

    p.castle_rights = 0;
    if (fields.size() > 2 && fields[2] != "-") {
        for (char c : fields[2]) {
            const char* letters = "KQkq";
            const char* at = std::strchr(letters, c);
            // strchr also finds the terminator of letters, so a null character inside the field
            // needs its own test; it would otherwise yield bit 16.
            if (c == '\0' || !at)
                return fail(error, "FEN castling field must be - or letters of KQkq, not " + fields[2]);
            // The position in KQkq is the bit number: K gives 1, Q 2, k 4 and q 8. position_to_fen
            // writes the letters back by the same order.
            const int bit = 1 << (at - letters);
            if (p.castle_rights & bit)
                return fail(error, "FEN castling field repeats a letter: " + fields[2]);
            p.castle_rights = static_cast<std::int8_t>(p.castle_rights | bit);
        }
        // A right whose king or rook is not at home cannot be used; drop it.
        const struct {
            int bit, side, king, rook;
        } homes[] = {{WHITE_KINGSIDE, WHITE, E1, H1},
                     {WHITE_QUEENSIDE, WHITE, E1, A1},
                     {BLACK_KINGSIDE, BLACK, E8, H8},
                     {BLACK_QUEENSIDE, BLACK, E8, A8}};
        // castling_moves offers castling from the rights alone, without looking for the king or
        // rook, so a stale right would produce a move for men that are not there.
        for (const auto& h : homes) {
            const square k = p.board[h.king], r = p.board[h.rook];
            if (k.type != KING || k.side != h.side || r.type != ROOK || r.side != h.side)
                p.castle_rights = static_cast<std::int8_t>(p.castle_rights & ~h.bit);
        }
    }

    p.ep_square = 0;
    if (fields.size() > 3 && fields[3] != "-") {
        const std::string& ep = fields[3];
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8')
            return fail(error, "FEN en-passant field must be - or a square, not " + ep);
        const int sq = make_square(ep[0] - 'a', ep[1] - '1');
        const int mover = p.side_to_move;
        // With Black to move and e3 given, sq is 20: the white pawn stands on 28 (e4) and came
        // from 12 (e2).
        const int pushed = mover == WHITE ? sq - 8 : sq + 8;  // where the pawn now stands
        const int origin = mover == WHITE ? sq + 8 : sq - 8;  // where it came from
        // The rank test must come first. It ends the condition before origin or pushed can index
        // outside the board, as a1 with Black to move would make origin -8.
        if (rank_of(sq) != (mover == WHITE ? 5 : 2) || p.board[sq].side != NO_SIDE ||
            p.board[origin].side != NO_SIDE || p.board[pushed].type != PAWN ||
            p.board[pushed].side != (mover ^ 1))
            return fail(error, "FEN en-passant square " + ep + " does not follow a double pawn push");
        // Zero doubles as "no en passant square". That is unambiguous because a1 cannot pass the
        // rank test above.
        p.ep_square = static_cast<std::int8_t>(sq);
    }

    int halfmoves = 0, number = 1;
    if (fields.size() > 4 && !read_count(fields[4], halfmoves))
        return fail(error, "FEN half-move clock must be a number, not " + fields[4]);
    if (fields.size() > 5 && !read_count(fields[5], number))
        return fail(error, "FEN move number must be a number, not " + fields[5]);
    // Clamped before the narrowing cast, since an int8_t holds no more than 127; a clock of 200 is
    // stored as 127.
    p.fifty_count = static_cast<std::int8_t>(halfmoves > 127 ? 127 : halfmoves);
    if (number < 1)
        number = 1;

    p.key = compute_key(p);
    // Such a position could not arise from a legal move, as the side to move could take the king
    // at once.
    if (is_in_check(p, p.side_to_move ^ 1))
        return fail(error, "FEN position has the side not to move in check");
    p.in_check = static_cast<std::int8_t>(is_in_check(p, p.side_to_move));
    p.has_castled = {0, 0};
    p.last_move = 0;
    p.ep_usable = static_cast<std::int8_t>(en_passant_possible(p));

    out = p;
    if (move_number)
        *move_number = number;
    return true;
}

// Writes all six fields, taking the move number from the caller because the position does not hold
// one.
std::string position_to_fen(const position& p, int move_number)
{
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const square s = p.board[make_square(file, rank)];
            if (s.type == EMPTY) {
                ++gap;
                continue;
            }
            // A run of empty squares is written only when a man or the end of the rank closes it.
            // A lone white pawn on the e-file gives 4, P, then 3 from the test after the loop.
            if (gap)
                fen += static_cast<char>('0' + gap);
            gap = 0;
            const char c = piece_letters[s.type];
            fen += s.side == WHITE ? c : static_cast<char>(c - 'A' + 'a');
        }
        if (gap)
            fen += static_cast<char>('0' + gap);
        if (rank)
            fen += '/';
    }
    fen += p.side_to_move == WHITE ? " w " : " b ";
    if (!p.castle_rights)
        fen += '-';
    for (int bit = 0; bit < 4; ++bit)
        if (p.castle_rights & (1 << bit))
            fen += "KQkq"[bit];
    fen += ' ';
    if (p.ep_square) {
        fen += static_cast<char>('a' + file_of(p.ep_square));
        fen += static_cast<char>('1' + rank_of(p.ep_square));
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(p.fifty_count) + ' ' + std::to_string(move_number);
    return fen;
}

// Compares the stored derived fields with fresh values and stops at the first mismatch, putting
// its reason in why unless that is null. p itself is not changed.
bool position_is_ok(const position& p, std::string* why)
{
    int kings[2] = {0, 0};
    for (int sq = 0; sq < 64; ++sq) {
        const square s = p.board[sq];
        const bool empty = s.type == EMPTY && s.side == NO_SIDE;
        // The side must be proved valid before it indexes kings and king_sq below.
        const bool piece = s.type >= PAWN && s.type <= KING && (s.side == WHITE || s.side == BLACK);
        if (!empty && !piece)
            return fail(why, "bad square " + std::to_string(sq));
        if (s.type == KING) {
            ++kings[s.side];
            if (p.king_sq[s.side] != sq)
                return fail(why, "king_sq does not match the board");
        }
    }
    // A second king of one side already fails the king_sq comparison, so this catches a side with
    // no king, which the loop passes over.
    if (kings[WHITE] != 1 || kings[BLACK] != 1)
        return fail(why, "a side does not have exactly one king");
    if (p.side_to_move != WHITE && p.side_to_move != BLACK)
        return fail(why, "bad side to move");
    if (p.castle_rights < 0 || p.castle_rights > 15 || p.ep_square < 0 || p.ep_square > 63)
        return fail(why, "bad castling rights or en-passant square");
    // compute_key writes to its argument, so it works on a copy. The comparisons of q's other
    // fields rely on that call having run first.
    position q = p;
    if (compute_key(q) != p.key)
        return fail(why, "key differs from recomputation");
    if (q.material != p.material)
        return fail(why, "material differs from recomputation");
    if (q.piece_count != p.piece_count)
        return fail(why, "piece_count differs from recomputation");
    if (q.occupied != p.occupied || q.of_type != p.of_type)
        return fail(why, "occupied or of_type differs from the board");
    if (p.in_check != is_in_check(p, p.side_to_move))
        return fail(why, "in_check differs from recomputation");
    if (p.ep_usable != static_cast<std::int8_t>(en_passant_possible(p)))
        return fail(why, "ep_usable differs from recomputation");
    if (is_in_check(p, p.side_to_move ^ 1))
        return fail(why, "the side not to move is in check");
    return true;
}

// Draws the eighth rank at the top, White in upper case and empty squares as dots.
std::string board_text(const position& p)
{
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        out += static_cast<char>('1' + rank);
        out += ' ';
        for (int file = 0; file < 8; ++file) {
            const square s = p.board[make_square(file, rank)];
            char c = '.';
            if (s.type != EMPTY) {
                c = piece_letters[s.type];
                if (s.side == BLACK)
                    c = static_cast<char>(c - 'A' + 'a');
            }
            out += ' ';
            out += c;
        }
        out += '\n';
    }
    // Three blanks match the rank digit and two spaces before the first square of each row, which
    // keeps the letters under their files.
    out += "   a b c d e f g h\n";
    return out;
}

// Counts the legal move sequences of the given length, to compare with known totals: the starting
// position gives 20 at depth 1 and 400 at depth 2. A depth of zero or less counts the position
// itself as 1.
std::uint64_t perft(const position& p, int depth)
{
    if (depth <= 0)
        return 1;
    // The last ply is counted without playing its moves.
    if (depth == 1)
        return static_cast<std::uint64_t>(count_legal_moves(p));
    move_list list;
    gen_moves(p, list);
    std::uint64_t nodes = 0;
    for (int i = 0; i < list.count; ++i) {
        // Each move is played on a fresh copy, so nothing has to be taken back. The generated
        // moves are only pseudo-legal; when make_move returns false the move is not counted and
        // the copy is dropped.
        position next = p;
        if (!make_move(next, list.entries[i].move))
            continue;
        nodes += perft(next, depth - 1);
    }
    return nodes;
}
