// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the console tools: command-line options and
// numbers, the memory a process holds, and what a match's score says.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <vector>

// Reads a whole number in [low, high]; false when it is not one.
bool read_int(const char* text, long long low, long long high, long long& value);

// The same for a decimal number ("0.05", "1e-4") from low to high.
bool read_double(const char* text, double low, double high, double& value);

// ---- Command-line options ---------------------------------------------------
//
// A cursor over a tool's command line. Each turn of the loop stands on one
// option; the first call that names it claims it, taking the argument after
// it as its value where it has one:
//
//     option_reader r = start_options(argc, argv);
//     while (next_option(r)) {
//         if (flag(r, "--quiet"))
//             o.quiet = true;
//         else if (value(r, "--log"))
//             o.log_file = r.value;
//         else if (!number(r, "--games", 1, 1000, o.games))
//             unknown_option(r);
//     }
//     return options_end(r);
//
// A problem is told on r.errors and ends the reading: "unknown option X",
// "X needs a value", "bad value for X: V". "--help" or "-h", and
// "--version", in the place of an option end it too.

struct option_reader {
    int argc;
    char** argv;
    int at;             // argv index of the option read, then of its value
    const char* name;   // the option read
    const char* value;  // its value, once taken
    bool help;          // --help was asked for
    bool version;       // --version was asked for
    bool bad;           // a problem was told
    std::FILE* errors;  // where problems are told
};

// How the reading of a command line ended.
enum options_result : int { OPTIONS_READ, OPTIONS_HELP, OPTIONS_VERSION, OPTIONS_BAD };

// A reader before the first option of argv (argv[0] is the program).
option_reader start_options(int argc, char** argv, std::FILE* errors = stderr);

// Moves to the next option; false at the end, at --help or --version, or
// after a problem.
bool next_option(option_reader& r);

// Whether the option read is name, an option without a value.
bool flag(option_reader& r, const char* name);

// Whether the option read is name with its value, which it takes into
// r.value; false for another option, or when no value follows (told: the
// reading ends).
bool value(option_reader& r, const char* name);

// Tells r.value as bad, when ok is false: the reading ends.
void check_value(option_reader& r, bool ok);

// Whether the option read is name, with a whole number in [low, high] as
// its value put into target; a missing or bad value is told (the reading
// ends and target keeps its value).
bool number_value(option_reader& r, const char* name, long long low, long long high, long long& target);

// number_value for a target of any whole-number type (int, unsigned,
// std::int64_t ...), whose range low..high must fit.
template <typename T>
bool number(option_reader& r, const char* name, long long low, long long high, T& target)
{
    long long n = static_cast<long long>(target);
    if (!number_value(r, name, low, high, n))
        return false;
    target = static_cast<T>(n);
    return true;
}

// The same for a decimal number from low to high.
bool decimal(option_reader& r, const char* name, double low, double high, double& target);

// Tells the option read as unknown: the reading ends. Does nothing once a
// problem has been told.
void unknown_option(option_reader& r);

// How the reading ended, once next_option has returned false.
options_result options_end(const option_reader& r);

// What a tool does after reading its options: -1 when it goes on; 0 after
// printing usage on standard output for --help, or the program's name and
// version for --version; 2 after printing usage on standard error for a
// command line it cannot take.
int usage_status(options_result result, const char* program, const char* usage);

// Peak (VmHWM) and current (VmRSS) resident memory of process pid in kB,
// from /proc; both 0 when they cannot be read.
void process_memory(pid_t pid, long& peak_kb, long& resident_kb);

// How resident memory sampled after each game moved, from sample `from` to
// the last: its growth over the earlier and the later half of those games,
// and the verdict. Memory that fills up to a limit (tables and allocator
// pools touched for the first time) grows ever slower and levels off; a
// leak keeps its pace. So the growth is a leak only when the later half
// grew by more than max_growth_kb / 2 (a steady leak of max_growth_kb over
// the whole run) and by at least half as much as the earlier half, over
// at least MEMORY_TREND_GAMES games; with fewer, steady growth is undecided.
constexpr std::size_t MEMORY_TREND_GAMES = 40;

enum memory_verdict : int { MEMORY_FLAT, MEMORY_LEVELS_OFF, MEMORY_UNDECIDED, MEMORY_LEAK };

struct memory_trend {
    long early_kb;  // growth over the earlier half
    long late_kb;   // growth over the later half
    memory_verdict verdict;
};

memory_trend memory_trend_of(const std::vector<long>& resident_kb, std::size_t from, long max_growth_kb);

// A match's result from one engine's side as an Elo difference, with the
// 95 % interval from the spread of the games' points (wins, draws and
// losses each as they came). Infinite where the score is 0 or 1.
struct elo_estimate {
    double score;  // points per game, 0..1
    double elo;
    double low;
    double high;
};

elo_estimate elo_of(int wins, int draws, int losses);

// The sequential probability ratio test of "the difference is elo0"
// against "it is elo1" (logistic Elo), in the usual normal approximation:
// the log-likelihood ratio of the points so far. 0 before the points
// spread at all (no game, or every game the same).
double sprt_llr(int wins, int draws, int losses, double elo0, double elo1);

// The test's bounds for error rates alpha (accepting elo1 when elo0
// holds) and beta: log(beta / (1 - alpha)) and log((1 - beta) / alpha).
struct sprt_bounds {
    double lower;
    double upper;
};

sprt_bounds sprt_bounds_of(double alpha, double beta);

// The test's verdict for an LLR: +1 at or above the upper bound, elo1
// accepted; -1 at or below the lower one, elo0 accepted; 0 go on.
int sprt_verdict(double llr, double alpha, double beta);
