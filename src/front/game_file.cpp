// The game file: five tags and the numbered moves of the game so far.
#include <cstdio>
#include <string>

#include "board/board.h"
#include "front/front.h"
#include "game/game.h"
#include "notation/notation.h"

namespace {

// The result tag of the game in position p; each text starts with a space.
const char* result_text(const position& p)
{
    switch (mate_status(p)) {
    case 1:
        return p.side_to_move == BLACK ? " 1-0 {White Mates}" : " 0-1 {Black Mates}";
    case 2:
        return " 1/2-1/2 {Stalemate}";
    default:
        return p.fifty_count >= 100 ? " 1/2-1/2 {50 moves}" : " adjourned";
    }
}

// Writes the whole game to out; returns false when a write failed.
bool write_game(std::FILE* out)
{
    const char* result = result_text(game.pos);
    const bool human_white = game.human_side != 0;
    std::fprintf(out, "[Event: Chess Match ]");
    std::fprintf(out, "\n[Date: ??.??.???? ]");
    std::fprintf(out, "\n[White: %s ]", human_white ? "Human" : "Quorvel");
    std::fprintf(out, "\n[Black: %s ]", human_white ? "Quorvel" : "Human");
    std::fprintf(out, "\n[Result: %s ]\n\n", result);

    position replay{};
    setup_board(replay, game.start_fen, 'w', 1);
    const int played = game.game_ply - 1 < MAX_GAME_PLY ? game.game_ply - 1 : MAX_GAME_PLY;
    for (int h = 1; h <= played; ++h) {
        const move m = game.move_history[h - 1];
        if (replay.side_to_move == WHITE)
            std::fprintf(out, "%i. ", h / 2 + 1);
        char text[MOVE_TEXT_SIZE];
        print_move(replay, m, text);
        std::fprintf(out, "%s ", text);
        if (h % 8 == 0)
            std::fprintf(out, "\n");
        make_move(replay, m);
    }
    std::fprintf(out, "%s", result);
    return std::ferror(out) == 0;
}

}  // namespace

int save_game(const char* file_name)
{
    // Written beside the file and renamed over it, so that a failed save
    // never leaves half a game where the last good one was.
    const std::string temporary = std::string(file_name) + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return 0;
    const bool written = write_game(out);
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), file_name) != 0) {
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}
