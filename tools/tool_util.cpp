// Small helpers shared by the console tools.
#include "tool_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool read_int(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (!*text || *end != '\0' || errno || v < low || v > high)
        return false;
    value = v;
    return true;
}

void process_memory(pid_t pid, long& peak_kb, long& resident_kb)
{
    peak_kb = resident_kb = 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak_kb = std::strtol(line + 6, nullptr, 10);
        else if (std::strncmp(line, "VmRSS:", 6) == 0)
            resident_kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
}

memory_trend memory_trend_of(const std::vector<long>& resident_kb, std::size_t from, long max_growth_kb)
{
    memory_trend t{0, 0, MEMORY_FLAT};
    if (resident_kb.empty() || from >= resident_kb.size() - 1)
        return t;
    const std::size_t last = resident_kb.size() - 1;
    const std::size_t middle = from + (last - from) / 2;
    t.early_kb = resident_kb[middle] - resident_kb[from];
    t.late_kb = resident_kb[last] - resident_kb[middle];
    if (t.early_kb + t.late_kb <= max_growth_kb)
        t.verdict = MEMORY_FLAT;
    else if (2 * t.late_kb <= max_growth_kb || 2 * t.late_kb < t.early_kb)
        t.verdict = MEMORY_LEVELS_OFF;
    else if (last - from < MEMORY_TREND_GAMES)
        t.verdict = MEMORY_UNDECIDED;
    else
        t.verdict = MEMORY_LEAK;
    return t;
}
