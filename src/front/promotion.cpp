// SPDX-License-Identifier: GPL-3.0-or-later
// The promotion picker: a pawn clicked or dropped on its last rank asks
// which piece it becomes, in a column of four squares over the board.
#include <algorithm>

#include "board/board.h"
#include "front/front.h"
#include "game/game.h"

#include <allegro.h>

namespace {

// The pieces in the picker's order, from the promotion square inward.
constexpr int CHOICES[4] = {QUEEN, ROOK, BISHOP, KNIGHT};

// The promotion the picker asks about; NO_SQUARE while it is closed.
int picker_from = NO_SQUARE;
int picker_to = NO_SQUARE;

// The frame round the picker and between its squares.
constexpr int FRAME_WIDTH = 2;

// The screen column and row of a board square in the current orientation.
void screen_of_square(int sq, int* col, int* row)
{
    *col = game.orientation == -1 ? 7 - file_of(sq) : file_of(sq);
    *row = game.orientation == -1 ? rank_of(sq) : 7 - rank_of(sq);
}

// The screen column of the picker and the rows of its four squares: from
// the promotion square toward the middle of the board.
void picker_rows(int* col, int rows[4])
{
    int row = 0;
    screen_of_square(picker_to, col, &row);
    const int step = row < 4 ? 1 : -1;
    for (int i = 0; i < 4; ++i)
        rows[i] = row + step * i;
}

}  // namespace

bool promotion_move(int from, int to)
{
    if (from < 0 || from > 63 || to < 0 || to > 63)
        return false;
    for (const move m : legal_moves(game.pos))
        if (move_from(m) == from && move_to(m) == to && move_has(m, PROMOTION))
            return true;
    return false;
}

void open_promotion_picker(int from, int to)
{
    picker_from = from;
    picker_to = to;
    draw_promotion_picker();
}

void close_promotion_picker() { picker_from = picker_to = NO_SQUARE; }

bool promotion_picker_open() { return picker_to != NO_SQUARE; }

int promotion_picker_square() { return picker_to; }

int promotion_choice(int x, int y)
{
    if (!promotion_picker_open() || x < BOARD_MARGIN || y < BOARD_MARGIN)
        return EMPTY;
    const int c = (x - BOARD_MARGIN) / SQUARE_SIZE, r = (y - BOARD_MARGIN) / SQUARE_SIZE;
    int col = 0, rows[4];
    picker_rows(&col, rows);
    if (c != col)
        return EMPTY;
    for (int i = 0; i < 4; ++i)
        if (rows[i] == r)
            return CHOICES[i];
    return EMPTY;
}

char promotion_letter(int type)
{
    switch (type) {
    case KNIGHT: return 'n';
    case BISHOP: return 'b';
    case ROOK: return 'r';
    default: return 'q';
    }
}

void draw_promotion_picker()
{
    if (!promotion_picker_open() || !front.pieces)
        return;
    const int side = game.pos.side_to_move;
    int col = 0, rows[4];
    picker_rows(&col, rows);
    const int x = SQUARE_SIZE * col + BOARD_MARGIN;
    int top = SQUARE_SIZE * 8, bottom = 0;
    // Each choice on a light square, whatever colour the square below has.
    for (int i = 0; i < 4; ++i) {
        const int y = SQUARE_SIZE * rows[i] + BOARD_MARGIN;
        BITMAP* image = static_cast<BITMAP*>(front.pieces[square_object(CHOICES[i], side, 0)].dat);
        blit(image, front.board_area, 0, 0, x, y, SQUARE_SIZE, SQUARE_SIZE);
        for (int inset = 0; inset < FRAME_WIDTH / 2; ++inset)
            rect(front.board_area, x + inset, y + inset, x + SQUARE_SIZE - 1 - inset,
                 y + SQUARE_SIZE - 1 - inset, front.target_colour);
        top = std::min(top, y);
        bottom = std::max(bottom, y + SQUARE_SIZE - 1);
    }
    for (int inset = 0; inset < FRAME_WIDTH; ++inset)
        rect(front.board_area, x + inset, top + inset, x + SQUARE_SIZE - 1 - inset, bottom - inset,
             front.target_colour);
    touch(front.board_area, x, top, SQUARE_SIZE, bottom - top + 1);
}
