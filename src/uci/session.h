// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of the console engine share: the protocol's output, the
// input and its queue of lines a search has seen, the control of the
// running search, and the reading of numbers and options. Only src/uci/
// includes it; uci.h is the engine's face to the rest of the program.
#pragma once

#include <cstdint>
#include <deque>
#include <sstream>
#include <string>

namespace uci {

// A budget no search reaches: the search ends by depth, nodes or "stop".
constexpr std::int64_t NO_CLOCK = std::int64_t{1} << 50;

// What the engine does without its data files, for the notes about them.
constexpr const char* PARAMETERS_UNREAD = "the built-in values are used";
constexpr const char* BOOK_UNREAD = "no book is used";

// ---- Output (input.cpp) -----------------------------------------------------

// Writes a line to the GUI at once.
void say(const std::string& text);
// Writes "info string <text>".
void info_string(const std::string& text);
void info_string_of(const char* text);
// The start of outside input, printable, for a message.
std::string quoted(const std::string& text);

// ---- Input (input.cpp) ------------------------------------------------------

// Lines read from the input descriptor, split by hand so that the search
// can look for a waiting "stop" without blocking. Taken lines are skipped
// by an offset and dropped in bulk, so a long queue costs linear time.
struct line_reader {
    int fd;
    std::string pending;  // bytes read, from start on not yet returned
    std::size_t start;
    bool eof;
    bool dropping;  // inside an over-long line, up to its end
};

extern line_reader input;

// The next line, waiting for it; false at the end of the input.
bool next_line(line_reader& r, std::string& line);

// Microseconds and milliseconds of a steady clock.
std::int64_t now_us();
std::int64_t now_ms();

// ---- Search control (input.cpp) ---------------------------------------------

// What the running search was asked for and what arrived while it ran.
struct search_control {
    bool infinite;             // "go infinite": runs until "stop"
    bool pondering;            // "go ponder" until "ponderhit" or "stop"
    std::int64_t budget;       // ms to use once not pondering
    std::int64_t soft_budget;  // ms after which no iteration starts, or NO_CLOCK
    std::uint64_t node_limit;
    std::int64_t started_us;
    bool stop;
    bool quit;
};

extern search_control control;

// Lines read but not yet run by the command loop, in order.
extern std::deque<std::string> waiting;

// Starts a search's look at the queue from its front.
void start_looking();

// Looks at the next line that arrived during the search; false when none
// is there. With wait, blocks until one comes or the input ends.
bool look_at_line(bool wait);

// The search's clock poll: looks at the lines that arrived, up to a "stop",
// and says whether to stop.
int uci_poll();

// ---- Options (options.cpp) --------------------------------------------------

// The OwnBook option; a new game turns the book back on when it is set.
extern bool own_book;

// The UCI_LimitStrength and UCI_Elo options: the search plays at
// limit_elo while limit_strength is set.
extern bool limit_strength;
extern int limit_elo;

// Reads a whole number in [low, high] into value; false otherwise.
bool parse_number(const std::string& word, long long low, long long high, long long& value);
// The message for a word that is not such a number.
std::string number_fault(const std::string& what, const std::string& word, long long low, long long high);
// Reads a whole number in [low, high]; false, with a message, otherwise.
bool read_number(const std::string& what, const std::string& word, long long low, long long high,
                 long long& value);

// Puts every option at its default, quietly.
void set_default_options();

// The "option" lines of the answer to "uci".
std::string option_lines();

// "setoption name <id> [value <x>]".
void cmd_setoption(std::istringstream& args);

}  // namespace uci
