// SPDX-License-Identifier: GPL-3.0-or-later
// Position keys: the generator, the tables and full keys against the
// published values the book file depends on.
#include <gtest/gtest.h>

#include "board/board.h"
#include "test_util.h"

TEST(Generator, FirstOutputsFromTheSeed)
{
    random_generator g{};
    g.state = static_cast<std::int32_t>(0x99E703B5u);
    const std::int32_t expected[] = {1978604686, 624683807,  862199723,  668032545,  254810451,
                                     1718813453, 1054398436, 1332125755, 1314627311, 40488089};
    for (std::int32_t e : expected) {
        random_uniform(g);
        EXPECT_EQ(g.last_out, e);
    }
}

TEST(Keys, TableEntriesHaveThePublishedValues)
{
    init_engine_for_tests();
    EXPECT_EQ(piece_keys[1][0], 0x643ADB71695172ECull);
    EXPECT_EQ(piece_keys[12][63], 0xB013C4CA9B7053C7ull);
    EXPECT_EQ(white_key, 0x5D3C18C33F13CD00ull);
    EXPECT_EQ(black_key, 0xD0F67336E0669523ull);
    EXPECT_EQ(castle_keys[0], 0xFD134C03133F7FC0ull);
    EXPECT_EQ(castle_keys[15], 0xB28E0DCA5084D19Dull);
    EXPECT_EQ(ep_keys[0], 0xA51A489D5453833Eull);
    EXPECT_EQ(stage_keys[3], 0x0DE1F3DDA2409243ull);
    for (int sq = 0; sq < 64; ++sq)
        EXPECT_EQ(piece_keys[0][sq], 0u);
}

TEST(Keys, InitTwiceGivesTheSameTables)
{
    init_engine_for_tests();
    const std::uint64_t a = piece_keys[7][12], b = stage_keys[0], c = ep_keys[63];
    init_keys();
    EXPECT_EQ(piece_keys[7][12], a);
    EXPECT_EQ(stage_keys[0], b);
    EXPECT_EQ(ep_keys[63], c);
}

TEST(Keys, StartPositionKeys)
{
    init_engine_for_tests();
    position w{}, b{};
    setup_board(w, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 'w', 1);
    setup_board(b, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 'b', 1);
    EXPECT_EQ(w.key, 0x33B450506EE91652ull);
    EXPECT_EQ(b.key, 0xBE7E3BA5B19C4E71ull);
    EXPECT_EQ(w.key ^ b.key, white_key ^ black_key);
}

TEST(Keys, AnEnPassantSquareCountsForRepetitionsOnlyWhenAPawnCanUseIt)
{
    struct {
        const char* with_square;
        const char* without;
        bool same;
    } const cases[] = {
        // No black pawn beside the pushed one.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", true},
        // A white pawn on e5 can take d6.
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
         "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", false},
        // The pawn beside it is the pusher's own.
        {"4k3/8/8/3pp3/8/8/8/4K3 w - e6 0 1", "4k3/8/8/3pp3/8/8/8/4K3 w - - 0 1", true},
        // Taking would leave the king on a5 open to the rook along the rank.
        {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "8/8/8/KPp4r/8/8/8/7k w - - 0 1", true},
        // Two pawns beside it: either keeps the rank closed when the other takes.
        {"8/8/8/KPpP3r/8/8/8/7k w - c6 0 1", "8/8/8/KPpP3r/8/8/8/7k w - - 0 1", false},
        // Black takes on the h-file edge.
        {"4k3/8/8/8/6pP/8/8/4K3 b - h3 0 1", "4k3/8/8/8/6pP/8/8/4K3 b - - 0 1", false},
    };
    for (const auto& c : cases) {
        const position a = fen_position(c.with_square);
        const position b = fen_position(c.without);
        ASSERT_NE(a.key, b.key) << c.with_square;
        EXPECT_EQ(repetition_key(a) == repetition_key(b), c.same) << c.with_square;
        EXPECT_EQ(repetition_key(b), b.key) << c.without;
    }
}
