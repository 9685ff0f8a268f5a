// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the pieces datafile made before the graphics library loads
// it: the build's own file passes, every damaged copy is refused, and
// whatever passes, the library loads.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "front/datafile_check.h"

#include <allegro.h>

namespace {

using bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector rather than an error, so the caller has to
// look at the size.
bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return bytes(text.begin(), text.end());
}

// Replaces whatever the path held. The stream closes on return, so the bytes are in the file
// before the library opens it by name.
void write_bytes(const std::string& path, const bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Reads four bytes with the highest first: 0, 0, 0, 27 give 27. The caller must make sure that at
// + 3 lies inside b; nothing is checked here.
std::uint32_t get32(const bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The inverse of get32. It overwrites four bytes that must already exist and never grows the
// vector.
void put32(bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The reason may be left null where only the verdict matters.
bool passes(const bytes& b, std::string* why = nullptr) { return check_pieces_data(b.data(), b.size(), why); }

// Where each property and object of the top-level datafile starts, and
// where the data of each starts: the file's chunk boundaries.
struct layout {
    std::vector<std::size_t> boundaries;
    std::vector<std::size_t> object_starts;  // the type field of each object
};

// Meant for a well-formed file: it trusts the sizes it reads and ignores the object count,
// stopping when fewer than 12 bytes remain.
layout walk(const bytes& b)
{
    layout l;
    // The first chunk follows three 32-bit words: the packfile magic at 0, the datafile magic at 4
    // and the object count at 8.
    std::size_t at = 12;
    l.boundaries = {0, 4, 8, 12};
    while (at + 12 <= b.size()) {
        const bool property = get32(b, at) == DAT_PROPERTY;
        if (!property)
            l.object_starts.push_back(at);
        // Both headers are 12 bytes long, but a property keeps its size in the third word, while
        // an object has its stored size in the second. An object's data of 1024 bytes thus moves
        // the walk on by 1036.
        const std::size_t size = get32(b, at + (property ? 8 : 4));
        l.boundaries.push_back(at + 4);
        l.boundaries.push_back(at + 8);
        l.boundaries.push_back(at + 12);
        at += 12 + size;
        l.boundaries.push_back(at);
    }
    return l;
}

// The library's loader on a file of these bytes; whether it loaded them.
bool library_loads(const bytes& b)
{
    // The process id keeps test programs running in the same folder from overwriting each other's
    // file.
    const std::string path = "datafile_test_" + std::to_string(getpid()) + ".dat";
    write_bytes(path, b);
    DATAFILE* data = load_datafile(path.c_str());
    // The loader has read everything into memory by now, and removing the file before the null
    // test cleans up after a failed load too.
    std::remove(path.c_str());
    if (!data)
        return false;
    unload_datafile(data);
    return true;
}

class datafile_test : public ::testing::Test {
  protected:
    // Shared by the tests, which damage copies and leave this one as it was read.
    static inline bytes good;

    static void SetUpTestSuite()
    {
        // SYSTEM_NONE needs no display, yet the library must be installed before its datafile
        // loader is used.
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
        good = read_bytes(QUORVEL_RUN_DIR "/cpieces.dat");
        // Stops here if the file is missing, since it would read as empty, or if it holds no more
        // than 43200 bytes.
        ASSERT_GT(good.size(), 27u * 40 * 40);
    }
};

}  // namespace

TEST_F(datafile_test, the_built_pieces_file_passes_and_loads)
{
    std::string why;
    EXPECT_TRUE(passes(good, &why)) << why;
    EXPECT_TRUE(check_pieces_file(QUORVEL_RUN_DIR "/cpieces.dat", &why)) << why;
    EXPECT_TRUE(library_loads(good));
}

TEST_F(datafile_test, every_truncation_is_refused)
{
    const layout l = walk(good);
    ASSERT_EQ(l.object_starts.size(), 27u);
    // A set, because neighbouring boundaries give the same lengths more than once.
    std::set<std::size_t> lengths;
    // Cuts on, beside and inside the header words. For boundary 0, b - 1 wraps round to the
    // largest value and the size test drops it. The full length is dropped as well, since the
    // uncut file must pass.
    for (std::size_t b : l.boundaries)
        for (std::size_t d : {b - 1, b, b + 1, b + 5, b + 7})
            if (d < good.size())
                lengths.insert(d);
    std::mt19937 random(12345);
    for (int i = 0; i < 300; ++i)
        lengths.insert(random() % good.size());
    for (std::size_t n : lengths) {
        const bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(passes(cut)) << "cut to " << n << " bytes";
    }
}

TEST_F(datafile_test, damaged_sizes_and_counts_are_refused_with_a_reason)
{
    const layout l = walk(good);
    // Object 0 is the palette and object 1 the first bitmap; the offsets below count from their
    // type fields.
    const std::size_t palette = l.object_starts[0];
    const std::size_t first_image = l.object_starts[1];
    struct damage {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* reason;
    };
    // Several cases depend on how fields overlap. Image data starts with 16-bit depth, width and
    // height, so 0x00080027 at +12 means depth 8 and width 39: the pixels suffice, and only the
    // 40x40 rule refuses it. Width 41 needs 1640 pixels where 1600 are stored. Retyped as a nested
    // file, the same data starts with the word 0x00080028, read as a count of 524328 objects.
    const damage cases[] = {
        {"packfile magic", 0, 0x736C6821u, "a compressed datafile (only uncompressed ones are read)"},
        {"packfile magic", 0, 0x736C682Bu, "not a datafile"},
        {"datafile magic", 4, 0x616C6C2Eu, "not a datafile"},
        {"count: huge", 8, 0x7FFFFFFFu, "more objects than the file has room for"},
        {"count: negative", 8, 0xFFFFFFFFu, "more objects than the file has room for"},
        {"count: one more", 8, 28, "the file ends before its last object"},
        {"count: too few", 8, 26, "bytes after the last object"},
        {"name property: size", 20, 0x7FFFFFF0u, "a property that does not fit in the file"},
        {"name property: negative size", 20, 0xFFFFFFFEu, "a property that does not fit in the file"},
        {"palette: stored size", palette + 4, 1023, "an object whose two sizes differ"},
        {"palette: compressed", palette + 8, static_cast<std::uint32_t>(-1024),
         "a compressed object (only uncompressed ones are read)"},
        {"palette: size", palette + 8, 0x70000000u, "an object that does not fit in the file"},
        {"palette: kind", palette, DAT_ID('F', 'O', 'N', 'T'), "an object of a kind the game does not use"},
        {"palette: a raw object", palette, DAT_DATA, "object 0 is not a palette of 256 colours"},
        {"image: no kind", first_image, 0xFFFFFFFFu, "an object of no kind"},
        {"image: sample", first_image, DAT_ID('S', 'A', 'M', 'P'),
         "an object of a kind the game does not use"},
        {"image: nested file", first_image, DAT_FILE, "more objects than the file has room for"},
        {"image: depth and width", first_image + 12, 0x00200028u, "a bitmap with missing pixels"},
        {"image: depth 7", first_image + 12, 0x00070028u, "a bitmap of an unknown depth"},
        {"image: width 0", first_image + 12, 0x00080000u, "a bitmap of no or impossible size"},
        {"image: width 41", first_image + 12, 0x00080029u, "a bitmap with missing pixels"},
        {"image: width 39", first_image + 12, 0x00080027u, "object 1 is not a 40x40 bitmap of 8 bits"},
        {"image: height 65535", first_image + 14, 0x0028FFFFu, "a bitmap of no or impossible size"},
    };
    for (const damage& d : cases) {
        bytes b = good;
        put32(b, d.at, d.value);
        // Fresh for each case, so a reason left by an earlier one cannot match. Comparing the
        // whole text also pins which check speaks first when a value breaks several rules.
        std::string why;
        EXPECT_FALSE(passes(b, &why)) << d.what;
        EXPECT_EQ(why, d.reason) << d.what;
    }
}

TEST_F(datafile_test, a_nested_datafile_is_checked_and_extra_objects_are_allowed)
{
    // The good file with a 28th object: a nested datafile holding one
    // bitmap of 2x1 pixels.
    bytes nested = {0, 0, 0, 1};
    // Depth 8, width 2, height 1, then the two pixels.
    bytes bitmap = {0, 8, 0, 2, 0, 1, 7, 9};
    const auto append32 = [](bytes& b, std::uint32_t v) {
        b.resize(b.size() + 4);
        put32(b, b.size() - 4, v);
    };
    // An object header is the type and then the size twice, equal because nothing is compressed.
    // With the count in front, nested comes to 4 + 12 + 8 = 24 bytes.
    append32(nested, DAT_BITMAP);
    append32(nested, static_cast<std::uint32_t>(bitmap.size()));
    append32(nested, static_cast<std::uint32_t>(bitmap.size()));
    nested.insert(nested.end(), bitmap.begin(), bitmap.end());
    bytes b = good;
    // The count must rise with the added object, or its bytes would be refused as trailing data.
    put32(b, 8, 28);
    append32(b, DAT_FILE);
    append32(b, static_cast<std::uint32_t>(nested.size()));
    append32(b, static_cast<std::uint32_t>(nested.size()));
    b.insert(b.end(), nested.begin(), nested.end());
    std::string why;
    EXPECT_TRUE(passes(b, &why)) << why;
    EXPECT_TRUE(library_loads(b));

    // The inner bitmap one pixel short, the outer sizes kept consistent.
    bytes short_pixel = b;
    short_pixel.pop_back();
    // The first of the two outer size words, which stand directly before the 24 nested bytes.
    // Dropping the last byte does not move it.
    const std::size_t outer = b.size() - nested.size() - 8;
    put32(short_pixel, outer, static_cast<std::uint32_t>(nested.size() - 1));
    put32(short_pixel, outer + 4, static_cast<std::uint32_t>(nested.size() - 1));
    // The bitmap is now 7 bytes long, so its size words lie 8 and 4 bytes before those. With both
    // levels agreeing, only the pixel count is left to fail.
    put32(short_pixel, short_pixel.size() - 7 - 8, static_cast<std::uint32_t>(bitmap.size() - 1));
    put32(short_pixel, short_pixel.size() - 7 - 4, static_cast<std::uint32_t>(bitmap.size() - 1));
    EXPECT_FALSE(passes(short_pixel, &why));
    EXPECT_EQ(why, "a bitmap with missing pixels");
}

TEST_F(datafile_test, random_bytes_are_refused_and_whatever_passes_loads)
{
    // Fixed seeds repeat the same bytes on each run, so the index in a failure message identifies
    // the input.
    std::mt19937 random(2024);
    for (int i = 0; i < 200; ++i) {
        bytes b(random() % 4096);
        for (unsigned char& c : b)
            c = static_cast<unsigned char>(random());
        if (i % 2 == 0 && b.size() >= 8) {  // half of them start like a datafile
            put32(b, 0, F_NOPACK_MAGIC);
            put32(b, 4, DAT_MAGIC);
        }
        EXPECT_FALSE(passes(b)) << i;
    }
    // Bytes of the good file changed at random: a change in the pixels or
    // the palette passes, and then the library must load the file.
    int passed = 0;
    for (int i = 0; i < 120; ++i) {
        bytes b = good;
        // One to four bytes change, depending on i.
        for (int k = 0; k < 1 + i % 4; ++k)
            b[random() % b.size()] = static_cast<unsigned char>(random());
        if (passes(b)) {
            ++passed;
            EXPECT_TRUE(library_loads(b)) << i;
        }
    }
    // Without a single pass the loader would never have been tried, and the loop would prove
    // nothing.
    EXPECT_GT(passed, 0);
}

TEST_F(datafile_test, only_regular_files_are_read)
{
    const std::string folder = "datafile_test_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string fifo = folder + "/cpieces.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string why;
    EXPECT_FALSE(check_pieces_file(fifo.c_str(), &why));  // returns at once: nothing writes to the pipe
    EXPECT_EQ(why, "not a regular file");
    // A folder must be refused too, but no particular reason is required.
    EXPECT_FALSE(check_pieces_file(folder.c_str(), &why));
    EXPECT_FALSE(check_pieces_file((folder + "/missing.dat").c_str(), &why));
    EXPECT_EQ(why, "cannot be opened");
    // The pipe goes first, because rmdir removes only an empty folder.
    std::remove(fifo.c_str());
    rmdir(folder.c_str());
}
