// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: each term on small positions with the other
// weights switched off, the lone-minor rule, colour symmetry and the pawn
// table cache.
#include <cctype>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"
#include "test_util.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Engine tables and the pawn table, once per program; parameters at their defaults.
void init_eval() { init_engine_for_tests(); }

// The position of a FEN record, read without touching the parameters.
position at(const std::string& fen)
{
    position p{};
    std::string error;
    EXPECT_TRUE(setup_fen(p, fen, &error)) << fen << ": " << error;
    return p;
}

// The key under which evaluate caches p's pawn structure in the running stage.
std::uint64_t pawn_key_of(const position& p)
{
    std::uint64_t key = stage_keys[stage];
    for (int sq = 0; sq < 64; ++sq)
        if (p.board[sq].type == PAWN)
            key = xor_key(key, piece_keys[key_index(PAWN, p.board[sq].side)][sq]);
    return key;
}

std::uint32_t lock_of(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
std::uint32_t index_of(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

// Makes the pawn-table slot of p hold some other structure.
void forget_pawns(const position& p)
{
    const std::uint64_t key = pawn_key_of(p);
    store_pawn(lock_of(key) ^ 1u, index_of(key), 0);
}

// The score from White's point of view, computed with a cold pawn table.
int white_score(const position& p)
{
    forget_pawns(p);
    const int score = evaluate(p);
    return p.side_to_move == WHITE ? score : -score;
}

// Material and placement of p from White's point of view, as the tables give them.
int placement(const position& p)
{
    int sum = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const square q = p.board[sq];
        if (q.side == WHITE)
            sum += piece_square[WHITE][q.type][sq];
        else if (q.side == BLACK)
            sum -= piece_square[BLACK][q.type][sq];
    }
    return sum;
}

// Everything but material and placement, from White's point of view, in the
// position's own stage or in the forced one.
int terms(const position& p, int forced_stage = -1)
{
    prepare_evaluation(p);
    if (forced_stage >= 0)
        stage = forced_stage;
    return white_score(p) - placement(p);
}

int terms(const char* fen, int forced_stage = -1) { return terms(at(fen), forced_stage); }

// The weights of the evaluation terms.
int* const term_weights[] = {
    &BAD_BISHOP,
    &DOUBLED_PAWN,
    &WEAK_PAWN,
    &BACKWARD_PAWN,
    &PAWN_ISLAND,
    &PASSED_PAWN,
    &BISHOP_PAIR,
    &CONNECTED_ROOKS,
    &CONNECTED_PASSED_PAWNS,
    &OPEN_FILE_BONUS,
    &HALF_OPEN_FILE_BONUS,
    &CASTLING_BONUS,
    &ROOK_ON_OPEN_FILE_NEAR_KING,
    &MOBILITY_KNIGHT,
    &MOBILITY_BISHOP,
    &MOBILITY_ROOK,
    &MOBILITY_QUEEN,
    &KING_ATTACK,
    &PASSER_KING_DISTANCE,
    &PASSER_FREE_PATH,
    &ROOK_ON_SEVENTH,
};

struct weight {
    int* param;
    int value;
};

// Switches every term weight off except the given ones.
void only(std::initializer_list<weight> weights)
{
    for (int* w : term_weights)
        *w = 0;
    for (const weight& w : weights)
        *w.param = w.value;
}

struct term_case {
    const char* fen;
    int expected;      // White's point of view
    int forced_stage;  // -1: the position's own stage
};

void expect_terms(const term_case* begin, const term_case* end)
{
    for (const term_case* c = begin; c != end; ++c)
        EXPECT_EQ(terms(c->fen, c->forced_stage), c->expected)
            << c->fen << " (stage " << c->forced_stage << ")";
}

template <std::size_t N>
void expect_terms(const term_case (&cases)[N])
{
    expect_terms(cases, cases + N);
}

// The FEN of p mirrored top to bottom with the colours and the side to move swapped.
std::string flip_fen(const std::string& fen)
{
    std::istringstream in(fen);
    std::vector<std::string> f;
    for (std::string w; in >> w;)
        f.push_back(w);
    std::vector<std::string> ranks;
    std::stringstream placement_text(f[0]);
    for (std::string r; std::getline(placement_text, r, '/');)
        ranks.push_back(r);
    std::string out;
    for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
        if (!out.empty())
            out += '/';
        for (char c : *r)
            out += std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                               : static_cast<char>(std::toupper(c));
    }
    out += f[1] == "w" ? " b" : " w";
    if (f.size() > 2) {
        std::string castling;
        for (char c : f[2])
            castling += c == '-'                                      ? c
                        : std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                      : static_cast<char>(std::toupper(c));
        out += " " + castling;
    }
    if (f.size() > 3) {
        std::string ep = f[3];
        if (ep != "-")
            ep[1] = ep[1] == '3' ? '6' : '3';
        out += " " + ep;
    }
    for (std::size_t i = 4; i < f.size(); ++i)
        out += " " + f[i];
    return out;
}

// The colour-flipped position of p (castled flags swapped too).
position flipped(const std::string& fen, std::array<std::int8_t, 2> castled = {0, 0})
{
    position p = at(flip_fen(fen));
    p.has_castled = {castled[WHITE], castled[BLACK]};
    return p;
}

// Score of p for the side to move after preparing the evaluation for it.
int side_score(const position& p)
{
    prepare_evaluation(p);
    forget_pawns(p);
    return evaluate(p);
}

// ---- Whole scores ------------------------------------------------------

TEST(Evaluate, StartPositionIsLevelForEitherSide)
{
    init_eval();
    EXPECT_EQ(side_score(at(START)), 0);
    EXPECT_EQ(side_score(at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")), 0);
}

TEST(Evaluate, WholeScoresByHand)
{
    init_eval();
    // 1.e4: pawn placement +25; the e4 pawn now ends a second island (-8);
    // the king on e1 loses the shelter of its own file (-14).
    EXPECT_EQ(side_score(at("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1")), -(25 - 8 - 14));
    // Endgame: a lone e2 pawn is weak (-5) and ends an island (-8); not
    // advanced enough to earn anything as a passer.
    EXPECT_EQ(side_score(at("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")), 100 - 5 - 8);
    EXPECT_EQ(side_score(at("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1")), -(100 - 5 - 8));
}

// ---- Pawn structure -----------------------------------------------------

TEST(PawnStructure, DoubledPawnsCostOncePerPair)
{
    init_eval();
    only({{&DOUBLED_PAWN, 1}});
    const term_case cases[] = {
        {"k7/8/8/8/P7/P7/P7/7K w - - 0 1", -3, -1},          // three on a file: three pairs
        {"k7/1p6/1p6/1p6/8/P7/P7/7K w - - 0 1", 3 - 1, -1},  // Black's count for White
        {"k7/8/8/8/P7/8/P7/7K w - - 0 1", -1, -1},           // apart on one file still doubled
        {"k7/8/8/8/8/8/PP6/7K w - - 0 1", 0, -1},
    };
    expect_terms(cases);
}

TEST(PawnStructure, IslandsAreCountedInSquareOrder)
{
    init_eval();
    only({{&PAWN_ISLAND, 1}});
    const term_case cases[] = {
        {"k7/8/8/8/8/P7/1P6/7K w - - 0 1", -2, -1},  // b2 comes before a3: both end an island
        {"k7/8/8/8/8/8/PP6/7K w - - 0 1", -1, -1},   // a2 is followed by b2: one island
        {"k7/8/8/8/8/8/P1P5/7K w - - 0 1", -2, -1}, {"k7/8/8/8/8/8/6PP/K7 w - - 0 1", -1, -1},
        {"k7/8/8/8/8/8/7P/K7 w - - 0 1", -1, -1},  // an h-pawn always ends one
        {"k7/pp6/8/8/8/8/8/7K w - - 0 1", 1, -1},   {"k7/p1p5/8/8/8/8/8/7K w - - 0 1", 2, -1},
    };
    expect_terms(cases);
}

TEST(PawnStructure, WeakPawnsLackASupporterBesideOrBehind)
{
    init_eval();
    only({{&WEAK_PAWN, 1}});
    const term_case cases[] = {
        {"k7/8/8/8/4P3/8/8/7K w - - 0 1", -1, -1},
        {"k7/8/8/8/3PP3/8/8/7K w - - 0 1", 0, -1},    // side by side support each other
        {"k7/8/8/3P4/4P3/8/8/7K w - - 0 1", -1, -1},  // d5 is ahead of e4: e4 weak, d5 not
        {"k7/8/8/8/4P3/3P4/8/7K w - - 0 1", -1, -1},  // d3 supports e4 but is weak itself
        {"k7/8/4p3/3p4/8/8/8/7K w - - 0 1", 1, -1},   // Black: e6 supports d5, e6 is weak
    };
    expect_terms(cases);
}

TEST(PawnStructure, BackwardCountsEnemyPawnsAttackingAWeakPawn)
{
    init_eval();
    only({{&BACKWARD_PAWN, 1}});
    const term_case cases[] = {
        // Weak e4 attacked from d5 and f5, e5 empty: twice.
        {"k7/8/2p3p1/3p1p2/4P3/8/8/7K w - - 0 1", -2, -1},
        // A black pawn on e5 stops it.
        {"k7/8/2p3p1/3ppp2/4P3/8/8/7K w - - 0 1", 0, -1},
        // So does a white one.
        {"k7/8/2p3p1/3pPp2/4P3/8/8/7K w - - 0 1", 0, -1},
        // Black's weak d5 attacked from c4 and e4.
        {"k7/8/8/3p4/2P1P3/1P3P2/8/7K w - - 0 1", 2, -1},
        // Edge files: a4 and h4 must not see each other round the board.
        {"k7/8/8/8/P6p/8/8/7K w - - 0 1", 0, -1},
    };
    expect_terms(cases);
}

TEST(PawnStructure, PassedPawnsGrowWithRankAndStage)
{
    init_eval();
    only({{&PASSED_PAWN, 1}});
    const term_case cases[] = {
        {"k7/8/8/4P3/8/8/8/7K w - - 0 1", 3 * 3, -1},  // fifth rank in the endgame
        {"k7/8/8/4P3/8/8/8/7K w - - 0 1", 0, OPENING},
        {"k7/8/8/4P3/8/8/8/7K w - - 0 1", 3 * 1, EARLY_MID},
        {"k7/8/8/4P3/8/8/8/7K w - - 0 1", 3 * 2, LATE_MID},
        {"k7/8/3p4/4P3/8/8/8/7K w - - 0 1", 0, -1},       // d6 stops e5 and e5 stops d6
        {"k7/8/2p5/4P3/8/8/8/7K w - - 0 1", 9 - 3, -1},   // c6 is two files away
        {"k7/8/4P3/4P3/8/8/8/7K w - - 0 1", 12 + 9, -1},  // own pawns do not stop
        {"k7/8/8/8/8/8/P7/7K w - - 0 1", 0, -1},          // second rank: nothing
        {"k7/8/8/8/8/8/7p/K7 w - - 0 1", -15, -1},        // Black's seventh rank
    };
    expect_terms(cases);
}

TEST(PawnStructure, ConnectedPassersFarAdvanced)
{
    init_eval();
    only({{&CONNECTED_PASSED_PAWNS, 1}});
    const term_case cases[] = {
        {"k7/8/PP6/8/8/8/8/7K w - - 0 1", 1, -1},
        {"k7/8/PP6/8/8/8/8/7K w - - 0 1", 1, LATE_MID},
        {"k7/8/PP6/8/8/8/8/7K w - - 0 1", 0, EARLY_MID},
        {"k7/8/P1P5/8/8/8/8/7K w - - 0 1", 0, -1},
        {"k7/8/PPP5/8/8/8/8/7K w - - 0 1", 2, -1},
        // Only the latest passer is remembered: a6, c6, b7 pairs b7 with c6 alone.
        {"7k/1P6/P1P5/8/8/8/8/K7 w - - 0 1", 1, -1},
        {"k7/8/8/PP6/8/8/8/7K w - - 0 1", 0, -1},    // fifth rank is not far enough
        {"k7/1p6/PP6/8/8/8/8/7K w - - 0 1", 0, -1},  // b7 stops both
        {"k7/8/8/8/8/pp6/8/7K w - - 0 1", -1, -1},
    };
    expect_terms(cases);
}

// ---- Pieces -----------------------------------------------------------------

TEST(Bishops, BadBishopByPawnColours)
{
    init_eval();
    only({{&BAD_BISHOP, 1}});
    // c4 and e4 are light squares, d4 and e5 dark; f1 and e8 light, c1 and f8 dark.
    const term_case cases[] = {
        {"k7/8/8/8/2PPP3/8/8/5B1K w - - 0 1", -1, -1},
        // No light bishop: the dark one gets the negative difference as a bonus.
        {"k7/8/8/8/2PPP3/8/8/2B4K w - - 0 1", 1, -1},
        {"k7/8/8/8/2PPP3/8/8/2B2B1K w - - 0 1", -1, -1},
        {"k7/8/8/4P3/2PP4/8/8/5B1K w - - 0 1", 0, -1},
        {"k7/8/8/4P3/2PP4/8/8/2B4K w - - 0 1", -1, -1},
        {"k4b2/8/8/2ppp3/8/8/8/7K w - - 0 1", 1, -1},
        {"k3b3/8/8/2ppp3/8/8/8/7K w - - 0 1", 0, -1},
        {"k3b3/8/2ppp3/8/8/8/8/7K w - - 0 1", 1, -1},
        {"k4b2/8/2ppp3/8/8/8/8/7K w - - 0 1", -1, -1},
    };
    expect_terms(cases);
}

TEST(Bishops, PairCountsDoubleLateInTheGame)
{
    init_eval();
    only({{&BISHOP_PAIR, 1}});
    const term_case cases[] = {
        {"k7/8/8/8/8/8/8/2B2B1K w - - 0 1", 2, -1},        {"k7/8/8/8/8/8/8/2B2B1K w - - 0 1", 2, LATE_MID},
        {"k7/8/8/8/8/8/8/2B2B1K w - - 0 1", 1, EARLY_MID}, {"k7/8/8/8/8/8/8/2B2B1K w - - 0 1", 1, OPENING},
        {"k7/8/8/8/8/8/8/2B1B2K w - - 0 1", 0, -1},  // both on dark squares
        {"kbb5/8/8/8/8/8/8/7K w - - 0 1", -2, -1},
    };
    expect_terms(cases);
}

TEST(RooksAndQueens, FileValues)
{
    init_eval();
    only({{&OPEN_FILE_BONUS, 10}, {&HALF_OPEN_FILE_BONUS, 5}});
    const term_case cases[] = {
        {"k7/8/8/8/8/8/8/3R3K w - - 0 1", 10, -1},
        {"k7/8/8/8/8/8/3P4/3R3K w - - 0 1", 5, -1},
        {"k7/3p4/8/8/8/8/3P4/3R3K w - - 0 1", 0, -1},
        {"k7/3p4/8/8/8/3P4/3P4/3R3K w - - 0 1", 0, -1},  // never below nothing
        {"k7/8/8/8/8/8/8/3Q3K w - - 0 1", 10, -1},
        {"k2r4/8/8/8/8/8/3P4/7K w - - 0 1", -5, -1},  // any pawn half-closes a file
    };
    expect_terms(cases);
}

TEST(RooksAndQueens, FileValuesFollowAnyWeights)
{
    init_eval();
    // The file value takes HALF_OPEN_FILE_BONUS off per pawn until it reads 0;
    // each case changes the weights from the one before.
    struct file_case {
        int open, half;
        const char* fen;
        int expected;
    };
    const char* const four = "k7/3p4/3p4/8/8/3P4/3P4/3R3K w - - 0 1";
    const file_case cases[] = {
        {10, 3, four, -2},  // never meets 0
        {10, 5, four, 0},   // stops at 0
        {12, 4, four, 0},
        {9, 4, four, -7},
        {-10, -5, four, 0},  // climbs to 0 and stays
        {7, -2, "k7/8/3p4/8/8/8/3P4/3R3K w - - 0 1", 11},
        {20, 3, "k7/3p4/3p4/3p4/3P4/3P4/3P4/3R3K w - - 0 1", 2},
        {0, 5, four, 0},
        {10, 3, four, -2},
    };
    for (const file_case& c : cases) {
        only({{&OPEN_FILE_BONUS, c.open}, {&HALF_OPEN_FILE_BONUS, c.half}});
        EXPECT_EQ(terms(c.fen), c.expected) << c.fen << " with " << c.open << ", " << c.half;
    }
}

TEST(RooksAndQueens, OpenFileNextToTheEnemyKing)
{
    init_eval();
    only({{&OPEN_FILE_BONUS, 10}, {&HALF_OPEN_FILE_BONUS, 5}, {&ROOK_ON_OPEN_FILE_NEAR_KING, 100}});
    const term_case cases[] = {
        {"5k2/8/8/8/8/8/8/4R2K w - - 0 1", 110, LATE_MID}, {"5k2/8/8/8/8/8/8/5R1K b - - 0 1", 110, LATE_MID},
        {"5k2/8/8/8/8/8/8/6RK w - - 0 1", 110, LATE_MID},  {"5k2/8/8/8/8/8/8/3R3K w - - 0 1", 10, LATE_MID},
        {"5k2/8/8/8/8/8/4P3/4R2K w - - 0 1", 5, LATE_MID},  // half-open only
        {"5k2/8/8/8/8/8/8/4R2K w - - 0 1", 10, ENDGAME},   {"4r3/8/8/8/8/8/8/k2K4 w - - 0 1", -110, LATE_MID},
    };
    expect_terms(cases);
}

TEST(RooksAndQueens, ConnectedOnAFileOrARank)
{
    init_eval();
    only({{&CONNECTED_ROOKS, 1}});
    const term_case cases[] = {
        {"7k/8/8/R7/8/8/8/R6K w - - 0 1", 1, -1},
        {"7k/8/8/8/8/8/8/R5RK w - - 0 1", 0, -1},  // White's first rank does not count
        {"7k/8/8/8/8/8/R5R1/7K w - - 0 1", 1, -1},
        {"k7/8/8/8/8/3Q2R1/8/7K w - - 0 1", 1, -1},
        {"7k/1R6/8/8/8/8/RR6/7K w - - 0 1", 2, -1},  // a2-b2 and b2-b7
        {"r5rk/8/8/8/8/8/8/K7 w - - 0 1", 0, -1},    // Black's eighth rank does not count
        {"7k/r5r1/8/8/8/8/8/K7 w - - 0 1", -1, -1},
        {"7k/8/8/8/8/7K/8/r4r2 w - - 0 1", -1, -1},  // Black's pieces on the first rank do
    };
    expect_terms(cases);
}

TEST(RooksAndQueens, ManyPromotedPiecesAreAllScored)
{
    init_eval();
    only({{&CONNECTED_ROOKS, 1}});
    position p{};
    // Sixteen white rooks and queens, eight black rooks; more than a game can hold.
    setup_board(p, "QQQQQQQQ/RRRRRRRR/8/8/8/8/rrrrrrrr/K6k", 'w', 0);
    // White: 2 x 28 pairs on the ranks and 8 on the files; Black: 28 on its second rank.
    EXPECT_EQ(terms(p), 2 * 28 + 8 - 28);

    only({{&DOUBLED_PAWN, 1}});
    // Pawns on every rank, far more than eight a side.
    setup_board(p, "PPPPPPPP/PPPPPPPP/PPPPPPPP/8/8/pppppppp/pppppppp/K6k", 'w', 0);
    EXPECT_EQ(terms(p), -8 * 3 + 8 * 1);

    only({{&WEAK_PAWN, 1}, {&BACKWARD_PAWN, 1}});
    // Lone pawns on the edge ranks have no square in front of them.
    setup_board(p, "P7/8/8/8/8/8/8/K5kp", 'w', 0);
    EXPECT_EQ(terms(p), -1 + 1);
    reset_parameters();
    setup_board(p, "PPPPPPPP/pppppppp/PPPPPPPP/pppppppp/QQQQQQQQ/qqqqqqqq/RRRRRRRR/rrrrrrrr", 'b', 0);
    const int score = side_score(p);
    EXPECT_EQ(side_score(p), score);
}

// ---- Kings ------------------------------------------------------------------

TEST(Kings, CastlingBonusInTheFirstTwoStages)
{
    init_eval();
    only({{&CASTLING_BONUS, 1}});
    // The a-pawns keep the lone-king rule out of the way.
    position p = at("6k1/p7/8/8/8/8/P7/6K1 w - - 0 1");
    struct castled_case {
        std::int8_t white, black;
        int forced_stage, expected;
    };
    const castled_case cases[] = {
        {1, 0, OPENING, 1},  {1, 0, EARLY_MID, 1}, {1, 0, LATE_MID, 0},  {1, 0, ENDGAME, 0},
        {0, 1, OPENING, -1}, {1, 1, OPENING, 0},   {0, 0, EARLY_MID, 0},
    };
    for (const castled_case& c : cases) {
        p.has_castled = {c.black, c.white};
        EXPECT_EQ(terms(p, c.forced_stage), c.expected)
            << int(c.white) << int(c.black) << " stage " << c.forced_stage;
    }
}

TEST(Kings, ShelterOfPawnsAndFiles)
{
    init_eval();
    only({});
    // Each side keeps a pawn so that the lone-king rule stays out of the way.
    const term_case pawns_only[] = {
        {"8/p7/2k5/8/8/8/5PPP/6K1 w - - 0 1", 14 + 7 + 7, OPENING},
        {"8/p7/2k5/8/8/8/5PPP/6K1 w - - 0 1", 14 + 7 + 7, EARLY_MID},
        {"8/p7/2k5/8/8/8/5PPP/6K1 w - - 0 1", 0, LATE_MID},
        {"8/p7/2k5/8/8/5PPP/8/6K1 w - - 0 1", 14 + 7 + 7, OPENING},  // one square further
        {"8/p7/2k5/8/5PPP/8/8/6K1 w - - 0 1", 0, OPENING},           // too far
        {"8/p7/2k5/8/8/8/PP6/K7 w - - 0 1", 14 + 7, OPENING},        // a-file king
        {"8/p7/2k5/8/8/P7/8/7K w - - 0 1", 0, OPENING},              // a3 is no shelter of h1
        {"8/p7/2k5/8/8/6K1/5PPP/8 w - - 0 1", 0, OPENING},           // king off its back ranks
        {"6k1/5ppp/8/8/4K3/8/P7/8 w - - 0 1", -28, OPENING},
        {"k7/8/7p/8/4K3/8/P7/8 w - - 0 1", 0, OPENING},  // h6 is no shelter of a8
    };
    expect_terms(pawns_only);

    only({{&OPEN_FILE_BONUS, 10}, {&HALF_OPEN_FILE_BONUS, 5}});
    // The d-pawns close the d-file only.
    const term_case with_files[] = {
        {"8/8/2k5/8/3p4/8/3P4/6K1 w - - 0 1", -2 * 10 * 3, OPENING},
        {"8/8/2k5/8/3p4/8/3P4/6K1 w - - 0 1", -2 * 10 * 3, EARLY_MID},
        {"8/8/2k5/8/3p4/8/3P4/6K1 w - - 0 1", 0, LATE_MID},
        {"8/8/2k5/8/3p4/8/3P1PPP/6K1 w - - 0 1", 28 - 2 * 5 * 3, OPENING},
        {"8/8/2k5/8/3p4/8/3P4/K7 w - - 0 1", -2 * 10 * 2, OPENING},
        {"7k/8/8/8/3p1K2/8/3P4/8 w - - 0 1", 2 * 10 * 2, OPENING},
    };
    expect_terms(with_files);
}

TEST(Kings, LoneKingOrKingAndMinorCannotWin)
{
    init_eval();
    struct no_win_case {
        const char* fen;
        int sign;
    };  // sign of the score for White
    const no_win_case cases[] = {
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 0},
        {"4k3/p7/8/8/8/8/8/2B1K3 w - - 0 1", 0},      // ahead by material, still no win
        {"4k3/pppp4/8/8/8/8/8/2B1K3 w - - 0 1", -1},  // Black's advantage stands
        {"4k3/8/8/8/8/8/P7/2B1K3 w - - 0 1", 1},      // a pawn can still win
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 1},
        {"2b1k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"2b1k3/8/8/8/8/8/P7/4K3 b - - 0 1", 0},
        {"2b1k3/8/8/8/8/8/PPPP4/4K3 b - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
    };
    for (const no_win_case& c : cases) {
        const position p = at(c.fen);
        prepare_evaluation(p);
        const int score = white_score(p);
        EXPECT_EQ((score > 0) - (score < 0), c.sign) << c.fen << ": " << score;
    }
}

// ---- Symmetry -----------------------------------------------------------------

struct symmetry_case {
    const char* fen;
    std::array<std::int8_t, 2> castled;  // by side, Black first
};

// Positions whose scores the order- and colour-dependent rules below leave alone.
const symmetry_case symmetric_positions[] = {
    {START, {0, 0}},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", {0, 0}},
    {"rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", {0, 0}},
    {"r4rk1/1pp2ppp/2n5/8/8/2N5/PPP2PPP/R4RK1 b - - 0 15", {1, 1}},
    {"8/8/3k4/8/1pP5/8/5K2/8 b - c3 0 50", {0, 0}},
    {"6k1/5p1p/6p1/8/8/6P1/5P1P/3Q2K1 w - - 0 30", {0, 0}},
    {"8/8/4k3/8/4P3/4K3/8/r6R w - - 0 60", {0, 0}},
    {"2r3k1/1P3ppp/8/8/8/8/5PPP/6K1 b - - 0 35", {0, 0}},
    {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", {0, 0}},
};

// Positions that the island rule or the bad-bishop rule scores differently
// once flipped.
const symmetry_case order_sensitive_positions[] = {
    // White's bishop is light, the flipped Black one dark.
    {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", {1, 0}},
    // The a6 pawn ends an island before b7; flipped, a3 comes after b2.
    {"r4rk1/1pp2ppp/p1n5/4P3/8/2N5/PPP2PPP/R4RK1 b - - 0 15", {1, 1}},
    // g6 comes before f7 and ends an island; flipped, f2 is followed by g3.
    {"8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40", {0, 0}},
};

void expect_flip_symmetric(const symmetry_case& c)
{
    position p = at(c.fen);
    p.has_castled = c.castled;
    const position q = flipped(c.fen, c.castled);
    EXPECT_EQ(side_score(p), side_score(q)) << c.fen << " / " << flip_fen(c.fen);
}

TEST(Symmetry, ColourFlippedPositionsScoreTheSame)
{
    init_eval();
    for (const symmetry_case& c : symmetric_positions)
        expect_flip_symmetric(c);
}

TEST(Symmetry, EveryOtherTermIsSymmetric)
{
    init_eval();
    PAWN_ISLAND = 0;
    BAD_BISHOP = 0;
    for (const symmetry_case& c : order_sensitive_positions)
        expect_flip_symmetric(c);
    for (const symmetry_case& c : symmetric_positions)
        expect_flip_symmetric(c);
}

// Differences of a flipped position that come from the rules themselves.
TEST(Symmetry, RulesThatDependOnSquareOrderOrColour)
{
    init_eval();
    // Islands: White's b2, a3 end two islands; Black's b7, a6 are listed a6
    // first and end one.
    only({{&PAWN_ISLAND, 1}});
    EXPECT_EQ(terms("k7/8/8/8/8/P7/1P6/7K w - - 0 1"), -2);
    EXPECT_EQ(terms(flip_fen("k7/8/8/8/8/P7/1P6/7K w - - 0 1").c_str()), 1);

    // Connected passers: White's a6, b6, c7 pair twice; Black's a3, b3, c2
    // are listed c2 first and pair once.
    only({{&CONNECTED_PASSED_PAWNS, 1}});
    EXPECT_EQ(terms("k7/2P5/PP6/8/8/8/8/7K w - - 0 1"), 2);
    EXPECT_EQ(terms(flip_fen("k7/2P5/PP6/8/8/8/8/7K w - - 0 1").c_str()), -1);

    // Bad bishop: mirroring swaps the square colours, and the rule prefers the
    // dark bishop: White's dark bishop behind light pawns earns a bonus, the
    // mirrored black light bishop behind dark pawns earns nothing.
    only({{&BAD_BISHOP, 1}});
    EXPECT_EQ(terms("k7/8/8/8/2PPP3/8/8/2B4K w - - 0 1"), 1);
    EXPECT_EQ(terms(flip_fen("k7/8/8/8/2PPP3/8/8/2B4K w - - 0 1").c_str()), 0);
}

// ---- Activity terms -------------------------------------------------------

// With the built-in weights (every activity term off) these positions score
// what the evaluation gave them before the activity terms were written.
TEST(Activity, BuiltInValuesScoreAsBefore)
{
    init_eval();
    const struct {
        const char* fen;
        int score;  // for the side to move
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 0},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 25},
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", -252},
        {"6k1/5ppp/8/6NQ/8/3B4/5PPP/6K1 w - - 0 1", 1690},
        {"r5k1/1R3ppp/8/8/8/8/5PPP/6K1 b - - 0 30", -5},
        {"8/8/8/3P4/8/8/k7/4K3 w - - 0 1", 212},
        {"8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40", 8},
        {"2r3k1/1P3ppp/8/8/8/8/5PPP/6K1 b - - 0 35", 123},
        {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", 411},
        {"r2q1rk1/ppp2ppp/2n1bn2/3pp3/1b1PP3/2NBBN2/PPP2PPP/R2QK2R b KQ - 4 8", 43},
        {"8/8/1k6/8/2P5/1K6/8/8 b - - 0 1", -162},
    };
    for (const auto& c : cases) {
        const position p = at(c.fen);
        EXPECT_EQ(side_score(p), c.score) << c.fen;
        EXPECT_FALSE(activity_on) << c.fen;
    }
}

TEST(Activity, MobilityCountsSafeSquaresBeyondAnOrdinaryNumber)
{
    init_eval();
    MOBILITY_KNIGHT = 1;
    MOBILITY_BISHOP = 1;
    MOBILITY_ROOK = 1;
    MOBILITY_QUEEN = 1;
    const struct {
        const char* fen;
        int white;  // mobility_score for White at weight 1
    } cases[] = {
        // A bishop on a1 sees the long diagonal, 7 squares: one beyond 6.
        {"4k3/8/8/8/8/8/7P/B3K3 w - - 0 1", 1},
        // Hemmed in by its own pawn it reaches nothing.
        {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", -6},
        // A knight in the corner reaches 2 squares, in the centre 8, less
        // the two that the d7 pawn guards.
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", -2},
        {"4k3/3p4/8/8/3N4/8/8/4K3 w - - 0 1", 2},
        // A rook on a1: the a-file and b1-d1, its own king on e1 excluded.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 4},
        // A queen in the centre of an empty board: 27 squares.
        {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", 15},
        // Both, each by its own count: the knight on g1 reaches e2, f3 and h3.
        {"4k3/8/8/8/8/8/7P/B3K1N1 w - - 0 1", 1 - 1},
    };
    for (const auto& c : cases) {
        const position p = at(c.fen);
        EXPECT_EQ(mobility_score(p, WHITE), c.white) << c.fen;
        // The same for Black on the colour-flipped board.
        EXPECT_EQ(mobility_score(at(flip_fen(c.fen)), BLACK), c.white) << c.fen;
    }

    // Each weight scales its own piece type, and evaluate adds the
    // difference: a free bishop against a trapped one.
    only({{&MOBILITY_BISHOP, 4}, {&MOBILITY_KNIGHT, 100}});
    EXPECT_EQ(terms("4k3/8/8/8/8/8/7P/B3K3 w - - 0 1"), 4);
    EXPECT_EQ(terms("4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1"), -24);
    EXPECT_EQ(terms("b3k3/1p6/8/8/8/8/7P/B3K3 w - - 0 1"), 4 + 24);
    reset_parameters();
}

TEST(Activity, KingAttackGrowsWithThePiecesTakingPart)
{
    init_eval();
    KING_ATTACK = 8;
    const struct {
        const char* fen;
        int white;  // king_attack_score for White before the endgame
    } cases[] = {
        // Queen h5 hits f7 and h7 (5 + 2 units), knight g5 f7 and h7
        // (2 + 2), bishop d3 h7 (2 + 1): 14 units, three pieces count 48/64.
        {"6k1/5ppp/8/6NQ/8/3B4/5PPP/6K1 w - - 0 1", 8 * 14 * 48 / 64},
        // Without the queen: 7 units, two pieces count half.
        {"6k1/5ppp/8/6N1/8/3B4/5PPP/6K1 w - - 0 1", 8 * 7 / 2},
        // One piece alone is no attack.
        {"6k1/5ppp/8/6N1/8/8/5PPP/6K1 w - - 0 1", 0},
        // Pieces that do not reach the squares around the king.
        {"6k1/5ppp/8/8/8/8/N4PPP/2B3K1 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        const position p = at(c.fen);
        for (int s : {OPENING, EARLY_MID, LATE_MID, ENDGAME}) {
            stage = s;
            const int expected = s == ENDGAME ? 0 : c.white;
            EXPECT_EQ(king_attack_score(p, WHITE), expected) << c.fen << " stage " << s;
            EXPECT_EQ(king_attack_score(at(flip_fen(c.fen)), BLACK), expected) << c.fen << " stage " << s;
            EXPECT_EQ(king_attack_score(p, BLACK), 0) << c.fen << " stage " << s;
        }
    }

    // Through evaluate: the attacked king costs its side.
    only({{&KING_ATTACK, 8}});
    EXPECT_EQ(terms("6k1/5ppp/8/6NQ/8/3B4/5PPP/6K1 w - - 0 1", EARLY_MID), 84);
    EXPECT_EQ(terms("6k1/5ppp/8/6NQ/8/3B4/5PPP/6K1 w - - 0 1", ENDGAME), 0);
    reset_parameters();
}

TEST(Activity, PassedPawnsAgainstTheKingsLateInTheGame)
{
    init_eval();
    PASSER_KING_DISTANCE = 1;
    PASSER_FREE_PATH = 0;
    const struct {
        const char* fen;
        int endgame;  // passer_score for White at weight 1 in the endgame
    } distance_cases[] = {
        // d5 has advanced 3 ranks past its first step; the square in front,
        // d6, is 5 steps from White's king and 4 from Black's.
        {"8/8/8/3P4/8/8/k7/4K3 w - - 0 1", 3 * (4 - 5) * 2},
        // White's king on e4 stands 2 steps from d6.
        {"8/8/8/3P4/4K3/8/k7/8 w - - 0 1", 3 * (4 - 2) * 2},
        // Not passed: the e7 pawn guards its way.
        {"8/4p3/8/3P4/4K3/8/k7/8 w - - 0 1", 0},
        // A pawn on its first rank of play has not advanced.
        {"8/8/8/8/4K3/8/k2P4/8 w - - 0 1", 0},
    };
    for (const auto& c : distance_cases) {
        const position p = at(c.fen);
        const position q = at(flip_fen(c.fen));
        stage = ENDGAME;
        EXPECT_EQ(passer_score(p, WHITE), c.endgame) << c.fen;
        EXPECT_EQ(passer_score(q, BLACK), c.endgame) << c.fen;
        stage = LATE_MID;
        EXPECT_EQ(passer_score(p, WHITE), c.endgame / 2) << c.fen;
        stage = EARLY_MID;
        EXPECT_EQ(passer_score(p, WHITE), 0) << c.fen;
    }

    PASSER_KING_DISTANCE = 0;
    PASSER_FREE_PATH = 1;
    stage = ENDGAME;
    EXPECT_EQ(passer_score(at("8/8/8/3P4/8/8/k7/4K3 w - - 0 1"), WHITE), 3 * 2);
    // A knight on d8 stands in the way.
    EXPECT_EQ(passer_score(at("3n4/8/8/3P4/8/8/k7/4K3 w - - 0 1"), WHITE), 0);
    // Two passers: b5 stopped by the king, g3 free after one rank advanced.
    EXPECT_EQ(passer_score(at("8/8/1k6/1P6/8/6P1/8/4K3 w - - 0 1"), WHITE), 1 * 2);
    reset_parameters();

    // Through evaluate, in the position's own stage (the endgame).
    only({{&PASSER_KING_DISTANCE, 5}, {&PASSER_FREE_PATH, 7}});
    EXPECT_EQ(terms("8/8/8/3P4/4K3/8/k7/8 w - - 0 1"), 5 * 3 * 2 * 2 + 7 * 3 * 2);
    reset_parameters();
}

TEST(Activity, RookOnTheSeventhWithSomethingToAttack)
{
    init_eval();
    ROOK_ON_SEVENTH = 1;
    const struct {
        const char* fen;
        int white, black;
    } cases[] = {
        {"6k1/1R6/8/8/8/8/5PPP/6K1 w - - 0 1", 1, 0},       // the king on the last rank
        {"8/1R3ppp/6k1/8/8/8/5PPP/6K1 w - - 0 1", 1, 0},    // pawns on the seventh
        {"8/1R6/6k1/5ppp/8/8/5PPP/6K1 w - - 0 1", 0, 0},    // nothing to attack there
        {"6k1/1Q6/8/8/8/8/5PPP/6K1 w - - 0 1", 0, 0},       // a queen does not count
        {"6k1/RR6/8/8/8/8/5PPP/6K1 w - - 0 1", 2, 0},       // each rook counts
        {"6k1/5ppp/8/8/8/8/1r6/6K1 b - - 0 1", 0, 1},       // Black's second rank
        {"6k1/1R3ppp/8/8/8/8/1r3PPP/6K1 w - - 0 1", 1, 1},  // both
    };
    for (const auto& c : cases) {
        const position p = at(c.fen);
        EXPECT_EQ(rook_on_seventh_score(p, WHITE), c.white) << c.fen;
        EXPECT_EQ(rook_on_seventh_score(p, BLACK), c.black) << c.fen;
    }
    only({{&ROOK_ON_SEVENTH, 30}});
    EXPECT_EQ(terms("6k1/1R3ppp/8/8/8/8/5PPP/6K1 w - - 0 1"), 30);
    reset_parameters();
}

TEST(Activity, EveryActivityTermIsSymmetric)
{
    init_eval();
    PAWN_ISLAND = 0;
    BAD_BISHOP = 0;
    MOBILITY_KNIGHT = 3;
    MOBILITY_BISHOP = 5;
    MOBILITY_ROOK = 2;
    MOBILITY_QUEEN = 1;
    KING_ATTACK = 7;
    PASSER_KING_DISTANCE = 3;
    PASSER_FREE_PATH = 4;
    ROOK_ON_SEVENTH = 20;
    for (const symmetry_case& c : order_sensitive_positions)
        expect_flip_symmetric(c);
    for (const symmetry_case& c : symmetric_positions)
        expect_flip_symmetric(c);
    EXPECT_TRUE(activity_on);
    // Terms that score nothing in these positions do elsewhere.
    const symmetry_case busy[] = {
        {"6k1/5ppp/8/6NQ/8/3B4/5PPP/6K1 w - - 0 1", {0, 0}},
        {"r5k1/1R3ppp/8/8/8/8/5PPP/6K1 b - - 0 30", {0, 0}},
        {"8/8/8/3P4/4K3/8/k7/8 w - - 0 1", {0, 0}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {0, 0}},
    };
    for (const symmetry_case& c : busy)
        expect_flip_symmetric(c);
    reset_parameters();
}

// ---- Pawn table ---------------------------------------------------------------

TEST(PawnTable, ColdAndWarmTablesGiveTheSameScore)
{
    init_eval();
    const char* fens[] = {
        START,
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
        "8/5pk1/6p1/8/3R4/6P1/5PK1/3r4 w - - 0 40",
        "7k/1P6/P1P5/8/8/8/8/K7 w - - 0 1",
    };
    for (const char* fen : fens) {
        const position p = at(fen);
        prepare_evaluation(p);
        forget_pawns(p);
        const std::uint64_t key = pawn_key_of(p);
        ASSERT_EQ(probe_pawn(lock_of(key), index_of(key)), HASH_MISS) << fen;
        const int cold = evaluate(p);
        EXPECT_NE(probe_pawn(lock_of(key), index_of(key)), HASH_MISS) << fen;
        EXPECT_EQ(evaluate(p), cold) << fen;
    }
}

TEST(PawnTable, AHitUsesTheStoredSum)
{
    init_eval();
    const position p = at("k7/8/8/8/4P3/8/8/7K w - - 0 1");
    prepare_evaluation(p);
    forget_pawns(p);
    const int cold = evaluate(p);
    const std::uint64_t key = pawn_key_of(p);
    const int stored = probe_pawn(lock_of(key), index_of(key));
    // e4 in the endgame: weak, ends an island, passed from the fourth rank.
    EXPECT_EQ(stored, -5 - 8 + 2 * 3 * 10);
    store_pawn(lock_of(key), index_of(key), stored + 1234);
    EXPECT_EQ(evaluate(p), cold + 1234);
}

TEST(PawnTable, EachStageKeepsItsOwnSum)
{
    init_eval();
    const position p = at("k7/8/8/4P3/8/8/8/7K w - - 0 1");
    prepare_evaluation(p);
    ASSERT_EQ(stage, ENDGAME);
    forget_pawns(p);
    const int endgame = evaluate(p);
    // The same pawns with the opening's stage read another slot or lock.
    stage = OPENING;
    forget_pawns(p);
    const int opening_cold = evaluate(p);
    stage = ENDGAME;
    EXPECT_EQ(evaluate(p), endgame);
    stage = OPENING;
    EXPECT_EQ(evaluate(p), opening_cold);
    EXPECT_EQ(endgame - opening_cold, 3 * 3 * PASSED_PAWN);
}

}  // namespace
