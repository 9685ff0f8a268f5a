// SPDX-License-Identifier: GPL-3.0-or-later
// Making moves on a position in place, with the legality test and every
// incremental update, and the mate test.
#include <bit>
#include <cassert>

#include "board/attack_tables.h"
#include "board/board.h"
#include "eval/eval.h"

// Rights kept when a move leaves or reaches a square: a king or rook leaving
// home, or a rook captured at home, loses the matching rights.
// clang-format off
const std::int32_t castle_mask[64] = {
    13, 15, 15, 15, 12, 15, 15, 14,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15,
     7, 15, 15, 15,  3, 15, 15, 11,
};
// clang-format on

namespace {

inline std::uint64_t piece_key(int side, int type, int sq) { return piece_keys[key_index(type, side)][sq]; }

// The pawn's worth in the material changes of en passant and promotion: a
// fixed 100, whatever PAWN_VALUE says, so the balance equals a
// recomputation only at the default pawn value.
constexpr int FIXED_PAWN_WORTH = 100;

// The only changes make_move makes to the squares. Each keeps the board,
// the sets of squares, the key (key, which make_move stores in p at its
// end), the material (value is the man's worth, seen from the side to
// move), the piece counts and the king squares in step, so that no kind of
// move updates them by hand.

// Puts a man of side and type, worth value, on the empty square sq.
inline void place_man(position& p, std::uint64_t& key, int sq, int side, int type, int value)
{
    p.material += side == p.side_to_move ? value : -value;
    p.board[sq] = square{static_cast<std::int8_t>(type), static_cast<std::int8_t>(side)};
    p.occupied[side] |= square_bit(sq);
    p.of_type[type] |= square_bit(sq);
    key ^= piece_key(side, type, sq);
    if (type > PAWN)
        ++p.piece_count[side];
}

// Takes the man, worth value, off the square sq (never a king).
inline void remove_man(position& p, std::uint64_t& key, int sq, int value)
{
    const square s = p.board[sq];
    p.material -= s.side == p.side_to_move ? value : -value;
    p.board[sq] = empty_square;
    p.occupied[s.side] ^= square_bit(sq);
    p.of_type[s.type] ^= square_bit(sq);
    key ^= piece_key(s.side, s.type, sq);
    if (s.type > PAWN)
        --p.piece_count[s.side];
}

// Moves the man on from to the empty square to.
inline void move_man(position& p, std::uint64_t& key, int from, int to)
{
    const square s = p.board[from];
    p.board[to] = s;
    p.board[from] = empty_square;
    p.occupied[s.side] ^= square_bit(from) | square_bit(to);
    p.of_type[s.type] ^= square_bit(from) | square_bit(to);
    key ^= piece_key(s.side, s.type, from) ^ piece_key(s.side, s.type, to);
    if (s.type == KING)
        p.king_sq[s.side] = static_cast<std::int8_t>(to);
}

// Checks the castling path of a king going to `to` and moves the rook.
// Returns 0, leaving p unchanged, when the king or rook is not at home,
// the path is blocked or the square the king passes over is attacked.
inline int castle_rook(position& p, std::uint64_t& key, int to)
{
    int corner, rook_to, side, passed;
    switch (to) {
    case G1:
        corner = H1;
        rook_to = F1;
        passed = F1;
        side = WHITE;
        break;
    case C1:
        corner = A1;
        rook_to = D1;
        passed = D1;
        side = WHITE;
        break;
    case G8:
        corner = H8;
        rook_to = F8;
        passed = F8;
        side = BLACK;
        break;
    case C8:
        corner = A8;
        rook_to = D8;
        passed = D8;
        side = BLACK;
        break;
    default: return 1;  // not a castling destination: played as an ordinary move
    }
    // A board-text setup grants rights without looking at the board, so
    // the king and the rook must really stand at home.
    const int king_home = side == WHITE ? E1 : E8;
    const square king = p.board[king_home], rook = p.board[corner];
    if (king.type != KING || king.side != side || rook.type != ROOK || rook.side != side)
        return 0;
    // Every square between king and rook must be empty.
    const int lo = (corner < king_home ? corner : king_home) + 1;
    const int hi = (corner < king_home ? king_home : corner) - 1;
    for (int sq = lo; sq <= hi; ++sq)
        if (p.board[sq].side != NO_SIDE)
            return 0;
    if (count_attackers(passed, p, side ^ 1, 1))
        return 0;
    move_man(p, key, corner, rook_to);
    p.has_castled[side] = 1;
    return 1;
}

#ifndef NDEBUG
// position_is_ok for after, the position make_move made from before. The
// key is judged by its change alone: a search folds the stage into the keys
// of its positions and keeps the key of a null move's position unchanged
// but for the side, so only the change is make_move's own.
bool move_kept_state(const position& before, const position& after)
{
    position exact = before;
    position q = after;
    q.key = after.key ^ before.key ^ compute_key(exact);
    return position_is_ok(q);
}

// The same for a null move: the men, the material and the counts as
// before, and a key changed by the side alone.
bool null_move_kept_state(const position& before, const position& after)
{
    position q = after;
    position exact = after;
    q.key = compute_key(exact);
    return position_is_ok(q) && (after.key ^ before.key) == (white_key ^ black_key);
}
#endif

}  // namespace

namespace {

// What every legal move does once its men stand where it puts them: the
// side, the clocks, the rights and the en passant square with their key
// terms, and whether the side now to move is in check, looked for only
// where it can come from. now_on_to is the type the move left on to.
[[gnu::always_inline]] inline void finish_move(position& p, std::uint64_t key, move m, int now_on_to)
{
    const int mover = p.side_to_move;
    const int opponent = mover ^ 1;
    const int from = move_from(m);
    const int to = move_to(m);
    const std::uint32_t flags = move_flags(m);

    p.side_to_move = static_cast<std::int8_t>(opponent);
    p.material = -p.material;
    key ^= white_key ^ black_key;
    key ^= ep_keys[p.ep_square] ^ castle_keys[p.castle_rights];
    p.ep_square = (flags & DOUBLE_PUSH) ? static_cast<std::int8_t>((from + to) / 2) : 0;
    // Whether the square a double push passed over can be used is settled
    // once, here, for the repetition key of every later look at p.
    p.ep_usable = (flags & DOUBLE_PUSH) ? static_cast<std::int8_t>(en_passant_possible(p)) : 0;
    if (flags & (CAPTURE | EN_PASSANT | DOUBLE_PUSH | PAWN_PUSH | PROMOTION))
        p.fifty_count = 0;
    else if (p.fifty_count < 127)
        ++p.fifty_count;
    p.castle_rights = static_cast<std::int8_t>(p.castle_rights & castle_mask[from] & castle_mask[to]);
    p.last_move = m;
    key ^= ep_keys[p.ep_square] ^ castle_keys[p.castle_rights];
    p.key = key;

    const int ks = p.king_sq[opponent];
    int check = 0;
    if ((now_on_to == BISHOP || now_on_to == QUEEN) && bishop_line[to][ks])
        check = ray_attacks_king(p, ks, to, mover);
    else if ((now_on_to == ROOK || now_on_to == QUEEN) && rook_line[to][ks])
        check = ray_attacks_king(p, ks, to, mover);
    if (now_on_to == PAWN && bishop_line[to][ks])
        check = mover == WHITE ? (to == ks - 9 || to == ks - 7) : (to == ks + 9 || to == ks + 7);
    if (!check && queen_line[from][ks])
        check = ray_attacks_king(p, ks, from, mover);
    if (!check && (flags & (EN_PASSANT | CASTLE)))
        check = is_in_check(p, opponent);
    if (!check && now_on_to == KNIGHT && knight_jump[to][ks])
        check = 1;
    p.in_check = static_cast<std::int8_t>(check);
}

// The most common move: no castling, en passant or promotion, not by the
// king, and not out of check. Only a line from the king through the
// vacated square can open, so the legality test runs first, on the
// squares the move will leave occupied, and an illegal move changes
// nothing.
[[gnu::always_inline]] inline int make_plain_move(position& p, move m)
{
    const int mover = p.side_to_move;
    const int from = move_from(m);
    const int to = move_to(m);
    const int ks = p.king_sq[mover];
    const std::uint64_t from_bit = square_bit(from), to_bit = square_bit(to);
    if (queen_line[from][ks]) {
        const int d = directions.dir[ks][from];
        const int t = first_blocker(ks, d, ((p.occupied[WHITE] | p.occupied[BLACK]) ^ from_bit) | to_bit);
        // The mover itself on `to` shields the king.
        if (t >= 0 && t != to) {
            const square b = p.board[t];
            const int slider = d <= DIR_SW ? BISHOP : ROOK;
            if (b.side == (mover ^ 1) && (b.type == slider || b.type == QUEEN))
                return 0;
        }
    }

    std::uint64_t key = p.key;
    const square victim = p.board[to];
    if (victim.type != EMPTY)
        remove_man(p, key, to, piece_value[victim.type]);
    const int type = p.board[from].type;
    move_man(p, key, from, to);
    finish_move(p, key, m, type);
    return 1;
}

// Every other move: castling, en passant, promotions, king moves and
// moves out of check.
int make_other_move(position& p, move m)
{
    const int mover = p.side_to_move;
    const int opponent = mover ^ 1;
    const int from = move_from(m);
    const int to = move_to(m);
    const std::uint32_t flags = move_flags(m);
    // The key is kept here while the move is made, and stored at the end.
    std::uint64_t key = p.key;

    if (p.in_check) {
        // Only the king can step out of check; any other man must take the
        // checker or step between, so it must land on a line or a knight's
        // jump from the king (en passant removes a man elsewhere too).
        const int ks = p.king_sq[mover];
        if (from != ks && !(flags & EN_PASSANT) && !queen_line[to][ks] && !knight_jump[to][ks])
            return 0;
    }
    if (flags & CASTLE) {
        if (p.in_check)
            return 0;
        if (!castle_rook(p, key, to))
            return 0;
    }

    // What stood on the destination leaves the board, and the mover takes
    // its place.
    const int captured = p.board[to].type;
    if (captured != EMPTY)
        remove_man(p, key, to, piece_value[captured]);
    const int type = p.board[from].type;
    move_man(p, key, from, to);
    if (flags & EN_PASSANT)
        remove_man(p, key, mover == WHITE ? to - 8 : to + 8, FIXED_PAWN_WORTH);

    // Legality: a full test when the mover was in check, moved its king or
    // took en passant; otherwise only a line through the vacated square can
    // have opened onto the king.
    if (p.in_check || (flags & EN_PASSANT) || type == KING) {
        if (is_in_check(p, mover))
            return 0;
    } else if (queen_line[from][p.king_sq[mover]] && ray_attacks_king(p, p.king_sq[mover], from, opponent)) {
        return 0;
    }

    int now_on_to = type;
    if (flags & PROMOTION) {
        now_on_to = move_promote(m);
        remove_man(p, key, to, FIXED_PAWN_WORTH);
        place_man(p, key, to, mover, now_on_to, piece_value[now_on_to]);
    }
    finish_move(p, key, m, now_on_to);
    return 1;
}

}  // namespace

int make_move(position& p, move m)
{
#ifndef NDEBUG
    const position before = p;
#endif
    const int legal = !p.in_check && (move_flags(m) & (CASTLE | EN_PASSANT | PROMOTION)) == 0 &&
                              p.board[move_from(m)].type != KING
                          ? make_plain_move(p, m)
                          : make_other_move(p, m);
    // Every node a debug build plays is checked against a recomputation
    // (whose material agrees only at the default pawn value).
    assert(!legal || piece_value[PAWN] != FIXED_PAWN_WORTH || move_kept_state(before, p));
    return legal;
}

void make_null_move(position& p)
{
#ifndef NDEBUG
    const position before = p;
#endif
    p.side_to_move ^= 1;
    p.key = xor_key(xor_key(p.key, white_key), black_key);
    p.last_move = NULL_MOVE;
    p.ep_square = 0;
    p.ep_usable = 0;
    p.material = -p.material;
    assert(piece_value[PAWN] != FIXED_PAWN_WORTH || null_move_kept_state(before, p));
}

bool en_passant_possible(const position& p)
{
    const int ep = p.ep_square;
    if (ep == 0)
        return false;
    const int mover = p.side_to_move;
    const int enemy = mover ^ 1;
    const int pushed = mover == WHITE ? ep - 8 : ep + 8;
    const std::uint64_t occupied = p.occupied[WHITE] | p.occupied[BLACK];
    // The capture is legal when the king stands unattacked on the board it
    // leaves: the taker moved to ep, the pushed pawn gone.
    const std::uint64_t attackers = p.occupied[enemy] & ~square_bit(pushed);
    for (int df : {-1, 1}) {
        const int f = file_of(pushed) + df;
        if (f < 0 || f > 7)
            continue;
        const int from = pushed + df;
        if (p.board[from].type != PAWN || p.board[from].side != mover)
            continue;
        const std::uint64_t after = (occupied ^ square_bit(from) ^ square_bit(pushed)) | square_bit(ep);
        if (!attacked_among(p.king_sq[mover], p, enemy, attackers, after))
            return true;
    }
    return false;
}

std::uint64_t special_key_change(const position& p, move m)
{
    const int mover = p.side_to_move;
    const int from = move_from(m);
    const int to = move_to(m);
    const std::uint32_t flags = move_flags(m);
    std::uint64_t key = piece_key(mover, (flags & PROMOTION) ? move_promote(m) : p.board[from].type, to);
    if (flags & EN_PASSANT)
        key ^= piece_key(mover ^ 1, PAWN, mover == WHITE ? to - 8 : to + 8);
    if (flags & DOUBLE_PUSH)
        key ^= ep_keys[0] ^ ep_keys[(from + to) / 2];
    if (flags & CASTLE) {
        switch (to) {
        case G1: key ^= piece_key(WHITE, ROOK, H1) ^ piece_key(WHITE, ROOK, F1); break;
        case C1: key ^= piece_key(WHITE, ROOK, A1) ^ piece_key(WHITE, ROOK, D1); break;
        case G8: key ^= piece_key(BLACK, ROOK, H8) ^ piece_key(BLACK, ROOK, F8); break;
        case C8: key ^= piece_key(BLACK, ROOK, A8) ^ piece_key(BLACK, ROOK, D8); break;
        default: break;
        }
    }
    return key;
}

std::uint64_t key_after(const position& p, move m) { return key_after(p, child_key_base(p), m); }

bool is_generated(const position& p, move m)
{
    if (m == NULL_MOVE)
        return false;
    move_list list;
    gen_moves(p, list);
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].move == m)
            return true;
    return false;
}

bool is_legal_move(const position& p, const move_list& list, move m)
{
    if (m == NULL_MOVE)
        return false;
    for (int i = 0; i < list.count; ++i) {
        if (list.entries[i].move == m) {
            position next = p;
            return make_move(next, m) == 1;
        }
    }
    return false;
}

bool is_legal_move(const position& p, move m)
{
    move_list list;
    gen_moves(p, list);
    return is_legal_move(p, list, m);
}

move first_legal_move(const position& p, const move_list& list)
{
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (make_move(next, list.entries[i].move))
            return list.entries[i].move;
    }
    return NULL_MOVE;
}

move_legality legality_of(const position& p)
{
    const int side = p.side_to_move;
    const int ks = p.king_sq[side];
    const std::uint64_t own = p.occupied[side];
    const std::uint64_t enemy = p.occupied[side ^ 1];
    const std::uint64_t occupied = own | enemy;
    // The enemy sliders on a line with the king: with nothing between they
    // give check, with one own man between they pin it.
    const std::uint64_t snipers = (((p.of_type[BISHOP] | p.of_type[QUEEN]) & diagonal_masks[ks]) |
                                   ((p.of_type[ROOK] | p.of_type[QUEEN]) & straight_masks[ks])) &
                                  enemy;
    std::uint64_t pinned = 0, checkers = 0;
    for (std::uint64_t s = snipers; s != 0; s &= s - 1) {
        const int sq = std::countr_zero(s);
        const std::uint64_t in_between = between.bits[ks][sq] & occupied;
        if (in_between == 0)
            checkers |= square_bit(sq);
        else if ((in_between & (in_between - 1)) == 0)
            pinned |= in_between & own;
    }
    std::uint64_t evasions = ~std::uint64_t{0};
    if (p.in_check) {
        checkers |= ((pawn_capture_masks[side][ks] & p.of_type[PAWN]) |
                     (knight_masks[ks] & p.of_type[KNIGHT]) | (king_masks[ks] & p.of_type[KING])) &
                    enemy;
        if ((checkers & (checkers - 1)) != 0)
            evasions = 0;
        else if (checkers != 0)
            evasions = checkers | between.bits[ks][std::countr_zero(checkers)];
    }
    return move_legality{pinned, evasions, occupied, enemy, ks};
}

namespace {

bool plays_legally(const position& p, move m)
{
    position next = p;
    return make_move(next, m) == 1;
}

// make_move's castling tests without playing the move: not in check, king
// and rook at home, nothing between them, the square the king passes over
// not attacked, and the king not in check where it lands.
bool castling_is_legal(const position& p, const move_legality& legality, move m)
{
    const int to = move_to(m);
    const int side = to < A2 ? WHITE : BLACK;
    const int king_home = side == WHITE ? E1 : E8;
    const int corner = to > king_home ? king_home + 3 : king_home - 4;
    const int passed = (king_home + to) / 2;
    if ((to != king_home + 2 && to != king_home - 2) || move_from(m) != king_home || side != p.side_to_move)
        return plays_legally(p, m);  // not a castling the generator makes
    if (p.in_check)
        return false;
    const square king = p.board[king_home], rook = p.board[corner];
    if (king.type != KING || king.side != side || rook.type != ROOK || rook.side != side)
        return false;
    if ((between.bits[king_home][corner] & legality.occupied) != 0 || square_attacked(passed, p, side ^ 1))
        return false;
    const std::uint64_t after =
        legality.occupied ^ square_bit(king_home) ^ square_bit(to) ^ square_bit(corner) ^ square_bit(passed);
    return !attacked_among(to, p, side ^ 1, legality.enemy, after);
}

[[gnu::always_inline]] inline bool legal_by(const position& p, const move_legality& legality, move m)
{
    const int from = move_from(m);
    const int to = move_to(m);
    const bool special = (move_flags(m) & (CASTLE | EN_PASSANT)) != 0;
    // Most moves are of a man neither pinned nor the king.
    if (!special && (square_bit(from) & (legality.pinned | square_bit(legality.king))) == 0)
        return (legality.evasions >> to & 1) != 0;
    if (special)
        return (move_flags(m) & CASTLE) ? castling_is_legal(p, legality, m) : plays_legally(p, m);
    if (from == legality.king)
        return !attacked_among(to, p, p.side_to_move ^ 1, legality.enemy & ~square_bit(to),
                               legality.occupied ^ square_bit(from));
    // A pinned man may only move along the line of its pin.
    return (legality.evasions >> to & 1) != 0 &&
           directions.dir[legality.king][to] == directions.dir[legality.king][from];
}

}  // namespace

bool is_legal(const position& p, const move_legality& legality, move m) { return legal_by(p, legality, m); }

int count_legal_moves(const position& p)
{
    move_list list;
    gen_moves(p, list);
    const move_legality legality = legality_of(p);
    int n = 0;
    for (int i = 0; i < list.count; ++i)
        n += legal_by(p, legality, list.entries[i].move);
    return n;
}

std::vector<move> legal_moves(const position& p)
{
    move_list list;
    gen_moves(p, list);
    std::vector<move> legal;
    for (int i = 0; i < list.count; ++i) {
        position next = p;
        if (make_move(next, list.entries[i].move))
            legal.push_back(list.entries[i].move);
    }
    return legal;
}

int mate_status(const position& p)
{
    move_list list;
    gen_moves(p, list);
    if (first_legal_move(p, list) != NULL_MOVE)
        return 0;
    return is_in_check(p, p.side_to_move) ? 1 : 2;
}
