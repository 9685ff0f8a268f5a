// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the tests: engine start-up, positions from FEN, moves
// by coordinates, and the test data folder.
#pragma once

#include <string>
#include <vector>

#include "const.h"

// Starts the engine core once (engine_startup) and puts the parameters at
// their defaults.
void init_engine_for_tests();

// Resets the game record, the tables and the search's seams for a search
// that only its depth limit and stop rules end.
void fresh_driver();

// The position of a FEN record; fails the current test on a bad record.
position fen_position(const std::string& fen);

// The generated move of p written in coordinates (e2e4, e7e8n), or the null move.
move find_move(const position& p, const std::string& coords);

// The move in coordinates (e2e4, e7e8q).
std::string coord_text(move m);

// Path of a file in the test data folder.
std::string test_data(const std::string& name);

// The lines of a text file.
std::vector<std::string> read_lines(const std::string& path);
