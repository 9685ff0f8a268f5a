// Small helpers shared by the console tools: command-line numbers and the
// memory a process holds.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

// Reads a whole number in [low, high]; false when it is not one.
bool read_int(const char* text, long long low, long long high, long long& value);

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
