// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the pieces datafile of the game window: a 256-colour palette and
// the 26 square images of 40x40 pixels (every piece of either side on a
// dark and on a light square, and both empty squares).
//
// Each piece is drawn from a few shapes at four times the size, then shrunk
// with the share of square, outline, body and detail in every pixel turned
// into the nearest colour of that image's own ramps. The palette is laid
// out for the window: colours 0, 1, 2, 6 and 26 serve the text, and the two
// square colours sit at 16 and 20 so that the marks the input loop draws by
// XOR with colours 1 and 2 turn them into strong, distinct colours.
//
// With --icon it draws the program's icon instead: the white knight on a
// clear background, as a PNG image of the given size; with --window-icon
// the same knight at the sizes of the window's own icon, as C++ source.
//
// Usage: make_pieces <output file>
//        make_pieces --icon <size> <output file>
//        make_pieces --window-icon <output file>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <allegro.h>
#include <zlib.h>

namespace {

constexpr int SIZE = 40;  // pixels of a square
constexpr int SCALE = 4;  // subpixels per pixel in each direction
constexpr int BIG = SIZE * SCALE;

struct rgb8 {
    int r, g, b;
};

// Text and mark colours of the palette; index = position in the palette.
constexpr rgb8 BACKGROUND = {22, 24, 30};
constexpr rgb8 TEXT_INPUT = {236, 236, 230};
constexpr rgb8 TEXT_PROMPT = {250, 204, 72};
constexpr rgb8 TEXT_INFO = {140, 206, 232};
constexpr rgb8 TEXT_LABEL = {226, 196, 150};

constexpr int LIGHT_INDEX = 16;
constexpr int DARK_INDEX = 20;
constexpr rgb8 LIGHT_SQUARE = {238, 218, 182};
constexpr rgb8 DARK_SQUARE = {176, 132, 96};
// What the square colours become under the marks: ^1 the hover mark,
// ^2 the click mark, ^3 both.
constexpr rgb8 HOVER_ON_LIGHT = {40, 120, 250};
constexpr rgb8 CLICK_ON_LIGHT = {240, 24, 24};
constexpr rgb8 BOTH_ON_LIGHT = {220, 40, 255};
constexpr rgb8 HOVER_ON_DARK = {50, 140, 255};
constexpr rgb8 CLICK_ON_DARK = {250, 20, 20};
constexpr rgb8 BOTH_ON_DARK = {230, 40, 255};

// The frame that marks the last move's squares: it reads on both square
// colours and is none of the colours the marks make.
constexpr rgb8 LAST_MOVE = {40, 200, 40};

// The colours of each side's pieces.
struct piece_colours {
    rgb8 outline;
    rgb8 body;
    rgb8 detail;
};
constexpr piece_colours WHITE_PIECES = {{28, 28, 32}, {252, 250, 242}, {28, 28, 32}};
constexpr piece_colours BLACK_PIECES = {{8, 8, 10}, {58, 56, 62}, {214, 212, 206}};

// Subpixel classes of a piece drawing.
enum layer : int { SQUARE_LAYER = 0, OUTLINE_LAYER = 1, BODY_LAYER = 2, DETAIL_LAYER = 3 };

std::vector<rgb8> palette(256, rgb8{0, 0, 0});
std::vector<bool> used(256, false);

// Places a colour at a fixed palette index.
void put_colour(int index, rgb8 c)
{
    palette[index] = c;
    used[index] = true;
}

// Places a colour at the first free index (reusing an equal entry) and returns it.
int add_colour(rgb8 c)
{
    // Compare at the palette's 6-bit precision.
    for (int i = 27; i < 256; ++i)
        if (used[i] && palette[i].r >> 2 == c.r >> 2 && palette[i].g >> 2 == c.g >> 2 &&
            palette[i].b >> 2 == c.b >> 2)
            return i;
    for (int i = 27; i < 256; ++i)
        if (!used[i]) {
            put_colour(i, c);
            return i;
        }
    std::fprintf(stderr, "make_pieces: palette full\n");
    std::exit(1);
}

// The colour t of the way from a to b.
rgb8 mix(rgb8 a, rgb8 b, double t)
{
    return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)),
            static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
            static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

// The palette entries one image may use: its four colours and seven steps
// between every two of them.
std::vector<int> ramp_set(rgb8 square_colour, const piece_colours& side)
{
    const rgb8 base[4] = {square_colour, side.outline, side.body, side.detail};
    std::vector<int> set;
    for (int a = 0; a < 4; ++a) {
        set.push_back(add_colour(base[a]));
        for (int b = a + 1; b < 4; ++b)
            for (int step = 1; step < 8; ++step)
                set.push_back(add_colour(mix(base[a], base[b], step / 8.0)));
    }
    return set;
}

// ---- Drawing the shapes at four times the size --------------------------------

// Shapes are given in the pixels of a 40-pixel square and drawn at `unit`
// subpixels to such a pixel: SCALE for the datafile, more or less for icons.
double unit = SCALE;

// A length in square pixels as subpixels.
int big(double v) { return static_cast<int>(std::lround(v * unit)); }

// A filled polygon through the points x0, y0, x1, y1, ...
void poly(BITMAP* b, std::initializer_list<double> xy, int colour)
{
    std::vector<int> points;
    for (double v : xy)
        points.push_back(big(v));
    polygon(b, static_cast<int>(points.size() / 2), points.data(), colour);
}

// A filled circle.
void disc(BITMAP* b, double x, double y, double r, int colour)
{
    circlefill(b, big(x), big(y), big(r), colour);
}

// A filled ellipse.
void oval(BITMAP* b, double x, double y, double rx, double ry, int colour)
{
    ellipsefill(b, big(x), big(y), big(rx), big(ry), colour);
}

// A filled rectangle from (x1, y1) to (x2, y2), the far edges excluded.
void box(BITMAP* b, double x1, double y1, double x2, double y2, int colour)
{
    rectfill(b, big(x1), big(y1), big(x2) - 1, big(y2) - 1, colour);
}

// A stroke of the given width from (x1, y1) to (x2, y2), with round ends.
void stroke(BITMAP* b, double x1, double y1, double x2, double y2, double width, int colour)
{
    const double length = std::hypot(x2 - x1, y2 - y1);
    const int steps = static_cast<int>(length * SCALE) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        disc(b, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t, width / 2, colour);
    }
}

constexpr double DETAIL_WIDTH = 1.3;

// The foot every piece stands on.
void foot(BITMAP* b)
{
    box(b, 10.5, 31, 29.5, 35.5, 1);
    oval(b, 10.5, 33.25, 1.2, 2.25, 1);
    oval(b, 29.5, 33.25, 1.2, 2.25, 1);
}

// Each draw_ function paints a piece's body and its inner lines.
void draw_pawn(BITMAP* body, BITMAP*)
{
    foot(body);
    poly(body, {13, 31.5, 27, 31.5, 24, 25.5, 16, 25.5}, 1);
    oval(body, 20, 25, 6.5, 2.2, 1);
    poly(body, {16.8, 24.5, 23.2, 24.5, 22.2, 17.5, 17.8, 17.5}, 1);
    disc(body, 20, 13.5, 5.2, 1);
}

void draw_rook(BITMAP* body, BITMAP* detail)
{
    foot(body);
    box(body, 12, 28, 28, 31.5, 1);
    poly(body, {14.2, 28.5, 25.8, 28.5, 25, 15, 15, 15}, 1);
    box(body, 12, 11.5, 28, 15.5, 1);
    box(body, 12, 6, 28, 12, 1);
    // The notches between the merlons.
    box(body, 15.5, 5, 18.2, 9.2, 0);
    box(body, 21.8, 5, 24.5, 9.2, 0);
    stroke(detail, 13.5, 15.2, 26.5, 15.2, DETAIL_WIDTH, 1);
    stroke(detail, 13.5, 28.3, 26.5, 28.3, DETAIL_WIDTH, 1);
}

void draw_knight(BITMAP* body, BITMAP* detail)
{
    foot(body);
    poly(body, {12.5, 31.5, 14,   27,   17.5, 23.5, 15.5, 22.8, 12,   24.2, 9.3,  23.6,
                7.6,  21.2, 8.6,  18.6, 12.5, 14,   16.5, 10,   19.5, 8,    20.5, 4.2,
                23.2, 6.6,  26.5, 9.8,  28.8, 15,   29.8, 21,   29.2, 26.5, 28.4, 31.5},
         1);
    disc(detail, 17.2, 12.8, 1.3, 1);
    disc(detail, 10.4, 20.4, 0.8, 1);
    stroke(detail, 23.4, 9.2, 26.2, 13.5, DETAIL_WIDTH * 0.8, 1);
    stroke(detail, 26.2, 13.5, 27.4, 19.5, DETAIL_WIDTH * 0.8, 1);
}

void draw_bishop(BITMAP* body, BITMAP* detail)
{
    foot(body);
    poly(body, {13, 31.5, 27, 31.5, 24.2, 27, 15.8, 27}, 1);
    oval(body, 20, 26.8, 6.8, 2.2, 1);
    oval(body, 20, 19.5, 6, 7, 1);
    poly(body, {14.6, 16.5, 25.4, 16.5, 20, 8.5}, 1);
    disc(body, 20, 7.2, 2.2, 1);
    stroke(detail, 22.6, 13.6, 18.8, 19.2, DETAIL_WIDTH, 1);
    stroke(detail, 15.8, 26.8, 24.2, 26.8, DETAIL_WIDTH * 0.8, 1);
}

void draw_queen(BITMAP* body, BITMAP* detail)
{
    foot(body);
    poly(body, {11.8, 31.5, 9.4,  13.5, 13,   21, 14.6, 10.8, 17.6, 19.6, 20,
                9.4,  22.4, 19.6, 25.4, 10.8, 27, 21,   30.6, 13.5, 28.2, 31.5},
         1);
    disc(body, 9.4, 12.2, 2, 1);
    disc(body, 14.6, 9.6, 2, 1);
    disc(body, 20, 8, 2, 1);
    disc(body, 25.4, 9.6, 2, 1);
    disc(body, 30.6, 12.2, 2, 1);
    stroke(detail, 12.2, 27, 27.8, 27, DETAIL_WIDTH, 1);
}

void draw_king(BITMAP* body, BITMAP* detail)
{
    foot(body);
    disc(body, 15, 21, 5.2, 1);
    disc(body, 25, 21, 5.2, 1);
    poly(body, {11.6, 31.5, 28.4, 31.5, 30, 21.5, 20, 18, 10, 21.5}, 1);
    poly(body, {17.2, 23, 22.8, 23, 22, 13.5, 18, 13.5}, 1);
    box(body, 18.8, 3.6, 21.2, 13.8, 1);
    box(body, 16, 6.4, 24, 8.8, 1);
    stroke(detail, 12.4, 27.4, 27.6, 27.4, DETAIL_WIDTH, 1);
    stroke(detail, 20, 18.8, 20, 27, DETAIL_WIDTH * 0.8, 1);
}

using draw_fn = void (*)(BITMAP*, BITMAP*);

// The layer of every subpixel of a piece drawn on big x big subpixels, with
// an outline of the given radius in subpixels.
std::vector<std::uint8_t> classify(draw_fn draw, int big_size, int radius)
{
    BITMAP* body = create_bitmap_ex(8, big_size, big_size);
    BITMAP* detail = create_bitmap_ex(8, big_size, big_size);
    clear_to_color(body, 0);
    clear_to_color(detail, 0);
    draw(body, detail);

    // The outline is the body's rim: subpixels of the body within a disc of
    // the outline's width of a subpixel outside it.
    std::vector<std::uint8_t> classes(static_cast<std::size_t>(big_size) * big_size, SQUARE_LAYER);
    for (int y = 0; y < big_size; ++y)
        for (int x = 0; x < big_size; ++x) {
            if (!body->line[y][x])
                continue;
            bool rim = false;
            for (int dy = -radius; dy <= radius && !rim; ++dy)
                for (int dx = -radius; dx <= radius && !rim; ++dx) {
                    if (dx * dx + dy * dy > radius * radius + 1)
                        continue;
                    const int sx = x + dx, sy = y + dy;
                    rim = sx < 0 || sy < 0 || sx >= big_size || sy >= big_size || !body->line[sy][sx];
                }
            classes[y * big_size + x] = rim ? OUTLINE_LAYER : detail->line[y][x] ? DETAIL_LAYER : BODY_LAYER;
        }
    destroy_bitmap(body);
    destroy_bitmap(detail);
    return classes;
}

// Shrinks the drawing of one piece into a 40x40 image of palette indexes.
std::vector<std::uint8_t> render(draw_fn draw, rgb8 square_colour, int square_index,
                                 const piece_colours& side)
{
    std::vector<std::uint8_t> out(SIZE * SIZE, static_cast<std::uint8_t>(square_index));
    if (!draw)
        return out;
    const std::vector<std::uint8_t> classes = classify(draw, BIG, 5);

    const rgb8 layer_colour[4] = {square_colour, side.outline, side.body, side.detail};
    const std::vector<int> choices = ramp_set(square_colour, side);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            double r = 0, g = 0, b = 0;
            int square_share = 0;
            for (int sy = 0; sy < SCALE; ++sy)
                for (int sx = 0; sx < SCALE; ++sx) {
                    const int c = classes[(y * SCALE + sy) * BIG + x * SCALE + sx];
                    r += layer_colour[c].r;
                    g += layer_colour[c].g;
                    b += layer_colour[c].b;
                    square_share += c == SQUARE_LAYER;
                }
            // Pixels of bare square keep the square's own index, which the
            // marks rely on.
            if (square_share == SCALE * SCALE)
                continue;
            r /= SCALE * SCALE;
            g /= SCALE * SCALE;
            b /= SCALE * SCALE;
            int best = choices[0];
            double best_distance = 1e18;
            for (int index : choices) {
                const rgb8& p = palette[index];
                const double d = (p.r - r) * (p.r - r) * 0.30 + (p.g - g) * (p.g - g) * 0.59 +
                                 (p.b - b) * (p.b - b) * 0.11;
                if (d < best_distance) {
                    best_distance = d;
                    best = index;
                }
            }
            out[y * SIZE + x] = static_cast<std::uint8_t>(best);
        }
    return out;
}

// ---- The datafile ---------------------------------------------------------------------

// Big-endian numbers, as the datafile stores them.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Appends one object with its name property.
void put_object(std::vector<std::uint8_t>& out, const char* name, std::uint32_t type,
                const std::vector<std::uint8_t>& data)
{
    const std::string text(name);
    put32(out, DAT_PROPERTY);
    put32(out, DAT_NAME);
    put32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    put32(out, type);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Writes the bytes to the file whole or not at all (through a temporary).
bool write_whole(const char* path, const std::vector<std::uint8_t>& bytes)
{
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !ok || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// ---- The icon ------------------------------------------------------------------------

// Appends a PNG chunk: its length, type, data and check sum.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out,
          static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// The white knight as size x size pixels 0xAARRGGBB, row by row, on a
// clear background: each pixel's opacity is the piece's share of it.
std::vector<std::uint32_t> icon_pixels(int size)
{
    // Four subpixels a pixel for small icons, fewer for big ones, so that
    // the outline search stays quick.
    const int sub = size > 128 ? 2 : 4;
    const int big_size = size * sub;
    unit = static_cast<double>(big_size) / SIZE;
    // The outline is at least a pixel wide, and grows with the icon.
    const double outline_pixels = size / 32.0 < 1.0 ? 1.0 : size / 32.0;
    const std::vector<std::uint8_t> classes =
        classify(draw_knight, big_size, static_cast<int>(std::lround(outline_pixels * sub)));

    const rgb8 layer_colour[4] = {{0, 0, 0}, WHITE_PIECES.outline, WHITE_PIECES.body, WHITE_PIECES.detail};
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < sub; ++sy)
                for (int sx = 0; sx < sub; ++sx) {
                    const int c = classes[static_cast<std::size_t>(y * sub + sy) * big_size + x * sub + sx];
                    if (c == SQUARE_LAYER)
                        continue;
                    r += layer_colour[c].r;
                    g += layer_colour[c].g;
                    b += layer_colour[c].b;
                    ++covered;
                }
            const int n = covered ? covered : 1;
            const auto alpha = static_cast<std::uint32_t>(covered * 255 / (sub * sub));
            pixels.push_back(alpha << 24 | static_cast<std::uint32_t>(r / n) << 16 |
                             static_cast<std::uint32_t>(g / n) << 8 | static_cast<std::uint32_t>(b / n));
        }
    }
    return pixels;
}

// The white knight as a size x size PNG image with a clear background.
bool make_icon(int size, std::vector<std::uint8_t>& png)
{
    const std::vector<std::uint32_t> pixels = icon_pixels(size);
    std::vector<std::uint8_t> rows;  // each row: filter type 0, then RGBA pixels
    for (int y = 0; y < size; ++y) {
        rows.push_back(0);
        for (int x = 0; x < size; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * size + x];
            for (const int shift : {16, 8, 0, 24})
                rows.push_back(static_cast<std::uint8_t>(p >> shift & 0xFF));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 9) != Z_OK)
        return false;
    packed.resize(packed_size);

    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(signature, signature + 8);
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return true;
}

// The window's icon, the same knight at the sizes a window manager shows,
// as the C++ initialiser of the window's icon property: for each size its
// width, its height and its pixels 0xAARRGGBB, row by row.
bool write_window_icon(const char* path)
{
    std::string text = "// Written by make_pieces --window-icon: the window's knight icon.\n";
    for (const int size : {16, 32, 48, 64}) {
        text += std::to_string(size) + ", " + std::to_string(size) + ",\n";
        const std::vector<std::uint32_t> pixels = icon_pixels(size);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            char word[16];
            std::snprintf(word, sizeof word, "0x%08x,%s", static_cast<unsigned>(pixels[i]),
                          i % 8 == 7 ? "\n" : " ");
            text += word;
        }
    }
    return write_whole(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    const bool window_icon = argc == 3 && std::string(argv[1]) == "--window-icon";
    const bool icon = argc == 4 && std::string(argv[1]) == "--icon";
    const int icon_size = icon ? std::atoi(argv[2]) : 0;
    if ((argc != 2 && !icon && !window_icon) || (icon && (icon_size < 16 || icon_size > 1024))) {
        std::fprintf(stderr, "usage: make_pieces <output file>\n"
                             "       make_pieces --icon <size 16..1024> <output file>\n"
                             "       make_pieces --window-icon <output file>\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        std::fprintf(stderr, "make_pieces: cannot start Allegro\n");
        return 1;
    }
    if (window_icon) {
        if (!write_window_icon(argv[2])) {
            std::fprintf(stderr, "make_pieces: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (icon) {
        std::vector<std::uint8_t> png;
        if (!make_icon(icon_size, png) || !write_whole(argv[3], png)) {
            std::fprintf(stderr, "make_pieces: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }

    put_colour(0, BACKGROUND);
    put_colour(1, TEXT_INPUT);
    put_colour(2, TEXT_PROMPT);
    put_colour(3, {255, 255, 255});  // what colours 1 and 2 make together
    put_colour(4, LAST_MOVE);
    put_colour(6, TEXT_INFO);
    put_colour(26, TEXT_LABEL);
    put_colour(LIGHT_INDEX, LIGHT_SQUARE);
    put_colour(LIGHT_INDEX ^ 1, HOVER_ON_LIGHT);
    put_colour(LIGHT_INDEX ^ 2, CLICK_ON_LIGHT);
    put_colour(LIGHT_INDEX ^ 3, BOTH_ON_LIGHT);
    put_colour(DARK_INDEX, DARK_SQUARE);
    put_colour(DARK_INDEX ^ 1, HOVER_ON_DARK);
    put_colour(DARK_INDEX ^ 2, CLICK_ON_DARK);
    put_colour(DARK_INDEX ^ 3, BOTH_ON_DARK);
    for (int i = 0; i < 27; ++i)
        if (!used[i])
            put_colour(i, mix(BACKGROUND, TEXT_INPUT, 0.5));

    // Objects 1-26 in their fixed order: for Black then White, pieces by
    // name (bishop, king, knight, pawn, queen, rook), the empty squares
    // between the two sides, and the dark square before the light one.
    struct piece_kind {
        const char* name;
        draw_fn draw;
    };
    const piece_kind kinds[6] = {{"BISHOP", draw_bishop}, {"KING", draw_king},   {"KNIGHT", draw_knight},
                                 {"PAWN", draw_pawn},     {"QUEEN", draw_queen}, {"ROOK", draw_rook}};
    struct image {
        std::string name;
        std::vector<std::uint8_t> pixels;
    };
    std::vector<image> images;
    auto add_pair = [&](const std::string& name, draw_fn draw, const piece_colours& side) {
        images.push_back({name + "_DARK", render(draw, DARK_SQUARE, DARK_INDEX, side)});
        images.push_back({name + "_LIGHT", render(draw, LIGHT_SQUARE, LIGHT_INDEX, side)});
    };
    for (const piece_kind& kind : kinds)
        add_pair(std::string("BLACK_") + kind.name, kind.draw, BLACK_PIECES);
    add_pair("EMPTY", nullptr, WHITE_PIECES);
    for (const piece_kind& kind : kinds)
        add_pair(std::string("WHITE_") + kind.name, kind.draw, WHITE_PIECES);

    std::vector<std::uint8_t> file;
    put32(file, F_NOPACK_MAGIC);
    put32(file, DAT_MAGIC);
    put32(file, 1 + static_cast<std::uint32_t>(images.size()));
    std::vector<std::uint8_t> palette_data;
    for (const rgb8& c : palette) {
        palette_data.push_back(static_cast<std::uint8_t>(c.r >> 2));
        palette_data.push_back(static_cast<std::uint8_t>(c.g >> 2));
        palette_data.push_back(static_cast<std::uint8_t>(c.b >> 2));
        palette_data.push_back(0);
    }
    put_object(file, "PALETTE", DAT_PALETTE, palette_data);
    for (const image& im : images) {
        std::vector<std::uint8_t> data;
        put16(data, 8);
        put16(data, SIZE);
        put16(data, SIZE);
        data.insert(data.end(), im.pixels.begin(), im.pixels.end());
        put_object(file, im.name.c_str(), DAT_BITMAP, data);
    }

    if (!write_whole(argv[1], file)) {
        std::fprintf(stderr, "make_pieces: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
END_OF_MAIN()
