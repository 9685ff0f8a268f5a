// SPDX-License-Identifier: GPL-3.0-or-later
// A child process driven through pipes, line by line, for protocol tests.
#pragma once

#include <string>
#include <vector>

struct child_process {
    int pid;
    int to_child;    // the child's standard input
    int from_child;  // the child's standard output
    std::string pending;
    std::vector<std::string> lines;  // every line read so far
};

// Starts the program with its arguments in the given folder ("" for the
// current one). Returns false when it cannot be started.
bool start_process(child_process& c, const std::vector<std::string>& argv, const std::string& folder = "");

// Writes one line to the child.
void send_line(child_process& c, const std::string& line);

// Reads lines until one starts with prefix; returns it in *line. Gives up
// after timeout_ms (a guard against a hung child, not a speed test).
bool wait_for(child_process& c, const std::string& prefix, std::string* line, int timeout_ms = 20000);

// Closes the child's input and waits for it; returns its exit status, or -1
// when it had to be killed after timeout_ms.
int finish_process(child_process& c, int timeout_ms = 20000);

// Runs body in a forked copy of the test process, for code that could block
// for good. Returns 1 when body returned true, 0 when false, and -1 when the
// copy died or had to be killed after timeout_ms.
int run_forked(bool (*body)(), int timeout_ms = 20000);
