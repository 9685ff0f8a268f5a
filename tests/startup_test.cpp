// SPDX-License-Identifier: GPL-3.0-or-later
// The rules need no start-up call: a program that calls nothing before its
// first move generation still plays only legal moves. Each test runs in a
// fresh process, so nothing here may call the engine's start-up, directly
// or through the test helpers.
#include <gtest/gtest.h>

#include "board/board.h"

namespace {

struct perft_case {
    const char* fen;
    int depth;
    std::uint64_t nodes;
};

// Positions where a pinned man, a check along a line or castling through
// an attacked square decide which moves are legal.
const perft_case cases[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
};

TEST(StartUp, LegalMovesWithoutAnyStartUpCall)
{
    for (const perft_case& c : cases) {
        position p{};
        std::string error;
        ASSERT_TRUE(setup_fen(p, c.fen, &error)) << c.fen << ": " << error;
        EXPECT_EQ(perft(p, c.depth), c.nodes) << c.fen;
    }
}

}  // namespace
