// SPDX-License-Identifier: GPL-3.0-or-later
// Files read and written whole: a small file read at once, without
// blocking on anything that is not a regular file, a file written whole or
// not at all, and the checksum of a file's bytes.
#pragma once

#include <cstddef>
#include <string>

// Writes text to path whole or not at all: into a temporary file beside it
// that is then renamed over it, so that an earlier file stays as it was
// when anything fails.
bool write_file_whole(const std::string& path, const std::string& text);

// Reads a regular file of at most max_bytes into text, without blocking on
// a pipe or a device; false with a short reason in *error.
bool read_small_file(const std::string& path, std::size_t max_bytes, std::string& text,
                     std::string* error = nullptr);

// The checksum of a regular file of at most max_bytes (64-bit FNV-1a of its
// bytes, as 16 hexadecimal digits), or "" when it cannot be read. It tells
// whether a file changed, not whether anyone changed it on purpose.
std::string file_checksum(const std::string& path, std::size_t max_bytes);
