// SPDX-License-Identifier: GPL-3.0-or-later
// A clock that runs fast, for the window tests: preloaded into the game
// (LD_PRELOAD), it answers time() with the seconds since the first call
// multiplied by FAST_CLOCK_SPEED, so that a game's clock of minutes runs
// out in seconds. Nothing else of the program's time changes.
#include <time.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long long> start_ns{0};

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

extern "C" time_t time(time_t* out)
{
    const long long now = now_ns();
    long long start = start_ns.load();
    if (start == 0 && !start_ns.compare_exchange_strong(start, now))
        start = start_ns.load();
    if (start == 0)
        start = now;
    const char* text = std::getenv("FAST_CLOCK_SPEED");
    const long long speed = text ? std::atoll(text) : 1;
    const long long seconds = start / 1000000000LL + (now - start) * (speed > 0 ? speed : 1) / 1000000000LL;
    if (out)
        *out = static_cast<time_t>(seconds);
    return static_cast<time_t>(seconds);
}
