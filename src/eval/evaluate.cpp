// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: placement of each side's men, then castling,
// bishops, rooks and queens on files, the pawn structure (cached in the pawn
// table) and king shelter, all read from the sets of squares.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

namespace {

// The light squares: h1 is light, a1 dark.
constexpr std::uint64_t LIGHT_SQUARES = 0x55AA55AA55AA55AAull;

// The pawn table keeps 16 bits of a pawn-structure sum.
constexpr int PAWN_SCORE_MIN = -32768;
constexpr int PAWN_SCORE_MAX = 32767;

// Sets of squares by file and by rank.
struct square_sets {
    std::uint64_t next_file[8];    // the file to the right (none for the h-file)
    std::uint64_t beside[8];       // the files to the left and right
    std::uint64_t three_files[8];  // the file and the files beside it
    std::uint64_t up_to_rank[8];   // ranks 0 .. r
    std::uint64_t from_rank[8];    // ranks r .. 7
};

constexpr square_sets make_square_sets()
{
    square_sets s{};
    for (int f = 0; f < 8; ++f) {
        const std::uint64_t left = f > 0 ? FILE_A_SET << (f - 1) : 0;
        const std::uint64_t right = f < 7 ? FILE_A_SET << (f + 1) : 0;
        s.next_file[f] = right;
        s.beside[f] = left | right;
        s.three_files[f] = left | FILE_A_SET << f | right;
    }
    for (int r = 0; r < 8; ++r) {
        s.up_to_rank[r] = r == 7 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * r + 8)) - 1;
        s.from_rank[r] = ~std::uint64_t{0} << (8 * r);
    }
    return s;
}

constexpr square_sets sets = make_square_sets();

// +1 for a light square, -1 for a dark one.
constexpr std::array<std::int8_t, 64> make_square_colours()
{
    std::array<std::int8_t, 64> c{};
    for (int sq = 0; sq < 64; ++sq)
        c[sq] = ((LIGHT_SQUARES >> sq) & 1) != 0 ? 1 : -1;
    return c;
}

constexpr std::array<std::int8_t, 64> colour_sign = make_square_colours();

// Number of pawns on file f: the file's eight bits moved to the low bit of
// each byte and added up in the top byte.
constexpr int pawns_on_file(std::uint64_t pawns, int f)
{
    return static_cast<int>((((pawns >> f) & FILE_A_SET) * FILE_A_SET) >> 56);
}

// The value of a file by the number of pawns on it (a file holds at most
// eight): OPEN_FILE_BONUS less HALF_OPEN_FILE_BONUS per pawn, except that a
// file that has reached 0 stays there. Rebuilt whenever the two weights
// change; all zero is right for zero weights.
struct file_value_table {
    int open;
    int half;
    std::array<int, 9> by_pawns;
};

file_value_table file_values{};

const std::array<int, 9>& file_value_by_pawns()
{
    if (file_values.open != OPEN_FILE_BONUS || file_values.half != HALF_OPEN_FILE_BONUS) [[unlikely]] {
        file_values.open = OPEN_FILE_BONUS;
        file_values.half = HALF_OPEN_FILE_BONUS;
        int value = OPEN_FILE_BONUS;
        for (int& v : file_values.by_pawns) {
            v = value;
            if (value != 0)
                value -= HALF_OPEN_FILE_BONUS;
        }
    }
    return file_values.by_pawns;
}

// Sum of side's pawn-structure terms (positive is good for side), from its
// pawns (own), the other side's (enemy) and both (pawns). The pawns are
// taken in ascending order of squares; "later" pawns are those on higher
// squares, for either side.
template <int side>
int pawn_structure(std::uint64_t own, std::uint64_t enemy, std::uint64_t pawns)
{
    constexpr int up = side == WHITE ? 8 : -8;
    int score = 0;
    int last_passer = -1;  // file of the latest far-advanced passed pawn, -1 for none
    for (std::uint64_t men = own; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        const int f = file_of(sq), r = rank_of(sq);
        const int advance = side == WHITE ? r : 7 - r;  // ranks from the side's back rank
        const std::uint64_t later = men & (men - 1);

        for (std::uint64_t same = later & FILE_A_SET << f; same != 0; same &= same - 1)
            score -= DOUBLED_PAWN;
        // A later pawn on the next file joins this one's island.
        if ((later & sets.next_file[f]) == 0)
            score -= PAWN_ISLAND;
        // Weak without a pawn beside or behind on a neighbouring file.
        const std::uint64_t level_or_behind = side == WHITE ? sets.up_to_rank[r] : sets.from_rank[r];
        if ((own & sets.beside[f] & level_or_behind) == 0) {
            score -= WEAK_PAWN;
            // A pawn on the last rank has nothing in front of it.
            if (advance < 7 && (pawns & square_bit(sq + up)) == 0) {
                if (f != 0 && (enemy & square_bit(sq + up - 1)) != 0)
                    score -= BACKWARD_PAWN;
                if (f <= 6 && (enemy & square_bit(sq + up + 1)) != 0)
                    score -= BACKWARD_PAWN;
            }
        }
        const bool passed =
            advance == 7 || (enemy & sets.three_files[f] &
                             (side == WHITE ? sets.from_rank[r + 1] : sets.up_to_rank[r - 1])) == 0;
        if (passed) {
            score += (advance - 1) * stage * PASSED_PAWN;
            // Only the latest qualifying passer is remembered, so of three
            // in square order only consecutive neighbours earn the bonus.
            if (stage >= LATE_MID && advance >= 5) {
                if (last_passer >= 0 && std::abs(last_passer - f) == 1)
                    score += CONNECTED_PASSED_PAWNS;
                last_passer = f;
            }
        }
    }
    return score;
}

// The squares on which another rook or queen of side connects with one on
// sq: its file, and its rank unless that is the side's back rank.
struct connecting_lines {
    std::uint64_t by_square[2][64];
};

constexpr connecting_lines make_connecting_lines()
{
    connecting_lines c{};
    for (int side : {BLACK, WHITE}) {
        const int back_rank = side == WHITE ? 0 : 7;
        for (int sq = 0; sq < 64; ++sq) {
            c.by_square[side][sq] = FILE_A_SET << file_of(sq);
            if (rank_of(sq) != back_rank)
                c.by_square[side][sq] |= RANK_1_SET << (8 * rank_of(sq));
        }
    }
    return c;
}

constexpr connecting_lines connecting = make_connecting_lines();

// Score of side's rooks and queens (heavy) on their files (positive is good
// for side); enemy_king_file is the file of the other side's king.
template <int side>
int heavy_pieces(std::uint64_t heavy, std::uint64_t pawns, const std::array<int, 9>& file_value,
                 int enemy_king_file)
{
    int score = 0;
    const bool near_king_counts = stage != ENDGAME;
    for (; heavy != 0; heavy &= heavy - 1) {
        const int sq = std::countr_zero(heavy);
        const int f = file_of(sq);
        const int value = file_value[pawns_on_file(pawns, f)];
        score += value;
        if (value == OPEN_FILE_BONUS && near_king_counts && std::abs(f - enemy_king_file) <= 1)
            score += ROOK_ON_OPEN_FILE_NEAR_KING;
        // Each connected pair is counted at its lower square.
        for (std::uint64_t partners = heavy & (heavy - 1) & connecting.by_square[side][sq]; partners != 0;
             partners &= partners - 1)
            score += CONNECTED_ROOKS;
    }
    return score;
}

// Shelter of side's king on k (positive is good for side): own pawns one or
// two squares ahead on its file and the neighbouring files, open files
// there. k must be on the side's first two ranks.
template <int side>
int king_shelter(std::uint64_t own_pawns, std::uint64_t pawns, const std::array<int, 9>& file_value, int k)
{
    constexpr int ahead = side == WHITE ? 8 : -8;
    int score = 0;
    const int f = file_of(k);
    const std::uint64_t front = square_bit(k + ahead) | square_bit(k + 2 * ahead);
    if ((own_pawns & front) != 0)
        score += 2 * KING_SHELTER;
    score -= 2 * file_value[pawns_on_file(pawns, f)];
    if (f != 0) {
        if ((own_pawns & front >> 1) != 0)
            score += KING_SHELTER;
        score -= 2 * file_value[pawns_on_file(pawns, f - 1)];
    }
    if (f <= 6) {
        if ((own_pawns & front << 1) != 0)
            score += KING_SHELTER;
        score -= 2 * file_value[pawns_on_file(pawns, f + 1)];
    }
    return score;
}

// Bad bishop and bishop pair of side (positive is good for side), from
// its bishops and the number of its pawns on light squares less the number
// on dark squares.
int bishops(std::uint64_t own_bishops, int light_less_dark)
{
    const bool light_bishop = (own_bishops & LIGHT_SQUARES) != 0;
    const bool dark_bishop = (own_bishops & ~LIGHT_SQUARES) != 0;
    int score = 0;
    // A bishop hemmed in by its own pawns. When the pawns stand mostly on
    // light squares without a light bishop, the dark bishop's "penalty" is
    // negative: it is the good bishop and earns a bonus.
    if (light_less_dark > 0 && light_bishop)
        score -= light_less_dark * BAD_BISHOP;
    else if (dark_bishop)
        score += light_less_dark * BAD_BISHOP;
    // The pair grows in value as the board empties.
    if (light_bishop && dark_bishop)
        score += stage <= EARLY_MID ? BISHOP_PAIR : 2 * BISHOP_PAIR;
    return score;
}

// Everything of side but castling and the pawn structure (positive is good
// for side); its pawns also go into pawn_key.
template <int side>
int side_score(const position& p, const std::array<int, 9>& file_value, std::uint64_t& pawn_key)
{
    const std::uint64_t own = p.occupied[side];
    const std::uint64_t pawns = p.of_type[PAWN];
    const std::uint64_t own_pawns = pawns & own;

    // Material and placement: the men other than pawns by their type on the
    // board, the pawns also into the pawn key and by square colour.
    int score = 0;
    for (std::uint64_t men = own & ~pawns; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        score += piece_square[side][p.board[sq].type][sq];
    }
    int light_less_dark = 0;
    for (std::uint64_t men = own_pawns; men != 0; men &= men - 1) {
        const int sq = std::countr_zero(men);
        score += piece_square[side][PAWN][sq];
        pawn_key = xor_key(pawn_key, piece_keys[key_index(PAWN, side)][sq]);
        light_less_dark += colour_sign[sq];
    }

    const std::uint64_t own_bishops = p.of_type[BISHOP] & own;
    if (own_bishops != 0)
        score += bishops(own_bishops, light_less_dark);

    score += heavy_pieces<side>((p.of_type[ROOK] | p.of_type[QUEEN]) & own, pawns, file_value,
                                file_of(p.king_sq[side ^ 1]));

    if (stage <= EARLY_MID) {
        const int k = p.king_sq[side];
        if (side == WHITE ? k >= 0 && k <= 15 : k >= 48 && k <= 63)
            score += king_shelter<side>(own_pawns, pawns, file_value, k);
    }
    return score;
}

}  // namespace

int evaluate(const position& p)
{
    int score = 0;  // White minus Black, without the pawn structure
    if (stage <= EARLY_MID) {
        if (p.has_castled[WHITE])
            score += CASTLING_BONUS;
        if (p.has_castled[BLACK])
            score -= CASTLING_BONUS;
    }

    const std::array<int, 9>& file_value = file_value_by_pawns();
    std::uint64_t pawn_key = stage_keys[stage];
    score += side_score<WHITE>(p, file_value, pawn_key);
    score -= side_score<BLACK>(p, file_value, pawn_key);
    if (activity_on)
        score += activity_score(p);

    const std::uint64_t pawns = p.of_type[PAWN];
    const std::uint32_t lock = static_cast<std::uint32_t>(pawn_key >> 32);
    const std::uint32_t index = static_cast<std::uint32_t>(pawn_key);
    int pawn_score = probe_pawn(lock, index);
    if (pawn_score == HASH_MISS) {
        const std::uint64_t white_pawns = pawns & p.occupied[WHITE];
        const std::uint64_t black_pawns = pawns & p.occupied[BLACK];
        pawn_score = pawn_structure<WHITE>(white_pawns, black_pawns, pawns) -
                     pawn_structure<BLACK>(black_pawns, white_pawns, pawns);
        // Kept within what the table holds, so that a cached sum reads back
        // exactly as computed.
        if (pawn_score < PAWN_SCORE_MIN)
            pawn_score = PAWN_SCORE_MIN;
        else if (pawn_score > PAWN_SCORE_MAX)
            pawn_score = PAWN_SCORE_MAX;
        store_pawn(lock, index, pawn_score);
    }

    const int total = score + pawn_score;

    // A lone king, or a king with one minor piece, cannot win.
    const std::uint64_t winners = pawns | p.of_type[ROOK] | p.of_type[QUEEN];
    if (p.piece_count[WHITE] <= 2 && (winners & p.occupied[WHITE]) == 0 && total > 0)
        return 0;
    if (p.piece_count[BLACK] <= 2 && (winners & p.occupied[BLACK]) == 0 && total < 0)
        return 0;

    return p.side_to_move == WHITE ? total : -total;
}
