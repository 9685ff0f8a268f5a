// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the structural check of the pieces datafile. The first byte
// chooses what the rest is: odd, the bytes of a file as they are; even,
// changes (a two-byte offset and a byte each) to a well-formed pieces file
// built here, so that the check's passing side is reached as well. A file
// that passes has no shorter prefix that passes, and nothing after it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "front/datafile_check.h"

namespace {

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// A pieces file of the right shape: a palette and 26 blank images.
std::vector<unsigned char> well_formed()
{
    std::vector<unsigned char> f;
    put32(f, 0x736C682Eu);  // "slh."
    put32(f, 0x414C4C2Eu);  // "ALL."
    put32(f, 27);
    put32(f, 0x50414C20u);  // "PAL "
    put32(f, 1024);
    put32(f, 1024);
    f.resize(f.size() + 1024, 0x20);
    for (int i = 0; i < 26; ++i) {
        put32(f, 0x70726F70u);  // "prop"
        put32(f, 0x4E414D45u);  // "NAME"
        put32(f, 1);
        f.push_back(static_cast<unsigned char>('A' + i));
        put32(f, 0x424D5020u);  // "BMP "
        put32(f, 6 + 1600);
        put32(f, 6 + 1600);
        for (int v : {8, 40, 40}) {
            f.push_back(0);
            f.push_back(static_cast<unsigned char>(v));
        }
        f.resize(f.size() + 1600, static_cast<unsigned char>(i));
    }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned char> file;
    if (data[0] & 1) {
        file.assign(data + 1, data + size);
    } else {
        static const std::vector<unsigned char> base = well_formed();
        if (!check_pieces_data(base.data(), base.size()))
            std::abort();
        file = base;
        for (std::size_t i = 1; i + 2 < size; i += 3)
            file[(static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % file.size()] = data[i + 2];
    }
    if (!check_pieces_data(file.data(), file.size()))
        return 0;
    if (file.empty() || check_pieces_data(file.data(), file.size() - 1))
        std::abort();
    file.push_back(0);
    if (check_pieces_data(file.data(), file.size()))
        std::abort();
    return 0;
}
