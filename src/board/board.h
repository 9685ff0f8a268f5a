// SPDX-License-Identifier: GPL-3.0-or-later
// Board and rules: position setup, attack detection and line tables,
// move generation, making moves, position keys, FEN and perft.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/attack_tables.h"
#include "const.h"

// ---- Attack detection -------------------------------------------------

// The line tables (queen_line, rook_line, bishop_line, knight_jump) and the
// attack tests (count_attackers, diagonal_attackers, straight_attackers,
// knight_attackers, square_attacked, is_in_check) are built at compile time
// and inline; they live in attack_tables.h.

// A start-up step with nothing left to do: the line tables are built at
// compile time, so no program can run without them.
void init_line_tables();

// Whether the king of side is attacked along the kind of line (straight or
// diagonal) that joins it to sq; sq must share a line with the king.
int king_attacked_through(const position& p, int side, int sq);

// ---- Position keys ----------------------------------------------------

extern std::uint64_t piece_keys[13][64];  // by key index (0 empty, 1-6 black, 7-12 white) and square
extern std::uint64_t white_key;
extern std::uint64_t black_key;
extern std::uint64_t castle_keys[16];
extern std::uint64_t ep_keys[64];
extern std::uint64_t stage_keys[4];

// Key index of a piece: 0 for none, type for Black, 6 + type for White.
constexpr int key_index(int type, int side) { return type == EMPTY ? 0 : type + 6 * side; }

// Fills the key tables from the fixed generator; every call gives the same tables.
void init_keys();

// Key of p from scratch; also recomputes p's material and piece_count.
std::uint64_t compute_key(position& p);

constexpr std::uint64_t xor_key(std::uint64_t a, std::uint64_t b) { return a ^ b; }

// One draw of the shuffled minimal-standard generator in (0, 1), and one bit
// of it. state is the generator's state word; a state <= 0 reseeds it.
float random_uniform(std::int32_t& state);
int random_bit(std::int32_t& state);

// The generator's state: the state word, the last output and the shuffle
// table. The key tables use one instance, the book lookup another.
struct random_generator {
    std::int32_t state;
    std::int32_t last_out;
    std::int32_t shuffle[32];
};
float random_uniform(random_generator& g);

// ---- Move generation --------------------------------------------------

// What the full generator's ordering scores take from the search: the move
// to try first and the history table. Each search thread keeps its own.
struct move_order {
    move hash_move;
    std::int32_t history[64][64];
};

// No move to try first and an empty history.
extern const move_order no_move_order;

// All pseudo-legal moves of the side to move, each with its ordering score
// (order's hash move first, then by order's history).
void gen_moves(const position& p, move_list& list, const move_order& order = no_move_order);

// No lower limit on the scores of the captures generated.
constexpr int ANY_SCORE = INT32_MIN;

// Captures only (no en passant, no castling, queen promotions by capture only),
// scored by a one-attacker exchange estimate. Captures scored below floor
// are left out: the list is the full one without them, in the same order.
void gen_captures(const position& p, move_list& list, int floor = ANY_SCORE);

// The per-piece generators that gen_moves and gen_captures dispatch to; a
// queen uses the bishop and then the rook generator.
void gen_pawn_moves(const position& p, move_list& list, int from, const move_order& order = no_move_order);
void gen_knight_moves(const position& p, move_list& list, int from, const move_order& order = no_move_order);
void gen_bishop_moves(const position& p, move_list& list, int from, const move_order& order = no_move_order);
void gen_rook_moves(const position& p, move_list& list, int from, const move_order& order = no_move_order);
void gen_king_moves(const position& p, move_list& list, int from, const move_order& order = no_move_order);
void gen_pawn_captures(const position& p, move_list& list, int from, int floor = ANY_SCORE);
void gen_knight_captures(const position& p, move_list& list, int from, int floor = ANY_SCORE);
void gen_bishop_captures(const position& p, move_list& list, int from, int floor = ANY_SCORE);
void gen_rook_captures(const position& p, move_list& list, int from, int floor = ANY_SCORE);
void gen_king_captures(const position& p, move_list& list, int from, int floor = ANY_SCORE);

// ---- Static exchange --------------------------------------------------------

// What the capture (or promotion) m of p wins for the side to move when
// both sides go on taking on its square with their least valuable man,
// each free to stop, by the piece values: negative when it loses material.
// Pins and checks are not looked at. En passant counts a pawn, castling 0.
int exchange_value(const position& p, move m);

// ---- Ordering a move list ----------------------------------------------

// Sorts the entries first..last (inclusive) by score, highest first,
// keeping entries of equal score in their order.
// (Inline: the quiescence search sorts at every node.)
inline void sort_moves(move_entry* first, move_entry* last)
{
    if (last <= first)
        return;
    for (move_entry* e = first + 1; e <= last; ++e) {
        const move_entry held = *e;
        move_entry* gap = e;
        // Strictly lower only, so that equal scores keep their generation order.
        while (gap > first && gap[-1].score < held.score) {
            *gap = gap[-1];
            --gap;
        }
        *gap = held;
    }
}

// sort_moves for entries that follow one scored at least as high as any
// of them, such as the places settled by selection.
void sort_below(move_entry* first, move_entry* last);

// Puts into entries[i] the entry sort_moves would put there, given that
// entries[0..i-1] already hold what it puts there: the first of the
// highest-scored entries from i on, those it passes moving up one place.
// Selecting the first places this way and then sorting the rest gives the
// order sort_moves gives the whole list.
void select_move(move_entry* entries, int i, int count);

// Puts into entries[0] and entries[1] what two calls of select_move would.
void select_two(move_entry* entries, int count);

// ---- Making moves -----------------------------------------------------

// Rights kept when a move leaves from or arrives on each square.
extern const std::int32_t castle_mask[64];

// Plays m (a move of p's generated list) on p. Returns 1 when legal; 0 when
// illegal, and p must then be discarded. After a double push it settles
// whether the other side can take en passant (ep_usable).
int make_move(position& p, move m);

// Passes the turn, for the search's null move: the other side to move, no
// en passant square and no last move. The key changes by the side alone
// (an en passant square's term stays in it), so that the null move's
// position is filed apart from the one a real move reaches.
void make_null_move(position& p);

// Whether a pawn of p's side to move can legally take on p.ep_square.
bool en_passant_possible(const position& p);

// The key p would have after the legal move m, without playing it (for
// loading the move's table slots ahead of time).
std::uint64_t key_after(const position& p, move m);

// What the keys of all p's children share: the other side to move and no
// en passant square.
inline std::uint64_t child_key_base(const position& p)
{
    return p.key ^ white_key ^ black_key ^ ep_keys[p.ep_square] ^ ep_keys[0];
}

// The key under which p counts for repetitions. Two positions are the same
// position when the same men stand on the same squares, the same side is to
// move and the same moves are possible; an en passant square that no pawn
// can legally use changes none of that. p.key keeps such a square (the
// table and the book are filed under it), so here its part is taken out.
inline std::uint64_t repetition_key(const position& p)
{
    return p.ep_square != 0 && !p.ep_usable ? p.key ^ ep_keys[p.ep_square] ^ ep_keys[0] : p.key;
}

// What a promotion, an en passant capture, a double push or castling does
// to the key beyond taking the mover from its square and any man from the
// destination.
std::uint64_t special_key_change(const position& p, move m);

// key_after(p, m) from base = child_key_base(p), for trying many moves of
// one position.
inline std::uint64_t key_after(const position& p, std::uint64_t base, move m)
{
    const int from = move_from(m);
    const int to = move_to(m);
    const int moving = key_index(p.board[from].type, p.side_to_move);
    const square captured = p.board[to];
    std::uint64_t key = base ^ piece_keys[moving][from];
    if (captured.type != EMPTY)
        key ^= piece_keys[key_index(captured.type, captured.side)][to];
    if ((move_flags(m) & (PROMOTION | EN_PASSANT | CASTLE | DOUBLE_PUSH)) == 0)
        key ^= piece_keys[moving][to];
    else
        key ^= special_key_change(p, m);
    // Most positions have no rights left to lose.
    if (p.castle_rights != 0)
        key ^=
            castle_keys[p.castle_rights] ^ castle_keys[p.castle_rights & castle_mask[from] & castle_mask[to]];
    return key;
}

// Whether m is one of the moves gen_moves makes for p (make_move is only
// ever given those), and whether it is also legal there; list, when given,
// is p's generated list.
bool is_generated(const position& p, move m);
bool is_legal_move(const position& p, move m);
bool is_legal_move(const position& p, const move_list& list, move m);

// The first move of list (moves generated for p, in any order) that is
// legal in p, or the null move when there is none.
move first_legal_move(const position& p, const move_list& list);

// What the legality of the moves of one position turns on, found once for
// all of them: the mover's men pinned to its king, and the squares a man
// other than the king must reach to answer a check (every square when there
// is none, none in a double check).
struct move_legality {
    std::uint64_t pinned;
    std::uint64_t evasions;
    std::uint64_t occupied;
    std::uint64_t enemy;
    int king;
};
move_legality legality_of(const position& p);

// Whether make_move would accept m, a move of p's generated list, with
// legality = legality_of(p); plays only castling and en passant on a copy.
bool is_legal(const position& p, const move_legality& legality, move m);

// How many of p's generated moves are legal.
int count_legal_moves(const position& p);

// The legal moves of p in generation order.
std::vector<move> legal_moves(const position& p);

// 0: the side to move has a legal move; 1: checkmate; 2: stalemate.
int mate_status(const position& p);

// ---- Setup, FEN and checks -------------------------------------------

// Sets up p from the piece-placement field of a FEN record: side_letter 'b'
// gives Black to move, anything else White; castling_allowed grants all four
// rights. Unknown characters are skipped; at most 60 characters are read and
// nothing is written outside the board.
void setup_board(position& p, const char* text, char side_letter, int castling_allowed);

// Reads a full FEN record (placement, side, castling, en passant, half-move
// clock, move number; the fields after the side are optional). On success
// fills p and *move_number and returns true; otherwise returns false with a
// one-line reason in *error and p unchanged.
bool setup_fen(position& p, const std::string& fen, std::string* error, int* move_number = nullptr);

// The FEN record of p with the given move number.
std::string position_to_fen(const position& p, int move_number = 1);

// Whether every derived field of p (key, material, piece counts, king
// squares, check flag) equals a recomputation; *why names the first
// difference.
bool position_is_ok(const position& p, std::string* why = nullptr);

// The board as eight text ranks, White at the bottom.
std::string board_text(const position& p);

// ---- Perft --------------------------------------------------------------

// Number of legal move sequences of the given length from p.
std::uint64_t perft(const position& p, int depth);
