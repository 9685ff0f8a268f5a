// SPDX-License-Identifier: GPL-3.0-or-later
// Files read and written whole.
#include "game/whole_file.h"

#include <cstdint>
#include <cstdio>

#include "data_file.h"

// Writes and reads files in one piece and reports failure by return value. Writing goes to a
// sibling ".tmp" file that replaces the target only after both the write and the close succeed;
// file_checksum builds on read_small_file and so shares its size limit and its refusals.
bool write_file_whole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool read_small_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string* error)
{
    data_file_problem problem;
    std::FILE* in = open_data_file(path.c_str(), "rb", &problem);
    if (!in) {
        if (error)
            *error = problem == DATA_FILE_NOT_REGULAR ? "not a regular file" : "cannot be opened";
        return false;
    }
    std::string bytes;
    char buffer[65536];
    std::size_t got;
    // Stops once the limit is passed, so a huge file costs at most about one buffer beyond
    // max_bytes; exactly max_bytes is still accepted.
    while (bytes.size() <= max_bytes && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || bytes.size() > max_bytes) {
        if (error)
            *error = failed ? "cannot be read whole" : "too large";
        return false;
    }
    text = std::move(bytes);
    return true;
}

std::string file_checksum(const std::string& path, std::size_t max_bytes)
{
    std::string bytes;
    if (!read_small_file(path, max_bytes, bytes, nullptr))
        return "";
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended, which would alter the upper
        // bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen digits and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
