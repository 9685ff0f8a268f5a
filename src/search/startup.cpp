// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's start-up, shared by every program, test and fuzz target.
#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

void engine_startup()
{
    alloc_tables();  // builds the key tables first
    init_line_tables();
    reset_parameters();
}
