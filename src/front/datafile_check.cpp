// SPDX-License-Identifier: GPL-3.0-or-later
// The structural check of the pieces datafile.
//
// The layout, all numbers big-endian:
//   file     := "slh." "ALL." datafile
//   datafile := count:32 { property } object ... (count objects)
//   property := "prop" type:4 size:32 bytes[size]
//   object   := type:4 stored_size:32 data_size:32 data[data_size]
// An uncompressed object stores as many bytes as it holds; a negative data
// size marks a compressed object. A "FILE" object holds a nested datafile;
// a "BMP " object holds depth:16 width:16 height:16 and its pixels.
#include "front/datafile_check.h"

#include <cstdint>
#include <vector>

#include "game/whole_file.h"

namespace {

constexpr std::uint32_t id(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 | static_cast<unsigned char>(d);
}

constexpr std::uint32_t PLAIN_MAGIC = id('s', 'l', 'h', '.');
constexpr std::uint32_t PACKED_MAGIC = id('s', 'l', 'h', '!');
constexpr std::uint32_t DATAFILE_MAGIC = id('A', 'L', 'L', '.');
constexpr std::uint32_t PROPERTY = id('p', 'r', 'o', 'p');
constexpr std::uint32_t NESTED_FILE = id('F', 'I', 'L', 'E');
constexpr std::uint32_t BITMAP_TYPE = id('B', 'M', 'P', ' ');
constexpr std::uint32_t PALETTE_TYPE = id('P', 'A', 'L', ' ');
constexpr std::uint32_t END_MARK = 0xFFFFFFFFu;

// Object types whose loaders read further counts and sizes from the data;
// the game uses none of them, so they are refused rather than checked.
constexpr std::uint32_t UNCHECKED_TYPES[] = {
    id('F', 'O', 'N', 'T'), id('S', 'A', 'M', 'P'), id('M', 'I', 'D', 'I'), id('P', 'A', 'T', ' '),
    id('R', 'L', 'E', ' '), id('C', 'M', 'P', ' '), id('X', 'C', 'M', 'P'),
};

constexpr int MAX_NESTING = 8;
constexpr std::size_t MAX_FILE_SIZE = 16u << 20;
constexpr std::size_t PALETTE_BYTES = 256 * 4;  // 256 entries of red, green, blue and a filler
constexpr int PIECE_OBJECTS = 26;
constexpr int PIECE_SIZE = 40;
constexpr std::size_t OBJECT_HEADER = 12;  // type and the two sizes

// What the check learned of one object of the top-level datafile.
struct object_info {
    std::uint32_t type;
    std::size_t size;
    int depth;  // bitmaps: bits per pixel as stored
    int width;
    int height;
};

// A reader over [at, end) that fails instead of reading past the end.
struct cursor {
    const unsigned char* at;
    const unsigned char* end;

    std::size_t left() const { return static_cast<std::size_t>(end - at); }

    bool u32(std::uint32_t& v)
    {
        if (left() < 4)
            return false;
        v = static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
            static_cast<std::uint32_t>(at[2]) << 8 | at[3];
        at += 4;
        return true;
    }

    bool u16(std::uint32_t& v)
    {
        if (left() < 2)
            return false;
        v = static_cast<std::uint32_t>(at[0]) << 8 | at[1];
        at += 2;
        return true;
    }

    // A size field: not negative as the loader reads it, and no larger
    // than what is left.
    bool size(std::size_t& v)
    {
        std::uint32_t raw;
        if (!u32(raw) || raw > 0x7FFFFFFFu || raw > left())
            return false;
        v = raw;
        return true;
    }
};

bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// Bytes per pixel of a stored bitmap depth, 0 for a depth the loader
// cannot read. A negative depth is a colour depth with an alpha byte.
int pixel_bytes(int depth)
{
    switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24:
    case 32: return 3;
    case -32: return 4;
    default: return 0;
    }
}

bool check_datafile(cursor c, int nesting, std::vector<object_info>* top, std::string* why);

// Checks the data of one object of the given type.
bool check_object(std::uint32_t type, cursor data, int nesting, object_info& info, std::string* why)
{
    for (std::uint32_t unchecked : UNCHECKED_TYPES)
        if (type == unchecked)
            return fail(why, "an object of a kind the game does not use");
    if (type == END_MARK)
        return fail(why, "an object of no kind");
    if (type == NESTED_FILE)
        return check_datafile(data, nesting + 1, nullptr, why);
    if (type != BITMAP_TYPE)
        return true;  // read as plain bytes
    std::uint32_t depth, width, height;
    if (!data.u16(depth) || !data.u16(width) || !data.u16(height))
        return fail(why, "a bitmap without its size");
    info.depth = static_cast<std::int16_t>(depth);
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    const int bytes = pixel_bytes(info.depth);
    if (bytes == 0)
        return fail(why, "a bitmap of an unknown depth");
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF)
        return fail(why, "a bitmap of no or impossible size");
    if (static_cast<std::uint64_t>(width) * height * bytes > data.left())
        return fail(why, "a bitmap with missing pixels");
    return true;
}

// Checks a datafile's count and its objects, which must fill c exactly.
bool check_datafile(cursor c, int nesting, std::vector<object_info>* top, std::string* why)
{
    if (nesting > MAX_NESTING)
        return fail(why, "datafiles nested too deep");
    std::uint32_t count;
    if (!c.u32(count))
        return fail(why, "no object count");
    if (count > c.left() / OBJECT_HEADER)
        return fail(why, "more objects than the file has room for");
    for (std::uint32_t n = 0; n < count;) {
        std::uint32_t type;
        if (!c.u32(type))
            return fail(why, "the file ends before its last object");
        if (type == PROPERTY) {
            std::uint32_t property_type;
            std::size_t size;
            if (!c.u32(property_type) || !c.size(size))
                return fail(why, "a property that does not fit in the file");
            c.at += size;
            continue;
        }
        std::uint32_t stored, size;
        if (!c.u32(stored) || !c.u32(size))
            return fail(why, "the file ends before its last object");
        if (size > 0x7FFFFFFFu)
            return fail(why, "a compressed object (only uncompressed ones are read)");
        if (size > c.left())
            return fail(why, "an object that does not fit in the file");
        if (stored != size)
            return fail(why, "an object whose two sizes differ");
        object_info info{type, size, 0, 0, 0};
        if (!check_object(type, cursor{c.at, c.at + size}, nesting, info, why))
            return false;
        if (top)
            top->push_back(info);
        c.at += size;
        ++n;
    }
    if (c.left() != 0)
        return fail(why, "bytes after the last object");
    return true;
}

}  // namespace

bool check_pieces_data(const unsigned char* data, std::size_t size, std::string* why)
{
    cursor c{data, data + size};
    std::uint32_t magic;
    if (!c.u32(magic))
        return fail(why, "too short for a datafile");
    if (magic == PACKED_MAGIC)
        return fail(why, "a compressed datafile (only uncompressed ones are read)");
    if (magic != PLAIN_MAGIC || !c.u32(magic) || magic != DATAFILE_MAGIC)
        return fail(why, "not a datafile");
    std::vector<object_info> objects;
    if (!check_datafile(c, 0, &objects, why))
        return false;

    if (objects.size() < 1 + PIECE_OBJECTS)
        return fail(why, "fewer than 27 objects");
    if (objects[0].type != PALETTE_TYPE || objects[0].size < PALETTE_BYTES)
        return fail(why, "object 0 is not a palette of 256 colours");
    for (int i = 1; i <= PIECE_OBJECTS; ++i) {
        const object_info& o = objects[i];
        if (o.type != BITMAP_TYPE || o.depth != 8 || o.width != PIECE_SIZE || o.height != PIECE_SIZE)
            return fail(why, "object " + std::to_string(i) + " is not a 40x40 bitmap of 8 bits");
    }
    return true;
}

bool check_pieces_file(const char* path, std::string* why)
{
    std::string bytes;
    if (!read_small_file(path, MAX_FILE_SIZE, bytes, why))
        return false;
    return check_pieces_data(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), why);
}
