// SPDX-License-Identifier: GPL-3.0-or-later
// Ordering a move list by its scores: the stable sort the searches and the
// book builder use, and the selections that settle its first places alone.
#include <cassert>

#include "board/board.h"

void sort_below(move_entry* first, move_entry* last)
{
    assert(first[-1].score >= first->score);
    for (move_entry* e = first + 1; e <= last; ++e) {
        const move_entry held = *e;
        move_entry* gap = e;
        // The entry before first stops every shift: nothing here outscores it.
        while (gap[-1].score < held.score) {
            *gap = gap[-1];
            --gap;
        }
        *gap = held;
    }
}

void select_move(move_entry* entries, int i, int count)
{
    int best = i;
    // Strictly higher only, so that of equal scores the earliest is taken.
    for (int j = i + 1; j < count; ++j)
        if (entries[j].score > entries[best].score)
            best = j;
    const move_entry held = entries[best];
    for (int j = best; j > i; --j)
        entries[j] = entries[j - 1];
    entries[i] = held;
}

void select_two(move_entry* entries, int count)
{
    if (count < 2)
        return;
    // One pass finds the first of the highest scores and the first of the
    // highest among the rest.
    int first = 0, second = 1;
    if (entries[1].score > entries[0].score) {
        first = 1;
        second = 0;
    }
    int top = entries[first].score, next = entries[second].score;
    for (int j = 2; j < count; ++j) {
        const int s = entries[j].score;
        if (s > top) {
            next = top;
            second = first;
            top = s;
            first = j;
        } else if (s > next) {
            next = s;
            second = j;
        }
    }
    // Both move to the front; the others keep their order, those between
    // the two moving up one place and those before both two places.
    const move_entry a = entries[first], b = entries[second];
    const int low = first < second ? first : second, high = first ^ second ^ low;
    for (int j = high; j > low + 1; --j)
        entries[j] = entries[j - 1];
    for (int j = low + 1; j > 1; --j)
        entries[j] = entries[j - 2];
    entries[0] = a;
    entries[1] = b;
}
