// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the console engine: the table that lists them for "uci"
// and reads "setoption", and the sizing of the tables behind "Hash".
#include "uci/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/book.h"
#include "game/data_path.h"
#include "game/game.h"
#include "search/search.h"
#include "uci/session.h"

namespace uci {

bool own_book = true;
bool limit_strength = false;
int limit_elo = STRENGTH_FULL;  // until the defaults are set

namespace {

constexpr int MAX_HASH_MB = 4096;

// ---- Tables -----------------------------------------------------------------

// Writes to every page of both tables, so that their memory is really there
// before the first search. Untouched, each page costs a page fault the first
// time the search reaches it; a search paying thousands of them runs so
// slowly that its clock checks, which come every so many moves, come far
// too late, and a big table lost games on time.
void commit_tables()
{
    constexpr std::size_t PAGE = 4096;
    const auto touch = [](void* table, std::size_t bytes) {
        volatile unsigned char* b = static_cast<unsigned char*>(table);
        for (std::size_t i = 0; i < bytes; i += PAGE)
            b[i] = b[i];
    };
    touch(hash_table, static_cast<std::size_t>(hash_size) * sizeof(hash_rec));
    touch(pawn_table, static_cast<std::size_t>(pawn_size) * sizeof(pawn_rec));
}

// Sizes both tables from a megabyte figure and commits their memory.
void resize_tables(int megabytes)
{
    size_tables(megabytes);
    commit_tables();
}

// ---- Options ----------------------------------------------------------------

// Tells the GUI which book the BookFile value gives, or why there is none.
// The type is looked at before the file is opened, so that a FIFO never
// holds the engine up.
void answer_book_file(const std::string& value)
{
    const std::string& path = book_file_name;
    struct stat st;
    std::string why;
    if (stat(path.c_str(), &st) != 0)
        why = errno == ENOENT ? "no such file " + quoted(value) : quoted(value) + ": " + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = quoted(value) + " is a folder";
    else if (S_ISFIFO(st.st_mode))
        why = quoted(value) + " is a FIFO";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        why = quoted(value) + " is a device";
    else if (!S_ISREG(st.st_mode))
        why = quoted(value) + " is not a regular file";
    else if (const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd < 0)
        why = quoted(value) + " cannot be read: " + std::strerror(errno);
    else
        close(fd);
    info_string("BookFile: " + (why.empty() ? "the book is " + path : why + "; " + BOOK_UNREAD));
}

const uci_option options[] = {
    {"Hash", uci_option_kind::SPIN, "16", 1, MAX_HASH_MB,
     [](const std::string&, long long mb) { resize_tables(static_cast<int>(mb)); }, nullptr, false},
    // The engine ponders when the GUI says "go ponder"; the option only
    // tells the GUI that it may.
    {"Ponder", uci_option_kind::CHECK, "false", 0, 1, [](const std::string&, long long) {}, nullptr, false},
    {"OwnBook", uci_option_kind::CHECK, "true", 0, 1,
     [](const std::string&, long long on) {
         own_book = on != 0;
         game.book_on = own_book ? 1 : 0;
     },
     nullptr, false},
    {"BookFile", uci_option_kind::STRING, "open_bk.dat", 0, 0,
     // A name the current folder lacks is looked for as the default book is.
     [](const std::string& name, long long) { book_file_name = data_file(name); }, answer_book_file, false},
    {"MultiPV", uci_option_kind::SPIN, "1", 1, MAX_LINES,
     [](const std::string&, long long lines) { multi_pv = static_cast<int>(lines); }, nullptr, false},
    {"Threads", uci_option_kind::SPIN, "1", 1, MAX_THREADS,
     [](const std::string&, long long threads) { search_threads = static_cast<int>(threads); }, nullptr,
     false},
    // The playing strength: UCI_Elo counts only while UCI_LimitStrength is
    // set; full strength is the limit off.
    {"UCI_LimitStrength", uci_option_kind::CHECK, "false", 0, 1,
     [](const std::string&, long long on) { limit_strength = on != 0; }, nullptr, false},
    {"UCI_Elo", uci_option_kind::SPIN, "1500", STRENGTH_LOWEST, STRENGTH_HIGHEST,
     [](const std::string&, long long elo) { limit_elo = static_cast<int>(elo); }, nullptr, true},
};

std::string lower_case(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Checks the value for the option and applies it; false, with a message,
// when the value does not fit.
bool set_option(const uci_option& o, const std::string& value)
{
    long long number = 0;
    switch (o.kind) {
    case uci_option_kind::SPIN:
        if (o.clamps && parse_number(value, LLONG_MIN, LLONG_MAX, number) &&
            (number < o.low || number > o.high)) {
            const long long given = number;
            number = std::clamp(number, o.low, o.high);
            info_string(std::string(o.name) + " " + std::to_string(given) + " is outside " +
                        std::to_string(o.low) + "-" + std::to_string(o.high) + "; " + std::to_string(number) +
                        " is used");
            break;
        }
        if (!read_number(o.name, value, o.low, o.high, number))
            return false;
        break;
    case uci_option_kind::CHECK:
        if (lower_case(value) != "true" && lower_case(value) != "false") {
            info_string(std::string(o.name) + " must be true or false, not " + quoted(value));
            return false;
        }
        number = lower_case(value) == "true";
        break;
    case uci_option_kind::STRING:
        if (value.empty()) {
            info_string(std::string(o.name) + " needs a value");
            return false;
        }
        break;
    }
    o.apply(value, number);
    return true;
}

}  // namespace

bool parse_number(const std::string& word, long long low, long long high, long long& value)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno || v < low || v > high)
        return false;
    value = v;
    return true;
}

std::string number_fault(const std::string& what, const std::string& word, long long low, long long high)
{
    return what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
           quoted(word);
}

bool read_number(const std::string& what, const std::string& word, long long low, long long high,
                 long long& value)
{
    if (parse_number(word, low, high, value))
        return true;
    info_string(number_fault(what, word, low, high));
    return false;
}

void set_default_options()
{
    for (const uci_option& o : options)
        set_option(o, o.default_value);  // the Hash option sizes the tables
}

std::string option_lines()
{
    std::string text;
    for (const uci_option& o : options) {
        text += "\noption name " + std::string(o.name) + " type " + uci_option_type(o.kind) + " default " +
                o.default_value;
        if (o.kind == uci_option_kind::SPIN)
            text += " min " + std::to_string(o.low) + " max " + std::to_string(o.high);
    }
    return text;
}

// "setoption name <id> [value <x>]": names in any case; the value without
// the spaces around it, true and false in any case.
void cmd_setoption(std::istringstream& args)
{
    std::string word, name, value;
    args >> word;
    if (word != "name") {
        info_string("setoption needs: name <id> [value <x>]");
        return;
    }
    while (args >> word && word != "value")
        name += (name.empty() ? "" : " ") + word;
    std::getline(args, value);
    const char* const blanks = " \t\r";
    const std::size_t first = value.find_first_not_of(blanks);
    value = first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(blanks) - first + 1);
    for (const uci_option& o : options)
        if (lower_case(o.name) == lower_case(name)) {
            if (set_option(o, value) && o.answer)
                o.answer(value);
            return;
        }
    info_string("unknown option " + quoted(name));
}

}  // namespace uci

std::span<const uci_option> uci_options() { return uci::options; }

const char* uci_option_type(uci_option_kind kind)
{
    static const char* const kinds[] = {"spin", "check", "string"};
    return kinds[static_cast<int>(kind)];
}
