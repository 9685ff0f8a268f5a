// Stand-in for the hash tables until they land: the sizes the window shows.
#include "board/board.h"
#include "search/search.h"

int hash_size = 262144;
int pawn_size = 65536;
void size_tables(int megabytes)
{
    if (megabytes > 0)
        hash_size = megabytes * 1024 * 1024 / 20 / 2;
}
void alloc_tables() { init_keys(); }
void free_tables() {}
