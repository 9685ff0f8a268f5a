// SPDX-License-Identifier: GPL-3.0-or-later
// The options of the console engine: one table, whose rows both print the
// "option" lines of the answer to "uci" and read "setoption".
#pragma once

#include <span>
#include <string>

enum class uci_option_kind { SPIN, CHECK, STRING };

// One UCI option: what "uci" lists and what "setoption" accepts. apply gets
// a checked value: the text, and for a spin its number, for a check 0 or 1.
// answer, when there is one, tells the GUI what a setoption of it came to.
// A spin that clamps takes a number outside its range as the nearest end,
// saying so; the others refuse it.
struct uci_option {
    const char* name;
    uci_option_kind kind;
    const char* default_value;
    long long low, high;  // a spin's range
    void (*apply)(const std::string& text, long long number);
    void (*answer)(const std::string& text);
    bool clamps;
};

// Every option of the engine, in the order "uci" lists them.
std::span<const uci_option> uci_options();

// The UCI type word of an option: "spin", "check" or "string".
const char* uci_option_type(uci_option_kind kind);
