// SPDX-License-Identifier: GPL-3.0-or-later
// The static exchange evaluation: captures that win, lose or break even
// once both sides have taken all they care to on the square.
#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "test_util.h"

namespace {

// Checks exchange_value on single captures, each given as a position, a move and the material the
// mover should net. The fixture prepares the engine and its parameters before the table of cases
// runs.
class Exchange : public testing::Test {
  protected:
    void SetUp() override
    {
        init_engine_for_tests();
        // The expected values are literal numbers, so they hold only for the piece values in force
        // after this call.
        reset_parameters();
    }
};

}  // namespace

TEST_F(Exchange, EachSideTakesOnlyWhileTakingPays)
{
    const struct {
        const char* what;
        const char* fen;
        const char* move;
        // Net material for the side making the move, written as the sum of the trades. Bishop
        // takes d4 wins 100, the e5 pawn retakes for 330, and the queen behind takes that pawn for
        // 100: -130 in all. A promotion adds the queen and subtracts the pawn.
        int value;
    } cases[] = {
        {"an undefended pawn", "4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 100},
        {"a defended pawn taken by a rook", "4k3/8/4p3/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 100 - 550},
        {"a defended pawn taken by a pawn", "4k3/8/4p3/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},
        {"a knight for a pawn", "4k3/8/4p3/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 330 - 100},
        {"the rook behind the rook joins in", "3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},
        {"two defenders against two attackers", "3rk3/8/4p3/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100 - 550},
        {"a queen taking a guarded knight", "4k3/2p5/3n4/8/8/8/8/3QK3 w - - 0 1", "d1d6", 330 - 1000},
        {"the king may take only what no man guards", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 100},
        {"nor a guarded one", "4k3/8/8/8/8/1n6/3p4/4K3 w - - 0 1", "e1d2", 100 - 10000},
        {"the queen behind the bishop joins in", "4k3/8/8/4p3/3p4/2B5/1Q6/4K3 w - - 0 1", "c3d4",
         100 - 330 + 100},
        {"a capture that promotes", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 550 + 1000 - 100},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
    };
    for (const auto& c : cases) {
        const position p = fen_position(c.fen);
        // EXPECT, not ASSERT, lets the remaining cases run after a mismatch; the label tells which
        // one failed.
        EXPECT_EQ(exchange_value(p, find_move(p, c.move)), c.value) << c.what;
    }
}
