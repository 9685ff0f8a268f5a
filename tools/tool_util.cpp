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
