// Small helpers shared by the console tools: command-line numbers and the
// memory a process holds.
#pragma once

#include <sys/types.h>

// Reads a whole number in [low, high]; false when it is not one.
bool read_int(const char* text, long long low, long long high, long long& value);

// Peak (VmHWM) and current (VmRSS) resident memory of process pid in kB,
// from /proc; both 0 when they cannot be read.
void process_memory(pid_t pid, long& peak_kb, long& resident_kb);
