// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the console tools.
#include "tool_util.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quorvel_version.h"

bool read_int(const char* text, long long low, long long high, long long& value)
{
    // An overflowing number makes strtoll return its limit value and set errno, which it never
    // clears itself, so errno is zeroed first.
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // Empty text would leave end on the terminator and pass as 0, hence the test of *text.
    // Trailing characters, as in "12x", fail on *end.
    if (!*text || *end != '\0' || errno || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool read_double(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // Written as a negated range test so that "nan", which compares false with everything, is
    // rejected too.
    if (end == text || *end != '\0' || !(v >= low && v <= high))
        return false;
    value = v;
    return true;
}

option_reader start_options(int argc, char** argv, std::FILE* errors)
{
    return {argc, argv, 0, "", nullptr, false, false, false, errors};
}

bool next_option(option_reader& r)
{
    if (r.bad || r.help || r.version || r.at + 1 >= r.argc)
        return false;
    r.name = r.argv[++r.at];
    // Dropping the previous option's value keeps check_value from reporting it against this
    // option.
    r.value = nullptr;
    if (std::strcmp(r.name, "--help") == 0 || std::strcmp(r.name, "-h") == 0) {
        r.help = true;
        return false;
    }
    if (std::strcmp(r.name, "--version") == 0) {
        r.version = true;
        return false;
    }
    return true;
}

// Once r.bad is set no name matches, so the rest of a caller's chain falls through to
// unknown_option, which then stays silent.
bool flag(option_reader& r, const char* name) { return !r.bad && std::strcmp(r.name, name) == 0; }

bool value(option_reader& r, const char* name)
{
    if (!flag(r, name))
        return false;
    if (r.at + 1 >= r.argc) {
        std::fprintf(r.errors, "%s needs a value\n", r.name);
        r.bad = true;
        return false;
    }
    // Stepping over the value means next_option never sees it as an option: in "--log --help", the
    // second word is the log's value.
    r.value = r.argv[++r.at];
    return true;
}

void check_value(option_reader& r, bool ok)
{
    if (ok || r.bad || r.value == nullptr)
        return;
    std::fprintf(r.errors, "bad value for %s: %s\n", r.name, r.value);
    r.bad = true;
}

bool number_value(option_reader& r, const char* name, long long low, long long high, long long& target)
{
    if (!flag(r, name))
        return false;
    // A missing or bad value still returns true, since the option was recognised; the caller
    // learns of the problem from r.bad. read_int writes target only on success.
    if (value(r, name))
        check_value(r, read_int(r.value, low, high, target));
    return true;
}

bool decimal(option_reader& r, const char* name, double low, double high, double& target)
{
    if (!flag(r, name))
        return false;
    if (value(r, name))
        check_value(r, read_double(r.value, low, high, target));
    return true;
}

void unknown_option(option_reader& r)
{
    if (r.bad)
        return;
    std::fprintf(r.errors, "unknown option %s\n", r.name);
    r.bad = true;
}

options_result options_end(const option_reader& r)
{
    // A problem outranks help and version.
    return r.bad ? OPTIONS_BAD : r.help ? OPTIONS_HELP : r.version ? OPTIONS_VERSION : OPTIONS_READ;
}

int usage_status(options_result result, const char* program, const char* usage)
{
    if (result == OPTIONS_READ)
        return -1;
    if (result == OPTIONS_HELP)
        std::fputs(usage, stdout);
    else if (result == OPTIONS_VERSION)
        std::printf("%s %s\n", program, QUORVEL_VERSION);
    else
        std::fputs(usage, stderr);
    return result == OPTIONS_BAD ? 2 : 0;
}

void process_memory(pid_t pid, long& peak_kb, long& resident_kb)
{
    peak_kb = resident_kb = 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        // strtol skips the blanks after the label and stops at the unit.
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak_kb = std::strtol(line + 6, nullptr, 10);
        else if (std::strncmp(line, "VmRSS:", 6) == 0)
            resident_kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
}

memory_trend memory_trend_of(const std::vector<long>& resident_kb, std::size_t from, long max_growth_kb)
{
    memory_trend t{0, 0, MEMORY_FLAT};
    // The empty test comes first because size() - 1 would wrap around on an unsigned zero.
    if (resident_kb.empty() || from >= resident_kb.size() - 1)
        return t;
    const std::size_t last = resident_kb.size() - 1;
    // An odd span gives the later half the extra game: samples 0 to 5 split at 2.
    const std::size_t middle = from + (last - from) / 2;
    t.early_kb = resident_kb[middle] - resident_kb[from];
    t.late_kb = resident_kb[last] - resident_kb[middle];
    // With a limit of 1000 kB, growth of 900 then 300 passes the limit in total, but 2 * 300 stays
    // within it, so it levels off. Growth of 800 then 700 fails both tests and is a leak once the
    // span reaches 40 games.
    if (t.early_kb + t.late_kb <= max_growth_kb)
        t.verdict = MEMORY_FLAT;
    else if (2 * t.late_kb <= max_growth_kb || 2 * t.late_kb < t.early_kb)
        t.verdict = MEMORY_LEVELS_OFF;
    else if (last - from < MEMORY_TREND_GAMES)
        t.verdict = MEMORY_UNDECIDED;
    else
        t.verdict = MEMORY_LEAK;
    return t;
}

namespace {

double elo_of_score(double score)
{
    // elo_of passes score minus or plus its margin, which can leave 0..1, where the logarithm
    // would give no number.
    if (score <= 0.0)
        return -HUGE_VAL;
    if (score >= 1.0)
        return HUGE_VAL;
    // A score of 0.75 gives -400 * log10(1/3), about +191; score_of_elo is the inverse.
    return -400.0 * std::log10(1.0 / score - 1.0);
}

double score_of_elo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

// Points per game and their variance per game.
void points_spread(int wins, int draws, int losses, double& score, double& variance)
{
    // Callers must rule out zero games before this divides by n. Six wins, two draws and two
    // losses give score 0.7 and variance 0.16.
    const double n = wins + draws + losses;
    score = (wins + 0.5 * draws) / n;
    variance = (wins * (1.0 - score) * (1.0 - score) + draws * (0.5 - score) * (0.5 - score) +
                losses * score * score) /
               n;
}

}  // namespace

elo_estimate elo_of(int wins, int draws, int losses)
{
    if (wins + draws + losses <= 0)
        return {0.5, 0.0, -HUGE_VAL, HUGE_VAL};
    double score = 0, variance = 0;
    points_spread(wins, draws, losses, score, variance);
    // The variance of the mean is the per-game variance over the number of games; 1.959964
    // standard errors span 95 %. The margin is applied to the score and each end converted, so the
    // Elo interval is generally lopsided.
    const double margin = 1.959964 * std::sqrt(variance / (wins + draws + losses));
    return {score, elo_of_score(score), elo_of_score(score - margin), elo_of_score(score + margin)};
}

double sprt_llr(int wins, int draws, int losses, double elo0, double elo1)
{
    if (wins + draws + losses <= 0)
        return 0.0;
    double score = 0, variance = 0;
    points_spread(wins, draws, losses, score, variance);
    // Equal results throughout leave no variance to divide by.
    if (variance <= 0.0)
        return 0.0;
    const double s0 = score_of_elo(elo0), s1 = score_of_elo(elo1);
    // The sign follows which side of the midpoint of s0 and s1 the score lies on. For 6-2-2 with
    // elo0 = 0 and elo1 = 100, s1 is about 0.64 and the ratio about 1.14.
    return (wins + draws + losses) * (s1 - s0) * (2.0 * score - s0 - s1) / (2.0 * variance);
}

sprt_bounds sprt_bounds_of(double alpha, double beta)
{
    // Both rates must lie strictly between 0 and 1, and sum to less than 1 for lower to stay below
    // upper. With 0.05 each the bounds are about -2.94 and +2.94.
    return {std::log(beta / (1.0 - alpha)), std::log((1.0 - beta) / alpha)};
}

int sprt_verdict(double llr, double alpha, double beta)
{
    const sprt_bounds b = sprt_bounds_of(alpha, beta);
    if (llr >= b.upper)
        return 1;
    if (llr <= b.lower)
        return -1;
    return 0;
}
