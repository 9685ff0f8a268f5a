// SPDX-License-Identifier: GPL-3.0-or-later
// The engine processes of quorvel-match: started with pipes to their
// standard input and output, written to and read from line by line with
// deadlines, and ended with "quit" or a kill. Both engine protocols (UCI
// and xboard) talk through these.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// One engine process and its pipes.
struct engine_proc {
    std::vector<std::string> argv;
    pid_t pid = -1;
    int to_engine = -1;
    int from_engine = -1;
    std::string pending;  // bytes read but not yet returned as lines
    bool eof = false;
    std::vector<std::string> recent;  // the last lines it wrote, for fault reports
};

// The wall clock in milliseconds, steady against clock changes.
std::int64_t now_ms();

// The command line split at blanks.
std::vector<std::string> split_words(const std::string& text);

// Starts the engine (argv) in folder, or the current folder when it is
// empty; false when it cannot be started.
bool start_engine(engine_proc& e, const std::string& folder);

// Writes one line to the engine; false when the engine has gone.
bool send(engine_proc& e, const std::string& line);

enum read_status { LINE_READ, TIMED_OUT, ENGINE_GONE };

// Reads the next line the engine writes, waiting until deadline (a now_ms time).
read_status read_line(engine_proc& e, std::string& line, std::int64_t deadline);

// Reads lines until one starts with prefix, which goes into *found; says
// why it stopped otherwise (a time-out, or the engine gone).
read_status wait_for(engine_proc& e, const std::string& prefix, std::string* found, std::int64_t deadline);

// Whether the engine process has exited; reaps it when it has.
bool engine_exited(engine_proc& e);

// Ends the engine: "quit", then a kill when it does not leave within the
// grace period. Returns true when it left by itself.
bool stop_engine(engine_proc& e, bool ask_first);
