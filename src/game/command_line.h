// SPDX-License-Identifier: GPL-3.0-or-later
// The arguments every program takes: "--help" and "--version".
#pragma once

// Answers "--help" (the usage text) or "--version" when one of them is the
// first argument, on standard output; returns the exit status 0 then, and
// -1 when the arguments hold neither.
int answer_help_or_version(int argc, char** argv, const char* program, const char* usage);

// Reports an argument the program does not take (or, with value_missing,
// one that lacks its value) on standard error, with a pointer to --help;
// returns the exit status for a wrong call, 2.
int unknown_argument(const char* program, const char* argument, bool value_missing = false);
