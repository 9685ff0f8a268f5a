#include "board/board.h"
int main() { init_keys(); init_line_tables(); return 0; }
