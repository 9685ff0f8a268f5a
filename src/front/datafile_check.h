// SPDX-License-Identifier: GPL-3.0-or-later
// A structural check of the pieces datafile, made before the graphics
// library is given the file: the library's loader trusts every size and
// count it reads, so a damaged file would crash it. This check needs only
// the engine core, no graphics library, so the tests and a fuzz target can
// run it alone.
#pragma once

#include <cstddef>
#include <string>

// Whether the bytes hold an uncompressed datafile whose every property,
// object and nested datafile lies whole inside its parent, whose bitmaps
// hold all their pixels, and whose objects are what the game draws with:
// object 0 a palette of 256 colours, objects 1 to 26 bitmaps of 40x40
// pixels of 8 bits. On failure *why (when given) names the first fault.
bool check_pieces_data(const unsigned char* data, std::size_t size, std::string* why = nullptr);

// check_pieces_data on the regular file at path (anything else, such as a
// folder or a pipe, fails without blocking).
bool check_pieces_file(const char* path, std::string* why = nullptr);
