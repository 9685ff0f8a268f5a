// Fuzz target: the move reader on positions reached by play the input
// chooses. The input is up to 80 move-choice bytes ended by a zero byte,
// then the typed text. A move read must be a generated, legal move of the
// position, and both its coordinate form and its long algebraic form must
// read back as the same move.
#include <cstring>
#include <string>

#include "board/board.h"
#include "fuzz_util.h"
#include "notation/notation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_init();
    byte_reader in{data, size, 0};
    const position p = play_from_bytes(in, 80);

    // The text exactly as typed, up to its first NUL; the reader must not
    // look past the terminator, which the sanitizer sees because the
    // buffer ends right behind it.
    const std::size_t n = in.left();
    char* text = new char[n + 1];
    std::memcpy(text, in.rest(), n);
    text[n] = '\0';
    const move m = parse_move(p, text);
    delete[] text;

    if (m == NULL_MOVE)
        return 0;
    FUZZ_CHECK(is_legal_move(p, m), position_to_fen(p) + " read move " + coordinate_text(m));

    const std::string coords = coordinate_text(m);
    FUZZ_CHECK(parse_move(p, coords.c_str()) == m, position_to_fen(p) + " coordinates " + coords);
    FUZZ_CHECK(parse_coordinate_move(p, coords.c_str()) == m, position_to_fen(p) + " strict " + coords);

    const std::string written = move_text(p, m);
    FUZZ_CHECK(!written.empty(), position_to_fen(p) + " move " + coords + " not written");
    FUZZ_CHECK(parse_move(p, written.c_str()) == m, position_to_fen(p) + " written " + written);

    position after = p;
    make_move(after, m);
    std::string why;
    FUZZ_CHECK(position_is_ok(after, &why), position_to_fen(p) + " after " + coords + ": " + why);
    return 0;
}
