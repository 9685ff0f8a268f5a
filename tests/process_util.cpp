// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

// Runs a child process behind two pipes, with time limits on reading and on the final wait. A
// started child is fed with send_line and read with wait_for, which keeps surplus bytes in pending
// between calls. finish_process comes last, since it closes both pipe ends and reaps the child.
// True from start_process only means that the fork worked: a failed chdir or execv shows up later
// as exit status 127. run_forked stands apart and uses no pipes.
bool start_process(child_process& c, const std::vector<std::string>& argv, const std::string& folder)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // If the child kept its own copy of this write end, closing to_child in the parent would
        // never give it end of input.
        close(in[1]);
        close(out[0]);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Applies to the whole test process: writing to a child that has died now fails with an error,
    // on which send_line gives up, instead of killing the tests.
    signal(SIGPIPE, SIG_IGN);
    c = child_process{static_cast<int>(pid), in[1], out[0], {}, {}};
    return true;
}

void send_line(child_process& c, const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(c.to_child, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

bool wait_for(child_process& c, const std::string& prefix, std::string* line, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::size_t nl;
        // Lines already buffered are examined before the clock, so they match even with timeout_ms
        // 0. The first match ends the search and leaves later lines in pending for the next call.
        while ((nl = c.pending.find('\n')) != std::string::npos) {
            std::string l = c.pending.substr(0, nl);
            c.pending.erase(0, nl + 1);
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            c.lines.push_back(l);
            if (l.compare(0, prefix.size(), prefix) == 0) {
                if (line)
                    *line = l;
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            return false;
        pollfd p{c.from_child, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = read(c.from_child, buf, sizeof buf);
        if (n <= 0)
            return false;
        c.pending.append(buf, static_cast<std::size_t>(n));
    }
}

int finish_process(child_process& c, int timeout_ms)
{
    close(c.to_child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        // Keep draining its output so that it never blocks on a full pipe.
        char buf[4096];
        pollfd p{c.from_child, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(c.from_child, buf, sizeof buf) <= 0)
            p.revents = 0;
        const pid_t r = waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(c.pid, SIGKILL);
            waitpid(c.pid, &status, 0);
            close(c.from_child);
            return -1;
        }
    }
    close(c.from_child);
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_forked(bool (*body)(), int timeout_ms)
{
    // fork copies unflushed text, which the copy could print a second time if body flushes stdout.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        _exit(body() ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
    // A true body exits with 0 and gives 1 - 0 = 1, a false one exits with 1 and gives 0; a signal
    // or a status such as 3 gives -1.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? 1 - WEXITSTATUS(status) : -1;
}
