// SPDX-License-Identifier: GPL-3.0-or-later
// The xboard protocol for quorvel-match.
#include "xboard_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "notation/notation.h"

namespace {

// Whether text is a whole number, with an optional sign.
bool is_integer(const std::string& text)
{
    // A sign is skipped only with something after it, so "-" alone fails the digit test.
    std::size_t i = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Whether text starts with prefix, ignoring case.
bool starts_with_nocase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The pairs of a feature line after "feature": NAME=VALUE or NAME="VALUE".
std::vector<std::pair<std::string, std::string>> read_features(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> features;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i >= text.size())
            break;
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string name = text.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        if (i < text.size() && text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            // A value whose closing quote is missing runs to the end of the line.
            const std::size_t end = close == std::string::npos ? text.size() : close;
            value = text.substr(i + 1, end - i - 1);
            i = close == std::string::npos ? text.size() : close + 1;
        } else {
            const std::size_t end = std::min(text.find_first_of(" \t", i), text.size());
            value = text.substr(i, end - i);
            i = end;
        }
        features.emplace_back(name, value);
    }
    return features;
}

// The number of a feature's value; 0 for anything else.
int feature_flag(const std::string& value) { return std::atoi(value.c_str()); }

}  // namespace

// The first test that matches decides. A line that fits none stays XBOARD_NOISE, as does a known
// word without its argument, such as "move" alone.
xboard_line parse_xboard_line(const std::string& line)
{
    xboard_line x;
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return x;
    const std::string& first = words[0];
    if (first == "move" && words.size() >= 2) {
        x.kind = XBOARD_MOVE;
        x.move = words[1];
    } else if (words.size() >= 3 && words[1] == "..." && !first.empty() &&
               std::isdigit(static_cast<unsigned char>(first[0]))) {
        // "12. ... e7e5", the older form of a move.
        x.kind = XBOARD_MOVE;
        x.move = words[2];
    } else if (words.size() >= 2 && first.size() > 3 && first.compare(first.size() - 3, 3, "...") == 0 &&
               std::isdigit(static_cast<unsigned char>(first[0]))) {
        x.kind = XBOARD_MOVE;  // "12... e7e5"
        x.move = words[1];
    } else if (starts_with_nocase(line, "my move is") && words.size() >= 4) {
        x.kind = XBOARD_MOVE;  // "My move is: e7e5", "my move is : e7e5"
        // The last word is the move whether or not the colon stands apart, which a fixed index
        // would miss.
        x.move = words.back();
    } else if (first == "feature") {
        x.kind = XBOARD_FEATURES;
        x.features = read_features(line.substr(line.find("feature") + 7));
    } else if (first == "pong" && words.size() >= 2 && is_integer(words[1])) {
        x.kind = XBOARD_PONG;
        x.pong = std::atol(words[1].c_str());
    } else if (first == "resign") {
        x.kind = XBOARD_RESIGN;
    } else if (first == "1-0" || first == "0-1" || first == "1/2-1/2") {
        x.kind = XBOARD_RESULT;
        x.result = first == "1-0" ? 1 : first == "0-1" ? -1 : 0;
        // The comment runs from the first '{' to the last '}', so braces inside it are kept;
        // without a closing one it runs to the end of the line.
        const std::size_t open = line.find('{'), close = line.rfind('}');
        if (open != std::string::npos)
            x.text = line.substr(
                open + 1, (close == std::string::npos || close < open ? line.size() : close) - open - 1);
    } else if (starts_with_nocase(line, "illegal move")) {
        x.kind = XBOARD_ILLEGAL;
        x.text = line;
    } else if (starts_with_nocase(line, "error")) {
        x.kind = XBOARD_ERROR;
        x.text = line;
    } else if (words.size() >= 4 && is_integer(first) && is_integer(words[1])) {
        x.kind = XBOARD_THINKING;  // "  9  -13  4  52391  e7-e5 Nb1-c3 ..."
    }
    return x;
}

std::string xboard_option_name(const std::string& feature_value)
{
    // Only a dash after a space ends the name, so "Null-Move -check 1" gives "Null-Move"; with no
    // " -" the whole value is the name.
    const std::size_t dash = feature_value.find(" -");
    std::string name = feature_value.substr(0, dash);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// A fixed move time overrides base and increment. It is cut to whole seconds, but not below one:
// 2500 ms gives "st 2", 300 ms "st 1".
std::string xboard_level(int moves_per_control, std::int64_t base_ms, std::int64_t increment_ms,
                         std::int64_t movetime_ms)
{
    if (movetime_ms > 0)
        return "st " + std::to_string(std::max<std::int64_t>(1, movetime_ms / 1000));
    // The base in minutes, or minutes:seconds; at least a second.
    const std::int64_t seconds = std::max<std::int64_t>(1, base_ms / 1000);
    std::string base = std::to_string(seconds / 60);
    // The seconds are padded to two digits: 65000 ms gives "1:05", while 60000 ms gives just "1".
    if (seconds % 60) {
        char s[8];
        std::snprintf(s, sizeof s, ":%02d", static_cast<int>(seconds % 60));
        base += s;
    }
    char inc[32];
    std::snprintf(inc, sizeof inc, "%g", static_cast<double>(increment_ms) / 1000.0);
    return "level " + std::to_string(moves_per_control) + " " + base + " " + inc;
}

bool xboard_sync(engine_proc& e, xboard_state& s, std::int64_t deadline)
{
    std::string line;
    if (!s.ping) {
        for (;;) {
            // A timeout is the good outcome here: 200 ms without a line. Each line read starts the
            // 200 ms again, and deadline keeps a talkative engine from holding the loop for ever.
            const read_status r = read_line(e, line, std::min(deadline, now_ms() + 200));
            if (r == ENGINE_GONE)
                return false;
            if (r == TIMED_OUT)
                return true;
        }
    }
    // A new number each time tells this pong from a late one: once "ping 4" is sent, "pong 3" is
    // read and dropped.
    ++s.pings;
    if (!send(e, "ping " + std::to_string(s.pings)))
        return false;
    for (;;) {
        if (read_line(e, line, deadline) != LINE_READ)
            return false;
        const xboard_line x = parse_xboard_line(line);
        if (x.kind == XBOARD_PONG && x.pong == s.pings)
            return true;
    }
}

bool xboard_open(engine_proc& e, xboard_state& s, const std::string& folder,
                 const std::vector<std::string>& settings, std::vector<std::string>& notes)
{
    // An engine that offers nothing keeps the defaults: time and reuse on, the rest off, so it
    // gets plain coordinate moves and no ping.
    s = xboard_state{};
    if (!start_engine(e, folder))
        return false;
    if (!send(e, "xboard") || !send(e, "protover 2")) {
        stop_engine(e, false);
        return false;
    }
    // An engine of version 1 says nothing: two seconds, as xboard gives
    // it; "done=0" asks for longer.
    std::int64_t deadline = now_ms() + 2000;
    for (bool done = false; !done;) {
        std::string line;
        const read_status r = read_line(e, line, deadline);
        // Silence is no failure: the engine is used with the features read so far.
        if (r == TIMED_OUT)
            break;
        if (r == ENGINE_GONE) {
            stop_engine(e, false);
            return false;
        }
        const xboard_line x = parse_xboard_line(line);
        if (x.kind != XBOARD_FEATURES)
            continue;
        // Pairs behind "done=1" on the same line still count, as done is tested only when the
        // whole line has been worked through.
        for (const auto& [name, value] : x.features) {
            if (name == "done") {
                if (feature_flag(value) == 1)
                    done = true;
                else
                    deadline = now_ms() + 10000;
                continue;
            }
            if (name == "usermove")
                s.usermove = feature_flag(value) == 1;
            else if (name == "ping")
                s.ping = feature_flag(value) == 1;
            else if (name == "memory")
                s.memory = feature_flag(value) == 1;
            else if (name == "smp")
                s.smp = feature_flag(value) == 1;
            else if (name == "san")
                s.san = feature_flag(value) == 1;
            else if (name == "time")
                s.time = feature_flag(value) == 1;
            else if (name == "reuse")
                s.reuse = feature_flag(value) == 1;
            else if (name == "option")
                s.options.push_back(xboard_option_name(value));
            // Names not handled above are accepted too, without effect here; only done goes
            // unanswered.
            send(e, "accepted " + name);
        }
    }
    for (const std::string& o : settings) {
        // Split at the first '=', so a value may hold more of them; with none, the whole text is
        // the name and the value is empty.
        const std::size_t eq = o.find('=');
        const std::string name = o.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : o.substr(eq + 1);
        // The protocol's own command comes first; without the memory feature, Hash can still go
        // out as an option if the engine declared one of that name.
        if (name == "Hash" && s.memory)
            send(e, "memory " + value);
        else if (name == "Threads" && s.smp)
            send(e, "cores " + value);
        else if (std::find(s.options.begin(), s.options.end(), name) != s.options.end())
            send(e, "option " + o);
        else
            notes.push_back("the xboard engine takes no option " + name + "; ignored");
    }
    // Waits for the settings to be read before a game starts. The sends above are not checked one
    // by one; an engine lost meanwhile is noticed here.
    if (!xboard_sync(e, s, now_ms() + 10000)) {
        stop_engine(e, false);
        return false;
    }
    return true;
}

bool xboard_new_game(engine_proc& e, xboard_state& s, const std::string& level)
{
    // With told at 0, the next xboard_ask_move sends the game from its first move, as "new" puts
    // the engine back at the start.
    s.playing = false;
    s.told = 0;
    for (const char* line : {"new", "easy", "post"})
        if (!send(e, line))
            return false;
    // "force" keeps the engine from moving until "go". The sync comes last and drops output left
    // from the old game, so a late move is not taken for one in the new game.
    return send(e, level) && send(e, "force") && xboard_sync(e, s, now_ms() + 10000);
}

// moves must be legal and extend the list of the last call, since told counts from its front and
// only the rest is sent.
bool xboard_ask_move(engine_proc& e, xboard_state& s, const position& start, const std::vector<move>& moves,
                     bool clocks, std::int64_t own_ms, std::int64_t other_ms, std::string& sent)
{
    sent.clear();
    bool ok = true;
    auto tell = [&](const std::string& line) {
        sent += (sent.empty() ? "" : " / ") + line;
        // send stands left of && so that it is called even after a failure; sent then lists each
        // line tried, and one failure keeps ok false.
        ok = send(e, line) && ok;
    };
    // The moves it has not seen, in force mode before its first move, or
    // the opponent's one move that starts its thinking.
    std::vector<std::string> texts;
    position p = start;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (i >= s.told)
            texts.push_back((s.usermove ? "usermove " : "") +
                            (s.san ? san_text(p, moves[i]) : coordinate_text(moves[i])));
        // The replay covers moves already told too, as san_text needs the position before each
        // move it writes.
        make_move(p, moves[i]);
    }
    auto tell_clocks = [&] {
        if (clocks && s.time) {
            // Milliseconds become hundredths of a second, and an overdrawn clock 0: 12340 ms gives
            // "time 1234".
            tell("time " + std::to_string(std::max<std::int64_t>(0, own_ms / 10)));
            tell("otim " + std::to_string(std::max<std::int64_t>(0, other_ms / 10)));
        }
    };
    // In force mode the moves start no thinking, so the clocks can follow them, and "go" comes
    // last.
    if (!s.playing) {
        for (const std::string& t : texts)
            tell(t);
        tell_clocks();
        tell("go");
        s.playing = true;
    } else {
        // The clocks go first here, because the opponent's move sets the engine thinking and they
        // would come too late after it.
        tell_clocks();
        for (const std::string& t : texts)
            tell(t);
    }
    // Counts the moves up to the engine's turn, not the reply it is about to give; that must be
    // added to told before the next call, or the engine is sent its own move.
    s.told = moves.size();
    return ok;
}
