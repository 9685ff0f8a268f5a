// SPDX-License-Identifier: GPL-3.0-or-later
// Position keys: tables drawn bit by bit from a fixed, published generator
// (so that keys stored in the book file stay valid in every build), and the
// full key computation.
#include "board/board.h"
#include "eval/eval.h"

std::uint64_t piece_keys[13][64];
std::uint64_t white_key;
std::uint64_t black_key;
std::uint64_t castle_keys[16];
std::uint64_t ep_keys[64];
std::uint64_t stage_keys[4];

namespace {

// The generator instance that fills the key tables.
random_generator key_generator;

// One step of the minimal-standard generator by Schrage's method.
std::int32_t lcg_step(std::int32_t s)
{
    const std::int32_t k = s / 127773;
    s = 16807 * (s - k * 127773) - 2836 * k;
    if (s < 0)
        s += 2147483647;
    return s;
}

// One draw from the shuffle table; returns the integer output last_out.
std::int32_t draw(random_generator& g)
{
    if (g.state <= 0 || g.last_out == 0) {
        g.state = -g.state < 1 ? 1 : -g.state;
        for (int j = 39; j >= 0; --j) {
            g.state = lcg_step(g.state);
            if (j < 32)
                g.shuffle[j] = g.state;
        }
        g.last_out = g.shuffle[0];
    }
    g.state = lcg_step(g.state);
    const int j = g.last_out / 67108864;
    g.last_out = g.shuffle[j];
    g.shuffle[j] = g.state;
    return g.last_out;
}

// A single-precision draw above 0.5 is exactly an output of at least
// 2^30 + 64: the 64 values below that round to 0.5 itself.
int draw_bit(random_generator& g) { return draw(g) >= 1073741888 ? 1 : 0; }

void fill_entry(std::uint64_t& entry)
{
    std::uint32_t upper = 0, lower = 0;
    for (int j = 0; j < 32; ++j) {
        upper |= static_cast<std::uint32_t>(draw_bit(key_generator)) << j;
        lower |= static_cast<std::uint32_t>(draw_bit(key_generator)) << j;
    }
    entry = static_cast<std::uint64_t>(upper) << 32 | lower;
}

}  // namespace

float random_uniform(random_generator& g)
{
    const float r = static_cast<float>(draw(g) * (1.0 / 2147483647.0));
    return r > 0.99999988f ? 0.99999988f : r;
}

float random_uniform(std::int32_t& state)
{
    key_generator.state = state;
    const float r = random_uniform(key_generator);
    state = key_generator.state;
    return r;
}

int random_bit(std::int32_t& state) { return random_uniform(state) > 0.5f ? 1 : 0; }

void init_keys()
{
    key_generator = random_generator{};
    key_generator.state = static_cast<std::int32_t>(0x99E703B5u);
    for (int sq = 0; sq < 64; ++sq)
        piece_keys[0][sq] = 0;
    for (int index = 1; index <= 12; ++index)
        for (int sq = 0; sq < 64; ++sq)
            fill_entry(piece_keys[index][sq]);

    // The side keys are drawn together, bit by bit.
    std::uint32_t w_up = 0, w_lo = 0, b_up = 0, b_lo = 0;
    for (int j = 0; j < 32; ++j) {
        w_up |= static_cast<std::uint32_t>(draw_bit(key_generator)) << j;
        w_lo |= static_cast<std::uint32_t>(draw_bit(key_generator)) << j;
        b_up |= static_cast<std::uint32_t>(draw_bit(key_generator)) << j;
        b_lo |= static_cast<std::uint32_t>(draw_bit(key_generator)) << j;
    }
    white_key = static_cast<std::uint64_t>(w_up) << 32 | w_lo;
    black_key = static_cast<std::uint64_t>(b_up) << 32 | b_lo;

    for (auto& k : castle_keys)
        fill_entry(k);
    for (auto& k : ep_keys)
        fill_entry(k);
    for (auto& k : stage_keys)
        fill_entry(k);
}

std::uint64_t compute_key(position& p)
{
    std::uint64_t key = 0;
    p.material = 0;
    p.piece_count[BLACK] = p.piece_count[WHITE] = 0;
    p.occupied = {0, 0};
    p.of_type = {};
    for (int sq = 0; sq < 64; ++sq) {
        const square s = p.board[sq];
        if (s.type == EMPTY)
            continue;
        p.occupied[s.side] |= square_bit(sq);
        p.of_type[s.type] |= square_bit(sq);
        key ^= piece_keys[key_index(s.type, s.side)][sq];
        if (s.side == p.side_to_move)
            p.material += piece_value[s.type];
        else
            p.material -= piece_value[s.type];
        if (s.type > PAWN)
            ++p.piece_count[s.side];
    }
    key ^= p.side_to_move == WHITE ? white_key : black_key;
    key ^= castle_keys[p.castle_rights & 15];
    key ^= ep_keys[p.ep_square & 63];
    return key;
}
