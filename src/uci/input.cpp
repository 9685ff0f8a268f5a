// SPDX-License-Identifier: GPL-3.0-or-later
// The console engine's input and output: the line reader, the queue of
// lines that arrive while a search runs, and the search control that reads
// them without blocking the search.
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "search/search.h"
#include "uci/session.h"

namespace uci {

namespace {

// The longest input line taken: a "position" with a game of over 16,000
// half-moves. Longer lines are dropped whole.
constexpr std::size_t MAX_LINE_BYTES = 100000;
// Characters of outside input quoted in a message.
constexpr std::size_t QUOTED_CHARS = 40;

}  // namespace

// ---- Output -----------------------------------------------------------------

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void info_string(const std::string& text) { say("info string " + text); }
void info_string_of(const char* text) { info_string(text); }

// The start of outside input, printable, for a message.
std::string quoted(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < QUOTED_CHARS; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += std::isprint(c) ? static_cast<char>(c) : '?';
    }
    if (text.size() > QUOTED_CHARS)
        out += "...";
    return out;
}

// ---- Input ------------------------------------------------------------------

line_reader input{0, {}, 0, false, false};

namespace {

void drop_taken(line_reader& r)
{
    if (r.start == r.pending.size()) {
        r.pending.clear();
        r.start = 0;
    } else if (r.start > 65536 && 2 * r.start > r.pending.size()) {
        r.pending.erase(0, r.start);
        r.start = 0;
    }
}

void say_too_long(const std::string& text, std::size_t at)
{
    info_string("input line longer than " + std::to_string(MAX_LINE_BYTES) +
                " bytes ignored: " + quoted(text.substr(at, QUOTED_CHARS + 1)));
}

// Takes a complete line out of the pending bytes.
bool take_line(line_reader& r, std::string& line)
{
    for (;;) {
        const std::size_t nl = r.pending.find('\n', r.start);
        if (r.dropping) {
            if (nl == std::string::npos) {
                r.pending.clear();
                r.start = 0;
                return false;
            }
            r.start = nl + 1;
            r.dropping = false;
            continue;
        }
        const std::size_t end = nl == std::string::npos ? r.pending.size() : nl;
        if (end - r.start > MAX_LINE_BYTES) {
            say_too_long(r.pending, r.start);
            if (nl == std::string::npos) {
                r.dropping = !r.eof;
                r.pending.clear();
                r.start = 0;
                return false;
            }
            r.start = nl + 1;
            continue;
        }
        if (nl == std::string::npos && (!r.eof || r.start == r.pending.size())) {
            drop_taken(r);
            return false;  // a last line without its line break is taken at the end
        }
        line.assign(r.pending, r.start, end - r.start);
        r.start = nl == std::string::npos ? r.pending.size() : nl + 1;
        drop_taken(r);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
}

// Reads what is available; with wait, blocks until something arrives.
void read_available(line_reader& r, bool wait)
{
    if (r.eof)
        return;
    pollfd p{r.fd, POLLIN, 0};
    if (poll(&p, 1, wait ? -1 : 0) <= 0)
        return;
    char buf[65536];
    const ssize_t n = read(r.fd, buf, sizeof buf);
    if (n <= 0)
        r.eof = true;
    else
        r.pending.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

bool next_line(line_reader& r, std::string& line)
{
    while (!take_line(r, line)) {
        if (r.eof)
            return false;
        read_available(r, true);
    }
    return true;
}

// ---- Clock ------------------------------------------------------------------

std::int64_t now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t now_ms() { return now_us() / 1000; }

// ---- Search control ---------------------------------------------------------

search_control control;

// Lines read but not yet run by the command loop, in order. A search
// looks at them as they arrive: it answers "isready" and obeys "stop" and
// "ponderhit" (leaving the line empty), and leaves every other command to
// run after it. A "go" among them ends the search as a "stop" would: the
// GUI has moved on without one, and the lines after it belong to the new
// search, which looks at them in its turn. "quit" is obeyed at once.
std::deque<std::string> waiting;

namespace {

std::size_t looked_at;  // lines of waiting the running search has seen

// Whether a line the search has not seen is there, reading it if need be;
// with wait, blocks until one comes or the input ends.
bool unseen_line(bool wait)
{
    if (looked_at < waiting.size())
        return true;
    std::string line;
    if (!take_line(input, line)) {
        if (wait) {
            if (!next_line(input, line))
                return false;
        } else {
            read_available(input, false);
            if (!take_line(input, line))
                return false;
        }
    }
    waiting.push_back(std::move(line));
    return true;
}

}  // namespace

void start_looking() { looked_at = 0; }

// The end of the input ends the search as "quit" does.
bool look_at_line(bool wait)
{
    if (!unseen_line(wait)) {
        if (input.eof)
            control.stop = control.quit = true;
        return false;
    }
    std::string& line = waiting[looked_at++];
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") {
        control.stop = control.quit = true;
        return true;
    }
    if (command == "go") {
        // The go waits for the loop; this search ends with its bestmove,
        // and nothing after the go is looked at until the new one starts.
        control.stop = true;
        return true;
    }
    if (command != "stop" && command != "isready" && command != "ponderhit")
        return true;
    if (command == "stop") {
        control.stop = true;
    } else if (command == "isready") {
        say("readyok");
    } else if (control.pondering) {
        // ponderhit: the expected move was played, and the search goes on
        // under the clock, its budget counted from now.
        control.pondering = false;
        if (!control.infinite) {
            clock_began = now_ms() - search_start;
            time_limit = clock_began + control.budget;
            soft_time_limit = clock_began + control.soft_budget;
        }
    }
    line.clear();
    return true;
}

int uci_poll()
{
    while (!control.stop && look_at_line(false)) {
    }
    if (control.node_limit && searched_nodes() >= control.node_limit)
        control.stop = true;
    return control.stop ? 1 : 0;
}

}  // namespace uci
