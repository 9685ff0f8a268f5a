// SPDX-License-Identifier: GPL-3.0-or-later
// Engine processes for quorvel-match.
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

// The wall clock in milliseconds, steady against clock changes.
std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The command line split at blanks.
std::vector<std::string> split_words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Starts the engine (argv) in folder, or the current folder when it is
// empty; false when it cannot be started.
bool start_engine(engine_proc& e, const std::string& folder)
{
    // Close-on-exec from the start: another worker's engine, forked at the
    // same moment, must not inherit these pipes, or this engine would never
    // see the end of its input.
    int in[2], out[2];
    if (e.argv.empty() || pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        return false;
    }
    if (pid == 0) {
        // dup2 leaves the copies open across exec.
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : e.argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    e.pid = pid;
    e.to_engine = in[1];
    e.from_engine = out[0];
    e.pending.clear();
    e.eof = false;
    e.recent.clear();
    return true;
}

// Writes one line to the engine; false when the engine has gone.
bool send(engine_proc& e, const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(e.to_engine, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the next line the engine writes, waiting until deadline (a now_ms time).
read_status read_line(engine_proc& e, std::string& line, std::int64_t deadline)
{
    for (;;) {
        const std::size_t nl = e.pending.find('\n');
        if (nl != std::string::npos) {
            line = e.pending.substr(0, nl);
            e.pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            e.recent.push_back(line);
            if (e.recent.size() > 8)
                e.recent.erase(e.recent.begin());
            return LINE_READ;
        }
        if (e.eof)
            return ENGINE_GONE;
        const std::int64_t left = deadline - now_ms();
        if (left <= 0)
            return TIMED_OUT;
        pollfd p{e.from_engine, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1000000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;  // the deadline is checked above
        char buf[4096];
        const ssize_t n = read(e.from_engine, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            e.eof = true;
        else
            e.pending.append(buf, static_cast<std::size_t>(n));
    }
}

// Reads lines until one starts with prefix, which goes into *found; says
// why it stopped otherwise (a time-out, or the engine gone).
read_status wait_for(engine_proc& e, const std::string& prefix, std::string* found, std::int64_t deadline)
{
    for (;;) {
        std::string line;
        const read_status r = read_line(e, line, deadline);
        if (r != LINE_READ)
            return r;
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (found)
                *found = line;
            return LINE_READ;
        }
    }
}

// Whether the engine process has exited; reaps it when it has.
bool engine_exited(engine_proc& e)
{
    if (e.pid <= 0)
        return true;
    int status = 0;
    if (waitpid(e.pid, &status, WNOHANG) == e.pid) {
        e.pid = -1;
        return true;
    }
    return false;
}

// Ends the engine: "quit", then a kill when it does not leave within the
// grace period. Returns true when it left by itself.
bool stop_engine(engine_proc& e, bool ask_first)
{
    bool clean = false;
    if (e.pid > 0) {
        if (ask_first)
            send(e, "quit");
        close(e.to_engine);
        const std::int64_t deadline = now_ms() + (ask_first ? 5000 : 0);
        int status = 0;
        for (;;) {
            if (waitpid(e.pid, &status, WNOHANG) == e.pid) {
                clean = ask_first && WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            if (now_ms() >= deadline) {
                kill(e.pid, SIGKILL);
                waitpid(e.pid, &status, 0);
                break;
            }
            // Drain its output so that it never blocks on a full pipe.
            char buf[4096];
            pollfd p{e.from_engine, POLLIN, 0};
            if (poll(&p, 1, 10) > 0 && read(e.from_engine, buf, sizeof buf) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else if (e.to_engine >= 0) {
        close(e.to_engine);
    }
    if (e.from_engine >= 0)
        close(e.from_engine);
    e.pid = -1;
    e.to_engine = e.from_engine = -1;
    return clean;
}
