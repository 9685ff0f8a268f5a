// The static evaluation: placement and the piece lists from each side's
// sets of men, then castling, bishops, rooks and queens on files,
// the pawn structure (cached in the pawn table) and king shelter.
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

// The light squares: h1 is light, a1 dark.
constexpr std::uint64_t LIGHT_SQUARES = 0x55AA55AA55AA55AAull;

// The pawn table keeps 16 bits of a pawn-structure sum.
constexpr int PAWN_SCORE_MIN = -32768;
constexpr int PAWN_SCORE_MAX = 32767;

// The squares of one side's pawns, or of its rooks and queens, in
// ascending order. Sized for a whole board, so that placements with many
// promoted pieces are scored in full and never overrun a list.
struct square_list {
    int count;
    std::uint8_t squares[64];
};

// Whether sq holds a pawn of side.
bool is_pawn_of(const position& p, int sq, int side)
{
    return p.board[sq].type == PAWN && p.board[sq].side == side;
}

// Sum of the white pawn-structure terms (positive is good for White).
int white_pawn_structure(const position& p, const square_list& white, const square_list& black)
{
    int score = 0;
    int last_passer = -1;  // file of the latest far-advanced passed pawn, -1 for none
    for (int j = 0; j < white.count; ++j) {
        const int sj = white.squares[j];
        const int f = file_of(sj), r = rank_of(sj);
        bool island = true, weak = true, passed = true;

        for (int k = j + 1; k < white.count; ++k) {
            const int fk = file_of(white.squares[k]);
            if (fk == f)
                score -= DOUBLED_PAWN;
            else if (f <= 6 && fk == f + 1)
                island = false;
        }
        for (int k = 0; k < white.count; ++k) {
            const int sk = white.squares[k];
            if (k != j && rank_of(sk) <= r && std::abs(file_of(sk) - f) == 1) {
                weak = false;
                break;
            }
        }
        if (weak) {
            score -= WEAK_PAWN;
            // A pawn on the last rank has nothing in front of it.
            if (r < 7 && p.board[sj + 8].type != PAWN) {
                if (f != 0 && is_pawn_of(p, sj + 7, BLACK))
                    score -= BACKWARD_PAWN;
                if (f <= 6 && is_pawn_of(p, sj + 9, BLACK))
                    score -= BACKWARD_PAWN;
            }
        }
        if (island)
            score -= PAWN_ISLAND;
        for (int k = 0; k < black.count; ++k) {
            const int sk = black.squares[k];
            if (rank_of(sk) > r && std::abs(file_of(sk) - f) <= 1) {
                passed = false;
                break;
            }
        }
        if (passed) {
            score += (r - 1) * stage * PASSED_PAWN;
            // Only the latest qualifying passer is remembered, so of three
            // in list order only consecutive neighbours earn the bonus.
            if (stage >= LATE_MID && r >= 5) {
                if (last_passer >= 0 && std::abs(last_passer - f) == 1)
                    score += CONNECTED_PASSED_PAWNS;
                last_passer = f;
            }
        }
    }
    return score;
}

// Sum of the black pawn-structure terms (positive is good for Black).
int black_pawn_structure(const position& p, const square_list& white, const square_list& black)
{
    int score = 0;
    int last_passer = -1;
    for (int j = 0; j < black.count; ++j) {
        const int sj = black.squares[j];
        const int f = file_of(sj), r = rank_of(sj);
        bool island = true, weak = true, passed = true;

        for (int k = j + 1; k < black.count; ++k) {
            const int fk = file_of(black.squares[k]);
            if (fk == f)
                score -= DOUBLED_PAWN;
            else if (f <= 6 && fk == f + 1)
                island = false;
        }
        for (int k = 0; k < black.count; ++k) {
            const int sk = black.squares[k];
            if (k != j && rank_of(sk) >= r && std::abs(file_of(sk) - f) == 1) {
                weak = false;
                break;
            }
        }
        if (weak) {
            score -= WEAK_PAWN;
            if (r > 0 && p.board[sj - 8].type != PAWN) {
                if (f != 0 && is_pawn_of(p, sj - 9, WHITE))
                    score -= BACKWARD_PAWN;
                if (f <= 6 && is_pawn_of(p, sj - 7, WHITE))
                    score -= BACKWARD_PAWN;
            }
        }
        if (island)
            score -= PAWN_ISLAND;
        for (int k = 0; k < white.count; ++k) {
            const int sk = white.squares[k];
            if (rank_of(sk) < r && std::abs(file_of(sk) - f) <= 1) {
                passed = false;
                break;
            }
        }
        if (passed) {
            score += (6 - r) * stage * PASSED_PAWN;
            if (stage >= LATE_MID && r <= 2) {
                if (last_passer >= 0 && std::abs(last_passer - f) == 1)
                    score += CONNECTED_PASSED_PAWNS;
                last_passer = f;
            }
        }
    }
    return score;
}

// Score of one side's rooks and queens on their files (positive is good for
// that side); enemy_king_file is the file of the other side's king and
// back_rank the rank on which two pieces do not count as connected.
int heavy_pieces(const square_list& heavy, const int (&file_open)[8], int enemy_king_file,
                 int back_rank)
{
    int score = 0;
    for (int j = 0; j < heavy.count; ++j) {
        const int fj = file_of(heavy.squares[j]), rj = rank_of(heavy.squares[j]);
        score += file_open[fj];
        if (file_open[fj] == OPEN_FILE_BONUS && stage != ENDGAME &&
            std::abs(fj - enemy_king_file) <= 1)
            score += ROOK_ON_OPEN_FILE_NEAR_KING;
        for (int k = j + 1; k < heavy.count; ++k) {
            const int fk = file_of(heavy.squares[k]), rk = rank_of(heavy.squares[k]);
            if ((rk == rj && rj != back_rank) || fk == fj)
                score += CONNECTED_ROOKS;
        }
    }
    return score;
}

// Shelter of a king on k (positive is good for its side): own pawns one or
// two squares ahead on its file and the neighbouring files, open files there.
// ahead is +8 for White and -8 for Black.
int king_shelter(const position& p, int k, int side, int ahead, const int (&file_open)[8])
{
    int score = 0;
    const int f = file_of(k);
    if (is_pawn_of(p, k + ahead, side) || is_pawn_of(p, k + 2 * ahead, side))
        score += 2 * KING_SHELTER;
    score -= 2 * file_open[f];
    if (f != 0) {
        if (is_pawn_of(p, k + ahead - 1, side) || is_pawn_of(p, k + 2 * ahead - 1, side))
            score += KING_SHELTER;
        score -= 2 * file_open[f - 1];
    }
    if (f <= 6) {
        if (is_pawn_of(p, k + ahead + 1, side) || is_pawn_of(p, k + 2 * ahead + 1, side))
            score += KING_SHELTER;
        score -= 2 * file_open[f + 1];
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

    square_list pawns[2], heavy[2];
    pawns[BLACK].count = pawns[WHITE].count = 0;
    heavy[BLACK].count = heavy[WHITE].count = 0;
    int file_open[8];
    for (int& f : file_open)
        f = OPEN_FILE_BONUS;
    int light_pawns[2] = {0, 0}, dark_pawns[2] = {0, 0};
    bool light_bishop[2] = {false, false}, dark_bishop[2] = {false, false};
    std::uint64_t pawn_key = stage_keys[stage];

    // Placement of each side's men, its pawn and heavy-piece lists in
    // ascending order of squares, and its pawns and bishops by square colour.
    const auto scan = [&]<int side>() {
        const std::uint64_t own = p.occupied[side];
        int placement = 0;
        for (int type = KNIGHT; type <= KING; ++type)
            for (std::uint64_t men = p.of_type[type] & own; men != 0; men &= men - 1)
                placement += piece_square[side][type][std::countr_zero(men)];
        const std::uint64_t own_pawns = p.of_type[PAWN] & own;
        for (std::uint64_t men = own_pawns; men != 0; men &= men - 1) {
            const int sq = std::countr_zero(men);
            placement += piece_square[side][PAWN][sq];
            ++(((LIGHT_SQUARES >> sq) & 1) != 0 ? light_pawns : dark_pawns)[side];
            pawns[side].squares[pawns[side].count++] = static_cast<std::uint8_t>(sq);
            pawn_key = xor_key(pawn_key, piece_keys[key_index(PAWN, side)][sq]);
            // A file reads no lower than 0 with the usual weights.
            if (file_open[file_of(sq)] != 0)
                file_open[file_of(sq)] -= HALF_OPEN_FILE_BONUS;
        }
        const std::uint64_t own_bishops = p.of_type[BISHOP] & own;
        light_bishop[side] = (own_bishops & LIGHT_SQUARES) != 0;
        dark_bishop[side] = (own_bishops & ~LIGHT_SQUARES) != 0;
        for (std::uint64_t men = (p.of_type[ROOK] | p.of_type[QUEEN]) & own; men != 0; men &= men - 1)
            heavy[side].squares[heavy[side].count++] = static_cast<std::uint8_t>(std::countr_zero(men));
        return placement;
    };
    score += scan.operator()<WHITE>();
    score -= scan.operator()<BLACK>();

    // A bishop hemmed in by its own pawns. When the pawns stand mostly on
    // light squares without a light bishop, the dark bishop's "penalty" is
    // negative: it is the good bishop and earns a bonus.
    if (light_pawns[WHITE] > dark_pawns[WHITE] && light_bishop[WHITE])
        score -= (light_pawns[WHITE] - dark_pawns[WHITE]) * BAD_BISHOP;
    else if (dark_bishop[WHITE])
        score -= (dark_pawns[WHITE] - light_pawns[WHITE]) * BAD_BISHOP;
    if (light_pawns[BLACK] > dark_pawns[BLACK] && light_bishop[BLACK])
        score += (light_pawns[BLACK] - dark_pawns[BLACK]) * BAD_BISHOP;
    else if (dark_bishop[BLACK])
        score += (dark_pawns[BLACK] - light_pawns[BLACK]) * BAD_BISHOP;

    // The pair grows in value as the board empties.
    const int pair = stage <= EARLY_MID ? BISHOP_PAIR : 2 * BISHOP_PAIR;
    if (light_bishop[WHITE] && dark_bishop[WHITE])
        score += pair;
    if (light_bishop[BLACK] && dark_bishop[BLACK])
        score -= pair;

    score += heavy_pieces(heavy[WHITE], file_open, file_of(p.king_sq[BLACK]), 0);
    score -= heavy_pieces(heavy[BLACK], file_open, file_of(p.king_sq[WHITE]), 7);

    const std::uint32_t lock = static_cast<std::uint32_t>(pawn_key >> 32);
    const std::uint32_t index = static_cast<std::uint32_t>(pawn_key);
    int pawn_score = probe_pawn(lock, index);
    if (pawn_score == HASH_MISS) {
        pawn_score = white_pawn_structure(p, pawns[WHITE], pawns[BLACK]) -
                     black_pawn_structure(p, pawns[WHITE], pawns[BLACK]);
        // Kept within what the table holds, so that a cached sum reads back
        // exactly as computed.
        if (pawn_score < PAWN_SCORE_MIN)
            pawn_score = PAWN_SCORE_MIN;
        else if (pawn_score > PAWN_SCORE_MAX)
            pawn_score = PAWN_SCORE_MAX;
        store_pawn(lock, index, pawn_score);
    }

    if (stage <= EARLY_MID) {
        const int wk = p.king_sq[WHITE], bk = p.king_sq[BLACK];
        if (wk >= 0 && wk <= 15)
            score += king_shelter(p, wk, WHITE, 8, file_open);
        if (bk >= 48 && bk <= 63)
            score -= king_shelter(p, bk, BLACK, -8, file_open);
    }

    const int total = score + pawn_score;

    // A lone king, or a king with one minor piece, cannot win.
    if (p.piece_count[WHITE] <= 2 && heavy[WHITE].count == 0 && pawns[WHITE].count == 0 && total > 0)
        return 0;
    if (p.piece_count[BLACK] <= 2 && heavy[BLACK].count == 0 && pawns[BLACK].count == 0 && total < 0)
        return 0;

    return p.side_to_move == WHITE ? total : -total;
}
