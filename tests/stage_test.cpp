// SPDX-License-Identifier: GPL-3.0-or-later
// Game stage selection, the placement tables and the piece-square tables
// built from them.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "test_util.h"

namespace {

// Table entry a White piece of the given type reads on sq.
int white_entry(int st, int type, int sq) { return stage_tables[st][type][sq ^ 56]; }

// Whether two 64-entry blocks are equal everywhere except on the listed squares
// (given as White's squares), where they must differ.
void expect_equal_except(const std::int32_t (&a)[64], const std::int32_t (&b)[64],
                         std::initializer_list<int> differing)
{
    // The loop runs over White's squares, while the tables are indexed with the rank flipped. XOR
    // with 56 turns over the three rank bits and keeps the file, so 8 becomes 48. An empty list
    // demands equality on all 64 squares.
    for (int sq = 0; sq < 64; ++sq) {
        bool listed = false;
        for (int d : differing)
            listed |= d == sq;
        if (listed) {
            EXPECT_NE(a[sq ^ 56], b[sq ^ 56]) << "square " << sq;
        } else {
            EXPECT_EQ(a[sq ^ 56], b[sq ^ 56]) << "square " << sq;
        }
    }
}

TEST(StageTables, EntriesAsWrittenForWhite)
{
    struct entry {
        int stage, type, sq, value;
    };
    // The samples sit where a mix-up would show. A pawn on d5 is worth 0 in the opening and 25 in
    // the next stage, so swapped stages fail. Knights on b8 and g8 get -7 and -5 in EARLY_MID, so
    // mirrored files fail. The opening king gets 0 on e1 and -15 on e8, so flipped ranks fail.
    const entry cases[] = {
        {OPENING, PAWN, E4, 25},    {OPENING, PAWN, H4, -15},    {OPENING, PAWN, F3, -10},
        {OPENING, PAWN, D3, 10},    {OPENING, PAWN, D5, 0},      {EARLY_MID, PAWN, D5, 25},
        {EARLY_MID, PAWN, E4, 25},  {EARLY_MID, PAWN, F3, -15},  {EARLY_MID, PAWN, G3, -5},
        {EARLY_MID, PAWN, H4, -15}, {LATE_MID, PAWN, A7, 100},   {LATE_MID, PAWN, H6, 25},
        {LATE_MID, PAWN, H5, 15},   {LATE_MID, PAWN, H4, 10},    {LATE_MID, PAWN, D3, 5},
        {LATE_MID, PAWN, C3, 3},    {LATE_MID, PAWN, E2, 0},     {ENDGAME, PAWN, A7, 200},
        {ENDGAME, PAWN, B6, 50},    {ENDGAME, PAWN, C5, 25},     {ENDGAME, PAWN, D4, 15},
        {ENDGAME, PAWN, E3, 0},     {OPENING, KNIGHT, A8, -8},   {OPENING, KNIGHT, B1, -10},
        {OPENING, KNIGHT, C3, 8},   {OPENING, KNIGHT, D2, 5},    {OPENING, KNIGHT, H7, -6},
        {OPENING, KNIGHT, G6, 7},   {EARLY_MID, KNIGHT, G8, -5}, {EARLY_MID, KNIGHT, B8, -7},
        {EARLY_MID, KNIGHT, C2, 3}, {EARLY_MID, KNIGHT, B3, 3},  {LATE_MID, KNIGHT, B1, -10},
        {LATE_MID, KNIGHT, E7, 4},  {ENDGAME, KNIGHT, B1, -7},   {ENDGAME, KNIGHT, G1, -7},
        {ENDGAME, KNIGHT, A1, -10}, {OPENING, BISHOP, A7, -15},  {OPENING, BISHOP, C1, -10},
        {OPENING, BISHOP, G2, 5},   {EARLY_MID, BISHOP, D3, -5}, {LATE_MID, BISHOP, D3, 7},
        {LATE_MID, BISHOP, E3, 7},  {LATE_MID, BISHOP, F3, 0},   {ENDGAME, BISHOP, D7, 7},
        {ENDGAME, BISHOP, B7, 5},   {ENDGAME, BISHOP, C3, 7},    {ENDGAME, BISHOP, A4, 0},
        {OPENING, ROOK, D1, 5},     {OPENING, ROOK, A7, 0},      {EARLY_MID, ROOK, H7, 10},
        {EARLY_MID, ROOK, E1, 5},   {LATE_MID, ROOK, E1, 0},     {LATE_MID, ROOK, A7, 10},
        {ENDGAME, ROOK, C7, 5},     {OPENING, QUEEN, D1, 3},     {OPENING, QUEEN, C2, 3},
        {OPENING, QUEEN, F2, 0},    {EARLY_MID, QUEEN, D1, 0},   {EARLY_MID, QUEEN, E2, 3},
        {LATE_MID, QUEEN, A7, 10},  {LATE_MID, QUEEN, D5, 8},    {LATE_MID, QUEEN, B3, 3},
        {LATE_MID, QUEEN, F2, 3},   {ENDGAME, QUEEN, A7, 0},     {ENDGAME, QUEEN, B7, 5},
        {ENDGAME, QUEEN, E4, 8},    {OPENING, KING, G1, 10},     {OPENING, KING, D1, -10},
        {OPENING, KING, E1, 0},     {OPENING, KING, A2, -5},     {OPENING, KING, C2, -15},
        {OPENING, KING, E8, -15},   {EARLY_MID, KING, C1, 10},   {LATE_MID, KING, G1, 0},
        {ENDGAME, KING, A1, -25},   {ENDGAME, KING, H8, -25},    {ENDGAME, KING, B2, 3},
        {ENDGAME, KING, E5, 7},     {ENDGAME, KING, A6, -10},    {ENDGAME, KING, D8, -5},
    };
    for (const entry& e : cases)
        EXPECT_EQ(white_entry(e.stage, e.type, e.sq), e.value)
            << "stage " << e.stage << " type " << e.type << " square " << e.sq;
}

TEST(StageTables, SharedAndNearlySharedTables)
{
    expect_equal_except(stage_tables[EARLY_MID][KNIGHT], stage_tables[LATE_MID][KNIGHT], {});
    // The knights on b1 and g1 lose less here: b1 goes from -10 to -7. As the two middle stages
    // share one table, the endgame differs from both of them on just these squares.
    expect_equal_except(stage_tables[LATE_MID][KNIGHT], stage_tables[ENDGAME][KNIGHT], {B1, G1});
    expect_equal_except(stage_tables[OPENING][BISHOP], stage_tables[EARLY_MID][BISHOP], {});
    expect_equal_except(stage_tables[EARLY_MID][BISHOP], stage_tables[LATE_MID][BISHOP], {D3, E3});
    expect_equal_except(stage_tables[OPENING][KING], stage_tables[EARLY_MID][KING], {});
    // The queen's seventh rank changes as a whole: a7 falls from 10 to 0 and b7 from 10 to 5 or
    // another unequal value.
    expect_equal_except(stage_tables[LATE_MID][QUEEN], stage_tables[ENDGAME][QUEEN],
                        {A7, B7, C7, D7, E7, F7, G7, H7});
    expect_equal_except(stage_tables[OPENING][QUEEN], stage_tables[EARLY_MID][QUEEN], {D1});
    // The bonus for a rook on the seventh rank starts with EARLY_MID: a7 goes from 0 to 10.
    expect_equal_except(stage_tables[OPENING][ROOK], stage_tables[EARLY_MID][ROOK],
                        {A7, B7, C7, D7, E7, F7, G7, H7});
    // Relies on the stages being consecutive numbers from OPENING to ENDGAME.
    for (int st = OPENING; st <= ENDGAME; ++st)
        for (int sq = 0; sq < 64; ++sq) {
            EXPECT_EQ(stage_tables[st][EMPTY][sq], 0);
            // Pawns never stand on the first or last rank.
            if (rank_of(sq) == 0 || rank_of(sq) == 7) {
                // No flip is needed, because it would only swap the two ranks being tested.
                EXPECT_EQ(stage_tables[st][PAWN][sq], 0);
            }
        }
    for (int sq = 0; sq < 64; ++sq)
        EXPECT_EQ(stage_tables[LATE_MID][KING][sq], 0);
}

TEST(GameStage, ChosenFromPawnsAndOtherMen)
{
    init_engine_for_tests();
    struct stage_case {
        const char* fen;
        int expected;
    };
    // P counts the pawns of both sides and N all other men, kings included. The cases fit a rule
    // in which both counts must reach a floor: 14 for OPENING, 9 for EARLY_MID and 7 for LATE_MID,
    // with ENDGAME below that. The smaller count decides, so P9 N8 is LATE_MID although nine pawns
    // would do for EARLY_MID, and P14 N4 is ENDGAME.
    const stage_case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", OPENING},  // P16 N16
        {"r1bqkbnr/ppp1pppp/8/8/8/8/PPPP1PPP/R1BQKBNR w - - 0 1", OPENING},     // P14 N14
        {"r1bqk1nr/pppppppp/8/8/8/8/PPPPPPPP/R1BQK1NR w - - 0 1", EARLY_MID},   // P16 N12
        {"rnbqkbnr/ppp1pppp/8/8/8/8/PPP2PPP/RNBQKBNR w - - 0 1", EARLY_MID},    // P13 N16
        {"r1bqk1nr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w - - 0 1", EARLY_MID},   // P16 N13
        {"2r1k2r/pppp3n/8/8/8/8/PPPPP3/R1BQK2R w - - 0 1", EARLY_MID},          // P9 N9
        {"2r1k2r/pppp3n/8/8/8/8/PPPPP3/R2QK2R w - - 0 1", LATE_MID},            // P9 N8
        {"2r1k2r/pppp3n/8/8/8/8/PPPP4/R1BQK2R w - - 0 1", LATE_MID},            // P8 N9
        {"2r1k3/ppp4n/8/8/8/8/PPPP4/R2QK2R w - - 0 1", LATE_MID},               // P7 N7
        {"2r1k3/pp5n/8/8/8/8/PPPP4/R2QK2R w - - 0 1", ENDGAME},                 // P6 N7
        {"2r1k3/ppp5/8/8/8/8/PPPP4/R2QK2R w - - 0 1", ENDGAME},                 // P7 N6
        {"r3k3/ppppppp1/8/8/8/8/PPPPPPP1/R3K3 w - - 0 1", ENDGAME},             // P14 N4
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", ENDGAME},
    };
    for (const stage_case& c : cases) {
        // The stage is a global that keeps its last value. Resetting it to a number no case
        // expects shows that prepare_evaluation sets it each time.
        stage = -1;
        prepare_evaluation(fen_position(c.fen));
        EXPECT_EQ(stage, c.expected) << c.fen;
    }
}

// The king-proximity part of a piece_square entry.
int proximity_part(int side, int type, int sq)
{
    // White reads the placement table with the rank flipped and Black reads it directly, matching
    // how the table was built.
    const int entry = side == WHITE ? sq ^ 56 : sq;
    // Takes the known parts off the built entry and returns what is left. For a white knight on b1
    // in the opening that is 320 - 330 + 10 = 0. It holds only while the stage and piece values
    // are those of the last prepare_evaluation; changing either without a new build gives a false
    // remainder.
    return piece_square[side][type][sq] - piece_value[type] - stage_tables[stage][type][entry];
}

TEST(PieceSquare, KingProximity)
{
    init_engine_for_tests();
    // These double as indexes into the bonus array below: NEAR finds 11, FAR finds 4 and NONE
    // finds 0.
    constexpr int NEAR = 1, FAR = 2, NONE = 0;
    struct proximity_case {
        const char* fen;
        int side, type, sq, kind;
    };
    // Distance is measured to the enemy king, files and ranks apart. The cases fit two rules: NEAR
    // when both are at most three, FAR when both are exactly four. From e5, b2 is three and three
    // away and so NEAR, a1 is four and four and so FAR, while a2 is four and three and gets
    // nothing. Pawns and kings get nothing however close they stand.
    const proximity_case cases[] = {
        // Black king e8, White king e1: endgame.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, KNIGHT, E5, NEAR},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, BISHOP, H4, NONE},  // three files, four ranks
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, PAWN, E7, NONE},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, KING, E7, NONE},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, ROOK, E4, NEAR},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, QUEEN, E5, NONE},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, PAWN, E2, NONE},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, KING, D2, NONE},
        // Black king e5: a1 is the only square four steps away on both axes.
        {"8/8/8/4k3/8/8/8/7K w - - 0 1", WHITE, QUEEN, A1, FAR},
        {"8/8/8/4k3/8/8/8/7K w - - 0 1", WHITE, QUEEN, A2, NONE},
        {"8/8/8/4k3/8/8/8/7K w - - 0 1", WHITE, QUEEN, B2, NEAR},
        {"8/8/8/4k3/8/8/8/7K w - - 0 1", WHITE, ROOK, H8, NEAR},
        {"8/8/8/4k3/8/8/8/7K w - - 0 1", WHITE, BISHOP, A8, NONE},
        {"8/8/8/4k3/8/8/8/7K w - - 0 1", WHITE, KNIGHT, E1, NONE},
        // White king e1, for Black's pieces.
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", BLACK, BISHOP, A5, FAR},
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", BLACK, KNIGHT, H4, NEAR},
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", BLACK, KNIGHT, H5, NONE},
        // No square is near anything in the opening.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE, QUEEN, E7, NONE},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", BLACK, KNIGHT, D2, NONE},
    };
    const int bonus[3] = {0, 11, 4};
    for (const proximity_case& c : cases) {
        const position p = fen_position(c.fen);
        // Odd weights show that the build reads the parameters in force.
        KING_PROXIMITY_1 = 11;
        KING_PROXIMITY_2 = 4;
        // The build must come after the weights are set, since it copies them into piece_square.
        // They are set again on each pass, so nothing done while reading the position can affect
        // them.
        prepare_evaluation(p);
        EXPECT_EQ(proximity_part(c.side, c.type, c.sq), bonus[c.kind])
            << c.fen << " side " << c.side << " type " << c.type << " square " << c.sq;
    }
    // The weights are globals, so they are put back for any later test in the same process.
    reset_parameters();
}

TEST(PieceSquare, OpeningHoldsOnlyValueAndPlacement)
{
    init_engine_for_tests();
    prepare_evaluation(fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    // The zero remainders below hold for this stage alone, so the test stops here if another was
    // chosen.
    ASSERT_EQ(stage, OPENING);
    for (int side : {BLACK, WHITE})
        for (int t = PAWN; t <= KING; ++t)
            for (int sq = 0; sq < 64; ++sq)
                ASSERT_EQ(proximity_part(side, t, sq), 0) << side << " " << t << " " << sq;
    // The loop above starts at PAWN, so the entries for an empty square are checked here, as whole
    // values and not as remainders.
    for (int sq = 0; sq < 64; ++sq) {
        EXPECT_EQ(piece_square[WHITE][EMPTY][sq], 0);
        EXPECT_EQ(piece_square[BLACK][EMPTY][sq], 0);
    }
}

TEST(PieceSquare, EachSideReadsTheTableFromItsOwnSide)
{
    init_engine_for_tests();
    // Kings on mirrored squares, so that proximity mirrors too; one position per stage.
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqk1nr/pppppppp/8/8/8/8/PPPPPPPP/R1BQK1NR w - - 0 1",
        "2r3kr/pppp3n/8/8/8/8/PPPP3N/2R3KR w - - 0 1",
        "8/8/2k5/8/8/2K5/8/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        // The tables hold one stage and one pair of king squares at a time, so each position needs
        // its own build.
        prepare_evaluation(fen_position(fen));
        // A white man on sq and a black man on sq ^ 56 stand on the same file at the same distance
        // from their own back rank. With mirrored kings they are also equally far from the enemy
        // king, so the whole entries must match and not just the placement part.
        for (int t = PAWN; t <= KING; ++t)
            for (int sq = 0; sq < 64; ++sq)
                ASSERT_EQ(piece_square[WHITE][t][sq], piece_square[BLACK][t][sq ^ 56])
                    << fen << " type " << t << " square " << sq;
    }
    // The start position: knights on b1 and b8 read the same entry.
    prepare_evaluation(fen_position(fens[0]));
    EXPECT_EQ(piece_square[WHITE][KNIGHT][B1], piece_square[BLACK][KNIGHT][B8]);
    EXPECT_EQ(piece_square[WHITE][KNIGHT][B1], 330 - 10);
    EXPECT_EQ(piece_square[WHITE][PAWN][E4], 100 + 25);
    EXPECT_EQ(piece_square[BLACK][PAWN][E5], 100 + 25);
    // Black's e4 corresponds to White's e5, which adds nothing in the opening, so only the pawn's
    // value of 100 is left.
    EXPECT_EQ(piece_square[BLACK][PAWN][E4], 100);
    EXPECT_EQ(piece_square[WHITE][KING][G1], 10000 + 10);
    EXPECT_EQ(piece_square[BLACK][KING][G8], 10000 + 10);
    // An endgame: a pawn one step from promotion, for either side.
    prepare_evaluation(fen_position("8/8/2k5/8/8/2K5/8/8 w - - 0 1"));
    // The square a7 is two files and one rank from the king on c6, yet the sum is exactly value
    // plus placement, because pawns get no proximity bonus.
    EXPECT_EQ(piece_square[WHITE][PAWN][A7], 100 + 200);
    EXPECT_EQ(piece_square[BLACK][PAWN][A2], 100 + 200);
    // For Black a7 is the pawn's starting square, the counterpart of White's a2, and adds nothing.
    EXPECT_EQ(piece_square[BLACK][PAWN][A7], 100);
}

TEST(PieceSquare, PieceValuesEnterAtTheNextBuild)
{
    init_engine_for_tests();
    const position start = fen_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    prepare_evaluation(start);
    piece_value[ROOK] = 480;
    // Still the old value of 550: changing piece_value does not reach the table until the next
    // build.
    EXPECT_EQ(piece_square[WHITE][ROOK][A1], 550);
    // The position and stage are the same as before, so the build must not be skipped on the
    // ground that neither has changed.
    prepare_evaluation(start);
    EXPECT_EQ(piece_square[WHITE][ROOK][A1], 480);
    // The new value plus the 5 a rook gets on its own d-file home square: 480 + 5.
    EXPECT_EQ(piece_square[BLACK][ROOK][D8], 485);
    // Restores the rook's value, which is global and would otherwise enter later builds.
    reset_parameters();
}

}  // namespace
