// ZoRand: the exact sequences of known seeds, the ranged forms, copies and
// the automatic seed.
#include "zorand.h"

#include "hostthread.h"
#include "zothread.h"
#include "zotime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The generator written directly from its recurrence x[n] = x[n-31] + x[n-3],
// the first 310 results dropped. The seed words w[0..30] start it in the
// order w[3], ..., w[30], w[0], w[1], w[2], the front being 3 words ahead.
std::vector<uint32_t> reference(int16_t seed, int count) {
    std::vector<uint32_t> w(31), x(31);
    // The seed is sign-extended, not zero-extended: -1 starts the words at 0xFFFFFFFF, not 0xFFFF.
    w[0] = static_cast<uint32_t>(static_cast<int32_t>(seed));
    for (int i = 1; i < 31; ++i)
        w[i] = w[i - 1] * 1103515145u + 12345u;
    // A rotation by 3: x[0] is w[3], x[27] is w[30], and x[28] to x[30] are w[0] to w[2].
    for (int k = 0; k < 31; ++k)
        x[k] = w[(k + 3) % 31];
    std::vector<uint32_t> out;
    for (int n = 31; static_cast<int>(out.size()) < count; ++n) {
        x.push_back(x[n - 31] + x[n - 3]);
        // n - 31 numbers the results from 0, so n = 31 to 340 are computed but dropped, and x[341]
        // is the first one kept. The shift drops the lowest bit, which keeps outputs below 2^31.
        if (n - 31 >= 310)
            out.push_back(x[n] >> 1);
    }
    return out;
}

// The automatic seed for the calling thread at tick ms.
int16_t autoSeed(int32_t ms) {
    uint16_t s = hostCurrentTask();
    String id = ZoThreadBase::CurrentThreadId();
    // String positions count from 1. The id text is folded in two characters at a time, the first
    // as the low byte: "123" gives the words 0x3231 and 0x0033, an odd last character leaving the
    // high byte 0.
    for (uint16_t i = 0; i < id.len(); i += 2) {
        uint16_t word = static_cast<unsigned char>(id.get(i + 1));
        if (i + 1 < id.len())
            word |= static_cast<unsigned char>(id.get(i + 2)) << 8;
        s ^= word;
    }
    // Only the low 16 bits of the tick take part, so a thread gets the same seed again 65536 ms
    // later.
    return static_cast<int16_t>(s ^ static_cast<uint16_t>(ms));
}

}  // namespace

TEST(ZoRand, KnownSeedsGiveTheirSequences) {
    struct Case {
        int16_t seed;
        uint32_t first[3];
    } cases[] = {
        {1, {269167349u, 1169529124u, 889801541u}},
        {0, {826837439u, 875085451u, 912245678u}},
        {-1, {1384507528u, 580641778u, 934689814u}},
    };
    for (const Case& c : cases) {
        ZoRand r(c.seed);
        for (uint32_t want : c.first)
            EXPECT_EQ(r.next(), want) << "seed " << c.seed;
    }
}

TEST(ZoRand, LongRunsFollowTheRecurrence) {
    for (int16_t seed : {int16_t(1), int16_t(0), int16_t(-1), int16_t(12345), int16_t(-32768)}) {
        const std::vector<uint32_t> want = reference(seed, 2000);
        ZoRand r(seed);
        for (size_t i = 0; i < want.size(); ++i) {
            const uint32_t got = r.next();
            ASSERT_EQ(got, want[i]) << "seed " << seed << " output " << i;
            ASSERT_LT(got, 1u << 31);
        }
    }
}

TEST(ZoRand, SeedingRestartsAndSameSeedsAgree) {
    ZoRand a(42), b(0);
    b.seed(42);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.next(), b.next());

    a.seed(7);
    const uint32_t first = a.next();
    a.next();
    a.seed(7);
    EXPECT_EQ(a.next(), first);

    // 65535 has the same 16 bits as -1, so both objects hold one seed.
    ZoRand wide(static_cast<int16_t>(65535)), minusOne(-1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(wide.next(), minusOne.next());

    ZoRand reset(99);
    reset.init();
    reset.seed(1);
    EXPECT_EQ(reset.next(), 269167349u);
}

TEST(ZoRand, RangedValues) {
    ZoRand r(1);
    // The value is the start plus the remainder by the range's size: seed 1 first gives 269167349,
    // which leaves 5 when divided by 6, hence 1 + 5 = 6.
    for (uint32_t want : {6u, 5u, 6u, 5u, 4u})
        EXPECT_EQ(r.next(1, 6), want);

    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(r.next(5, 5), 5u);

    // A range whose end is below its start wraps around through 2^32.
    for (int i = 0; i < 200; ++i) {
        // The size is 5 - 0xFFFFFFF0 + 1 = 22 modulo 2^32: 16 values up to 0xFFFFFFFF and 6 from 0
        // to 5.
        const uint32_t v = r.next(0xFFFFFFF0u, 5u);
        ASSERT_TRUE(v >= 0xFFFFFFF0u || v <= 5u) << v;
    }
}

TEST(ZoRand, WholeRangeIsFromPlusNext) {
    // In these cases to - from + 1 wraps to 0, which cannot serve as a divisor, so the plain
    // output is added to the start.
    struct Case {
        uint32_t from, to;
    } cases[] = {{0u, 0xFFFFFFFFu}, {10u, 9u}, {0x80000000u, 0x7FFFFFFFu}};
    for (const Case& c : cases) {
        ZoRand r(3), plain(3);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(r.next(c.from, c.to), c.from + plain.next()) << c.from << ".." << c.to;
    }
}

TEST(ZoRand, OneArgumentFormsAndCallOperators) {
    ZoRand r(5), plain(5);
    EXPECT_EQ(r(), plain.next());
    EXPECT_EQ(r(10, 20), plain.next(10, 20));
    EXPECT_EQ(r(6), plain.next(0, 5));
    EXPECT_EQ(r.next(6), plain.next(0, 5));
    EXPECT_EQ(r.next(1), 0u);
    // r.next(1) used up an output although only 0 was possible; plain skips one here to stay in
    // step.
    plain.next();
    EXPECT_EQ(r.next(0), plain.next());  // n = 0 asks for every value
    for (int i = 0; i < 100; ++i)
        ASSERT_LT(r(7), 7u);
}

TEST(ZoRand, CopiesAreIndependentAndOutliveTheirSource) {
    auto source = std::make_unique<ZoRand>(11);
    for (int i = 0; i < 40; ++i)  // past a wrap of both positions
        source->next();
    ZoRand copy(*source);
    ZoRand assigned(0);
    assigned = *source;
    // This is output 41. The source then moves on and is destroyed, so a copy still using its
    // state would not give this value.
    const uint32_t expect = source->next();
    source->next();
    source.reset();

    EXPECT_EQ(copy.next(), expect);
    EXPECT_EQ(assigned.next(), expect);
    ZoRand ref(11);
    // The copy has also given its output 41 by now, so both go on from output 42.
    for (int i = 0; i < 41; ++i)
        ref.next();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(copy.next(), ref.next());
}

TEST(ZoRand, AutomaticSeedMixesTaskThreadAndTick) {
    // Retried until the tick holds still across the construction.
    bool checked = false;
    for (int attempt = 0; attempt < 1000 && !checked; ++attempt) {
        // The seed can be predicted only if both readings agree; otherwise the tick used by the
        // constructors is unknown and the attempt is thrown away.
        const int32_t before = ZoMsec();
        ZoRand a, b;
        const int32_t after = ZoMsec();
        if (before != after)
            continue;
        ZoRand expected(autoSeed(before));
        for (int i = 0; i < 20; ++i) {
            const uint32_t want = expected.next();
            ASSERT_EQ(a.next(), want);
            ASSERT_EQ(b.next(), want);
        }
        checked = true;
    }
    EXPECT_TRUE(checked) << "the millisecond tick never held still";
}

TEST(ZoRand, AutomaticSeedOnAnotherThreadUsesItsIdentity) {
    bool checked = false;
    // A failed ASSERT leaves only this lambda, with checked still false, so the check after join
    // fails too. The join also makes the plain bool readable without a lock.
    std::thread t([&] {
        for (int attempt = 0; attempt < 1000 && !checked; ++attempt) {
            const int32_t before = ZoMsec();
            ZoRand a;
            const int32_t after = ZoMsec();
            if (before != after)
                continue;
            ZoRand expected(autoSeed(before));
            for (int i = 0; i < 20; ++i)
                ASSERT_EQ(a.next(), expected.next());
            checked = true;
        }
        EXPECT_NE(ZoThreadBase::CurrentThreadId(), String("0"));
    });
    t.join();
    EXPECT_TRUE(checked);
}
