// SPDX-License-Identifier: GPL-3.0-or-later
// Transposition and pawn tables: sizing, store classification, mate scores
// relative to the node, slot replacement, bounds kept by iteration, probe
// results and the pawn table's 16-bit scores.
#include <sys/resource.h>

#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "search/search.h"
#include "test_util.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with __SANITIZE_ADDRESS__.
#define QUORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. That call sits in an #if of its own because a preprocessor
// without __has_feature could not parse it on the #elif line.
#define QUORVEL_ASAN 1
#endif
#endif

namespace {

// The sizes before any test resizes the tables.
const int initial_hash_size = hash_size;
// Both copies are taken during static initialisation, so the order in which the tests run cannot
// change what TableSize.DefaultsAreTheStartValues sees.
const int initial_pawn_size = pawn_size;

// Small tables, a known search number and horizon for each test.
class Table : public ::testing::Test {
  protected:
    // Entries in each half of hash_table. It must stay a power of two, since slot_a and slot_b
    // reduce an index with HALF - 1.
    static constexpr int HALF = 32;

    // The sizes have to be set before alloc_tables, which allocates by them. Tests below rely on
    // the other values: search_id is compared with 7 and 8, and the horizon of 10 turns a depth
    // into a ply for mate scores.
    void SetUp() override
    {
        init_engine_for_tests();
        hash_size = 2 * HALF;
        pawn_size = 64;
        alloc_tables();
        search_id = 7;
        searcher->horizon = 10;
        searcher->hash_allows_null = 1;
    }
    void TearDown() override { free_tables(); }

    // An index owns two entries, one in each half: the depth-preferred slot here and the
    // always-replace slot in slot_b. Index 37 gives 37 & 31 = 5, so it shares entries 5 and 32 + 5
    // = 37 with index 5.
    static hash_rec& slot_a(std::uint32_t index) { return hash_table[index & (HALF - 1)]; }
    static hash_rec& slot_b(std::uint32_t index) { return hash_table[HALF + (index & (HALF - 1))]; }
};

// The default pair matches no row of the megabyte test below: there a hash_size of 262144 comes
// with 131072 pawn entries, not 65536.
TEST(TableSize, DefaultsAreTheStartValues)
{
    EXPECT_EQ(initial_hash_size, 262144);
    EXPECT_EQ(initial_pawn_size, 65536);
}

TEST(TableSize, MegabyteFigureGivesPowersOfTwo)
{
    init_engine_for_tests();
    struct Case {
        int megabytes, pawn, hash;
    };
    // The rows grow by 32768 hash entries per megabyte, and 7 MB, which would be 229376, goes up
    // to 262144. The pawn table has half as many entries until it stops at 131072, from 8 MB on.
    // Zero and negative figures still give two entries each, so masking with size - 1 keeps
    // working.
    const Case cases[] = {
        {-5, 2, 2},
        {0, 2, 2},
        {1, 16384, 32768},
        {2, 32768, 65536},
        {4, 65536, 131072},
        {7, 131072, 262144},
        {8, 131072, 262144},
        {16, 131072, 524288},
        {32, 131072, 1048576},
    };
    for (const Case& c : cases) {
        size_tables(c.megabytes);
        EXPECT_EQ(pawn_size, c.pawn) << c.megabytes << " MB";
        EXPECT_EQ(hash_size, c.hash) << c.megabytes << " MB";
        // ASSERT rather than EXPECT, because the lines below index the tables and would crash on a
        // null pointer.
        ASSERT_NE(hash_table, nullptr);
        ASSERT_NE(pawn_table, nullptr);
        // The last entries exist (the sanitizer build catches a short table).
        EXPECT_EQ(hash_table[hash_size - 1].lock, 0u);
        EXPECT_EQ(pawn_table[pawn_size - 1].lock, 0u);
    }
    free_tables();
}

TEST(TableSize, TablesStartZeroedAndFreeingTwiceIsSafe)
{
    init_engine_for_tests();
    hash_size = 1024;
    pawn_size = 256;
    alloc_tables();
    alloc_tables();  // a second allocation replaces the first
    for (int i = 0; i < hash_size; ++i) {
        EXPECT_EQ(hash_table[i].lock, 0u);
        EXPECT_EQ(hash_table[i].move, NULL_MOVE);
    }
    for (int i = 0; i < pawn_size; ++i)
        EXPECT_EQ(pawn_table[i].lock, 0u);
    free_tables();
    free_tables();
    EXPECT_EQ(hash_table, nullptr);
    EXPECT_EQ(pawn_table, nullptr);
}

#if !defined(QUORVEL_ASAN)
// The sanitizer's allocator cannot run under an address-space limit.

bool is_power_of_two(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// With the address space limited, a huge figure falls back to the largest
// table that fits and says so, instead of failing.
TEST(TableSize, FailedAllocationFallsBackToSmallerTables)
{
    init_engine_for_tests();
    // Starts from small tables, so that the program size read next does not already include a
    // large one.
    size_tables(1);
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the total program size in pages. It is the figure that
        // RLIMIT_AS limits, and the code below counts 4096 bytes to a page.
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    if (pages == 0)
        GTEST_SKIP() << "no /proc/self/statm";
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit tight = old;
    const rlim_t used = static_cast<rlim_t>(pages) * 4096;
    // 1 << 25 entries taking 671 MB means 20 bytes an entry. The 1.07 GB of headroom lies between
    // that size and the next power of two, so exactly 1 << 25 is expected below.
    tight.rlim_cur = used + (rlim_t{1} << 30);  // room for a 671 MB table, not a 1.34 GB one
    if (old.rlim_max != RLIM_INFINITY && tight.rlim_cur > old.rlim_max)
        GTEST_SKIP() << "hard address-space limit too low";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);

    testing::internal::CaptureStderr();
    size_tables(INT_MAX);
    const std::string message = testing::internal::GetCapturedStderr();
    // The limit is lifted before anything is checked, so that a failing assertion cannot leave the
    // remaining tests running under it.
    setrlimit(RLIMIT_AS, &old);

    EXPECT_EQ(hash_size, 1 << 25);
    EXPECT_EQ(pawn_size, 131072);
    EXPECT_NE(message.find("Not enough memory for a transposition table"), std::string::npos) << message;
    ASSERT_NE(hash_table, nullptr);
    search_id = 1;
    searcher->horizon = 10;
    // The all-ones index is masked to the last entry of a half, so the store and the probe reach
    // the end of the table that was really allocated. A score of 20 inside 0..100 is exact and
    // comes back unchanged.
    store_hash(5, 0xFFFFFFFFu, 20, 0, 100, 4, 77, 10);
    int lower = 0, upper = 0;
    EXPECT_EQ(probe_hash(5, 0xFFFFFFFFu, 0, 100, 4, &lower, &upper), 20);
    // Goes back to a 1 MB table before freeing, so that hash_size is not left at 1 << 25.
    size_tables(1);
    free_tables();
}

// Figures past what an int-sized table can index are capped, not overflowed.
TEST(TableSize, AbsurdFigureStaysInRange)
{
    init_engine_for_tests();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = rlim_t{8} << 30;  // never reserve the full 21 GB on a test machine
    // Lowering the limit is enough here, where the test above has to skip: only the range and the
    // power of two are checked, and they must hold whatever amount of memory is available.
    if (old.rlim_max != RLIM_INFINITY && tight.rlim_cur > old.rlim_max)
        tight.rlim_cur = old.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    testing::internal::CaptureStderr();
    // At 32768 entries per megabyte this asks for 2^21 * 2^15 = 2^36 entries, far beyond an int.
    size_tables(1 << 21);
    // The text is not needed, but the capture has to be ended before another one can start.
    testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_AS, &old);
    EXPECT_TRUE(is_power_of_two(hash_size)) << hash_size;
    EXPECT_LE(hash_size, 1 << 30);
    EXPECT_EQ(pawn_size, 131072);
    free_tables();
}
#endif

TEST_F(Table, StoreClassifiesTheScoreAgainstTheWindow)
{
    struct Case {
        int score, stored, bound;
        move kept;
    };
    const move best = make_move_value(E2, E4, DOUBLE_PUSH);
    // The window is -100..300. A score outside it is stored as the edge it crossed, so 500 becomes
    // 300, and a score equal to an edge is already a bound. An upper bound loses its move, because
    // no move raised alpha.
    const Case cases[] = {
        {500, 300, LOWER_BOUND, best},        {300, 300, LOWER_BOUND, best},
        {-200, -100, UPPER_BOUND, NULL_MOVE}, {-100, -100, UPPER_BOUND, NULL_MOVE},
        {100, 100, EXACT_SCORE, best},        {299, 299, EXACT_SCORE, best},
    };
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        store_hash(1000 + index, index, c.score, -100, 300, 3, best, 10);
        const hash_rec& a = slot_a(index);
        EXPECT_EQ(a.lock, 1000 + index);
        EXPECT_EQ(a.score, c.stored) << c.score;
        EXPECT_EQ(a.bound, c.bound) << c.score;
        EXPECT_EQ(a.move, c.kept) << c.score;
        EXPECT_EQ(a.depth, 3);
        EXPECT_EQ(a.search_id, 7);
        ++index;
    }
}

// horizon 10: depth 5 is ply 4, depth 3 is ply 6.
TEST_F(Table, MateScoresAreHeldRelativeToTheNode)
{
    struct Case {
        int score, stored, read_at_ply6;
    };
    // The ply is horizon - depth - 1. Storing at ply 4 moves a mate score 4 away from zero, and
    // reading at ply 6 moves it 6 back: MATE - 7 is held as MATE - 3 and read as MATE - 9. Scores
    // are treated as mates from a magnitude of 5000000.
    const int win = MATE - 7, loss = -(MATE - 7);
    const Case cases[] = {
        {win, win + 4, win - 2},        {loss, loss - 4, loss + 2},
        {5000000, 5000004, 4999998},    {4999999, 4999999, 4999999},  // not a mate
        {-4999999, -4999999, -4999999},                               // not a mate
        {-5000000, -5000004, -4999998},
    };
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        // The full window keeps the scores exact and unclamped, so that only the ply adjustment
        // can change them.
        store_hash(50 + index, index, c.score, -MATE, MATE, 5, 0, 10);
        EXPECT_EQ(slot_a(index).score, c.stored) << c.score;
        int lower = 0, upper = 0;
        EXPECT_EQ(probe_hash(50 + index, index, -MATE, MATE, 3, &lower, &upper), c.read_at_ply6) << c.score;
        ++index;
    }
}

TEST_F(Table, ShallowerStoreGoesToTheAlwaysReplaceSlot)
{
    const move deep = make_move_value(G1, F3), shallow = make_move_value(B1, C3);
    store_hash(111, 5, 10, -50, 50, 6, deep, 10);
    store_hash(222, 5 + HALF, 20, -50, 50, 4, shallow, 10);  // same slots, other position
    EXPECT_EQ(slot_a(5).lock, 111u);
    EXPECT_EQ(slot_b(5).lock, 222u);

    int lower = 0, upper = 0;
    EXPECT_EQ(probe_hash(222, 5, -50, 50, 4, &lower, &upper), 20);
    EXPECT_EQ(searcher->probe_slot, 1);
    // probed_move is given only an index. Which of the two entries it reads follows from the last
    // probe, so it has to be called before another probe.
    EXPECT_EQ(probed_move(5), shallow);

    EXPECT_EQ(probe_hash(111, 5, -50, 50, 6, &lower, &upper), 10);
    EXPECT_EQ(searcher->probe_slot, 0);
    EXPECT_EQ(probed_move(5), deep);

    EXPECT_EQ(probe_hash(333, 5, -50, 50, 1, &lower, &upper), HASH_MISS);
    // The probe before this one left probe_slot at 0, so the miss itself set it to 1.
    EXPECT_EQ(searcher->probe_slot, 1);
}

TEST_F(Table, EarlierSearchLosesTheDepthPreferredSlot)
{
    store_hash(111, 9, 10, -50, 50, 12, make_move_value(G1, F3), 10);
    ++search_id;
    // The weakest possible challenger: depth 0 against 12, and only an upper bound. It wins
    // because search_id has changed, and the entry it replaces is not moved to the other slot.
    store_hash(222, 9, -90, -50, 50, 0, make_move_value(B1, C3), 10);
    EXPECT_EQ(slot_a(9).lock, 222u);
    EXPECT_EQ(slot_a(9).search_id, 8);
    EXPECT_EQ(slot_b(9).lock, 0u);

    // The old entry is gone, but an old entry still in a slot is used.
    store_hash(333, 10, 15, -50, 50, 12, 0, 10);
    ++search_id;
    int lower = 0, upper = 0;
    EXPECT_EQ(probe_hash(333, 10, -50, 50, 12, &lower, &upper), 15);
}

// Equal depth in the same search: the tighter bound wins, then the better
// score for that bound; an exact score always replaces.
TEST_F(Table, ReplacementAtEqualDepth)
{
    struct Stored {
        int score, alpha, beta;
    };
    struct Case {
        Stored first, second;
        bool into_a;
        const char* what;
    };
    const Stored upper_m20{-20, -20, 100}, upper_m40{-40, -40, 100};
    // Scores are clamped when stored, so lower_150 needs a beta of 150. With 100 both lower bounds
    // would be held as 100 and could not be ranked. The alpha of upper_m40 is -40 for the same
    // reason.
    const Stored lower_120{120, -20, 100}, lower_150{150, -20, 150};
    const Stored exact_30{30, -20, 100}, exact_60{60, -20, 100};
    const Case cases[] = {
        {upper_m20, lower_120, true, "lower bound beats upper bound"},
        {lower_120, upper_m20, false, "upper bound loses to lower bound"},
        {lower_120, exact_30, true, "exact beats lower bound"},
        {exact_30, lower_120, false, "lower bound loses to exact"},
        {lower_120, lower_150, true, "higher lower bound"},
        {lower_150, lower_120, false, "lower lower bound"},
        {upper_m20, upper_m40, true, "lower upper bound"},
        {upper_m40, upper_m20, false, "higher upper bound"},
        {exact_60, exact_30, true, "exact replaces exact"},
    };
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        store_hash(1, index, c.first.score, c.first.alpha, c.first.beta, 5, 0, 10);
        store_hash(2, index, c.second.score, c.second.alpha, c.second.beta, 5, 0, 10);
        EXPECT_EQ(slot_a(index).lock, c.into_a ? 2u : 1u) << c.what;
        // A newcomer that loses goes to the second slot. One that wins overwrites the first and
        // leaves the second empty.
        EXPECT_EQ(slot_b(index).lock, c.into_a ? 0u : 2u) << c.what;
        ++index;
    }
    // Depth decides before the bound.
    store_hash(1, index, 30, -20, 100, 4, 0, 10);
    // The first entry is exact and the second only an upper bound, yet depth 5 replaces depth 4.
    store_hash(2, index, -40, -20, 100, 5, 0, 10);
    EXPECT_EQ(slot_a(index).lock, 2u);
}

TEST_F(Table, ShallowIterationsStoreOnlyTheMove)
{
    struct Case {
        int horizon_now, bound_a, bound_b;
    };
    // At horizon 1 neither slot keeps its bound, at 2 only the always-replace slot does, and from
    // 3 both do.
    const Case cases[] = {{1, NO_BOUND, NO_BOUND}, {2, NO_BOUND, EXACT_SCORE}, {3, EXACT_SCORE, EXACT_SCORE}};
    const move best = make_move_value(D2, D4, DOUBLE_PUSH);
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        store_hash(1, index, 10, -50, 50, 5, best, c.horizon_now);  // into A
        store_hash(2, index, 10, -50, 50, 4, best, c.horizon_now);  // shallower: into B
        EXPECT_EQ(slot_a(index).bound, c.bound_a) << "horizon " << c.horizon_now;
        EXPECT_EQ(slot_b(index).bound, c.bound_b) << "horizon " << c.horizon_now;
        ++index;
    }
    // An entry without a bound offers its move and nothing else.
    int lower = 111, upper = 222;
    // HASH_NO_CUTOFF, unlike HASH_MISS, says that the lock was found. The entry's depth of 5 would
    // be enough for a cutoff, so only the absent bound prevents one.
    EXPECT_EQ(probe_hash(1, 0, -50, 50, 0, &lower, &upper), HASH_NO_CUTOFF);
    EXPECT_EQ(probed_move(0), best);
    EXPECT_EQ(lower, 111);
    EXPECT_EQ(upper, 222);
}

TEST_F(Table, ProbeResults)
{
    struct Case {
        int score, s_alpha, s_beta, s_depth;  // how the entry was stored
        int alpha, beta, depth;               // the probe
        int result, lower, upper;             // 0 for lower/upper: left alone
        const char* what;
    };
    // Cutoffs return the stored, clamped value: -80 was stored against alpha -50 and comes back as
    // -50, and 90 against beta 50 as 50. No row expects a bound of 0, so 0 can stand for an
    // untouched variable.
    const Case cases[] = {
        {-80, -50, 50, 5, -50, 50, 5, -50, 0, 0, "upper bound at or below alpha cuts"},
        {-30, -30, 50, 5, -50, 50, 5, HASH_NO_CUTOFF, 0, -30, "upper bound inside sets *upper"},
        {-30, -30, 50, 5, -50, 50, -1, HASH_NO_CUTOFF, 0, 0, "depth -1 never sets *upper"},
        {90, -50, 50, 5, -50, 50, 5, 50, 0, 0, "lower bound at or above beta cuts"},
        {30, -50, 30, 5, -50, 50, 5, HASH_NO_CUTOFF, 30, 0, "lower bound inside sets *lower"},
        {30, -50, 30, 5, -50, 50, -1, HASH_NO_CUTOFF, 0, 0, "depth -1 never sets *lower"},
        {30, -50, 30, -1, -50, 50, -1, HASH_NO_CUTOFF, 0, 0, "quiescence entry, depth -1"},
        {10, -50, 50, 5, -50, 50, 5, 10, 0, 0, "exact"},
        {10, -50, 50, 5, -50, 50, 3, 10, 0, 0, "exact, deeper than needed"},
        {10, -50, 50, 4, -50, 50, 5, HASH_NO_CUTOFF, 0, 0, "too shallow"},
        {-30, -30, 50, 4, -50, 50, 5, HASH_NO_CUTOFF, 0, 0, "too shallow: bounds untouched"},
    };
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        store_hash(9, index, c.score, c.s_alpha, c.s_beta, c.s_depth, 0, 10);
        int lower = 0, upper = 0;
        EXPECT_EQ(probe_hash(9, index, c.alpha, c.beta, c.depth, &lower, &upper), c.result) << c.what;
        EXPECT_EQ(lower, c.lower) << c.what;
        EXPECT_EQ(upper, c.upper) << c.what;
        ++index;
    }
}

TEST_F(Table, NullMoveHint)
{
    struct Case {
        int score, s_alpha, s_beta, s_depth;
        int beta, depth;
        int allows_null;
        const char* what;
    };
    // The hint accepts an entry up to two plies shallower than the probe: for depth 5 an entry of
    // depth 3 counts and one of depth 2 does not. The first row's score is held as -50, which is
    // below beta 0 but not below the beta of -50 in the third row.
    const Case cases[] = {
        {-80, -50, 50, 3, 0, 5, 0, "upper bound below beta, depth - 2"},
        {-80, -50, 50, 2, 0, 5, 1, "upper bound, entry too shallow"},
        {-80, -50, 50, 3, -50, 5, 1, "upper bound not below beta"},
        {10, -50, 50, 5, 20, 5, 0, "exact below beta"},
        {10, -50, 50, 5, 10, 5, 1, "exact equal to beta"},
        {90, -50, 50, 9, 100, 5, 1, "lower bound never hints"},
    };
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        store_hash(9, index, c.score, c.s_alpha, c.s_beta, c.s_depth, 0, 10);
        // Set again for every row, so that a 0 left by an earlier one cannot pass for this row's
        // result.
        searcher->hash_allows_null = 1;
        int lower = 0, upper = 0;
        probe_hash(9, index, -100, c.beta, c.depth, &lower, &upper);
        EXPECT_EQ(searcher->hash_allows_null, c.allows_null) << c.what;
        ++index;
    }
}

TEST_F(Table, ZeroedEntryIsHarmless)
{
    // A position whose lock is 0 matches a never-written entry.
    int lower = 111, upper = 222;
    // The fixture has just allocated zeroed tables, so lock 0 matches at index 17. The result is
    // therefore HASH_NO_CUTOFF and not HASH_MISS, and the empty entry must supply neither a score
    // nor a bound.
    EXPECT_EQ(probe_hash(0, 17, -50, 50, 0, &lower, &upper), HASH_NO_CUTOFF);
    EXPECT_EQ(probed_move(17), NULL_MOVE);
    EXPECT_EQ(searcher->hash_allows_null, 1);
    EXPECT_EQ(lower, 111);
    EXPECT_EQ(upper, 222);
    EXPECT_EQ(probe_hash(0, 17, -50, 50, -1, &lower, &upper), HASH_NO_CUTOFF);
}

TEST_F(Table, PawnScoresKeepSixteenBits)
{
    struct Case {
        int stored, read;
    };
    // Only the low 16 bits survive and are read as signed: 32768 turns into -32768, 40000 into
    // -25536, and 65543 into 7.
    const Case cases[] = {{123, 123},      {-456, -456},           {32767, 32767},
                          {32768, -32768}, {40000, 40000 - 65536}, {-40000, 65536 - 40000},
                          {65536 + 7, 7}};
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        store_pawn(0xABCD0000u + index, index, c.stored);
        EXPECT_EQ(probe_pawn(0xABCD0000u + index, index), c.read) << c.stored;
        ++index;
    }
    EXPECT_EQ(probe_pawn(0x12345678u, 0), HASH_MISS);
    // A store overwrites its slot whatever was there.
    store_pawn(0x12345678u, 64, -5);
    // With 64 pawn entries index 64 wraps to slot 0. The new lock is found there, and the one
    // stored by the first row is gone.
    EXPECT_EQ(probe_pawn(0x12345678u, 0), -5);
    EXPECT_EQ(probe_pawn(0xABCD0000u, 0), HASH_MISS);
}

}  // namespace
