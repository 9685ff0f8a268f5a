// Small helpers shared by the console tools: command-line numbers, the
// memory a process holds, and what a match's score says.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

// Reads a whole number in [low, high]; false when it is not one.
bool read_int(const char* text, long long low, long long high, long long& value);

// The same for a decimal number ("0.05", "1e-4") from low to high.
bool read_double(const char* text, double low, double high, double& value);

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
