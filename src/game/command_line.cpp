// SPDX-License-Identifier: GPL-3.0-or-later
// The arguments every program takes.
#include "game/command_line.h"

#include <cstdio>
#include <cstring>

#include "quorvel_version.h"

// Both functions only print and return a number; neither ends the process, so acting on the result
// is left to the caller.
int answer_help_or_version(int argc, char** argv, const char* program, const char* usage)
{
    // With argc of 1, argv[1] is a null pointer, which strcmp must not be given.
    if (argc < 2)
        return -1;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program, QUORVEL_VERSION);
        return 0;
    }
    // Only argv[1] was compared, so "hash 64 --help" also ends here with nothing printed.
    return -1;
}

int unknown_argument(const char* program, const char* argument, bool value_missing)
{
    // For program "p" and argument "x" this prints: p: unknown argument 'x' (p --help lists the
    // arguments).
    std::fprintf(stderr, "%s: %s '%s' (%s --help lists the arguments)\n", program,
                 value_missing ? "no value after" : "unknown argument", argument, program);
    return 2;
}
