// Counted handles: sharing, release by the last handle, assignments that must
// not change counts, handles that live inside the object they release, and
// the MT counter under many threads.
#include "zocopier.h"

#include "str.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> destroyed{0};

template <class Counter> struct Thing : Counter {
    explicit Thing(int x = 0) : v(x) {}
    ~Thing() override { ++destroyed; }
    uint32_t handles() const { return this->cnt; }
    int v;
    String label{"thing"};  // counted objects hold Strings, as INI lines do
    ZoCopier<Thing> next;   // lets objects form chains
};

template <class Counter> class CopierTest : public ::testing::Test {
protected:
    void SetUp() override { destroyed = 0; }
};
using Counters = ::testing::Types<ZoCopyCounter, ZoCopyCounterMT>;
TYPED_TEST_SUITE(CopierTest, Counters);

}  // namespace

TYPED_TEST(CopierTest, TheLastHandleDeletesTheObject) {
    using T = Thing<TypeParam>;
    T* x = new T(5);
    EXPECT_EQ(x->handles(), 0u);
    {
        ZoCopier<T> a(x);
        EXPECT_EQ(x->handles(), 1u);
        EXPECT_FALSE(a.hasCopies());
        {
            ZoCopier<T> b(a);
            EXPECT_EQ(x->handles(), 2u);
            EXPECT_TRUE(a.hasCopies());
            EXPECT_TRUE(b.hasCopies());
            EXPECT_EQ(b->v, 5);
            EXPECT_EQ(static_cast<T*>(b), x);
            b = nullptr;
            EXPECT_EQ(b.p(), nullptr);
            EXPECT_FALSE(a.hasCopies());
            EXPECT_EQ(destroyed, 0);
            b = a;
        }
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(x->handles(), 1u);
    }
    EXPECT_EQ(destroyed, 1);
}

TYPED_TEST(CopierTest, AssigningTheSameObjectChangesNoCount) {
    using T = Thing<TypeParam>;
    T* x = new T;
    ZoCopier<T> a(x), b(a);
    ZoCopier<T>& same = a;
    a = same;
    a = b;
    a = x;
    b = static_cast<T*>(a);
    EXPECT_EQ(x->handles(), 2u);
    EXPECT_EQ(destroyed, 0);

    ZoCopier<T> empty, alsoEmpty;
    empty = alsoEmpty;
    empty = nullptr;
    EXPECT_FALSE(empty.hasCopies());
    EXPECT_EQ(empty.p(), nullptr);
    const ZoCopier<T>& ca = a;
    EXPECT_EQ(ca.p(), x);
    EXPECT_EQ(ca->v, 0);
}

TYPED_TEST(CopierTest, ReassignmentReleasesTheOldObject) {
    using T = Thing<TypeParam>;
    ZoCopier<T> a(new T(1));
    ZoCopier<T> b(new T(2));
    a = b;  // object 1 had only a
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(a->v, 2);
    EXPECT_EQ(b->handles(), 2u);
    a = new T(3);
    EXPECT_EQ(destroyed, 1);
    b = nullptr;  // the last handle of object 2
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(b.p(), nullptr);
}

TYPED_TEST(CopierTest, AnObjectNoHandleEverHeldIsTheCreators) {
    using T = Thing<TypeParam>;
    T* never = new T;
    ZoCopier<T> empty;
    empty = nullptr;
    EXPECT_EQ(destroyed, 0);
    delete never;
    EXPECT_EQ(destroyed, 1);
    T onStack;
    EXPECT_EQ(onStack.handles(), 0u);
}

TYPED_TEST(CopierTest, StepsAlongAChainItOnlyHandleOwns) {
    using T = Thing<TypeParam>;
    ZoCopier<T> head(new T(1));
    head->next = new T(2);
    head->next->next = new T(3);
    // Each step releases the object holding the handle it reads from.
    head = head->next;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(head->v, 2);
    ZoCopier<T>& inner = head->next;
    head = inner;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(head->v, 3);
    EXPECT_EQ(head->handles(), 1u);
    head = head->next;  // null
    EXPECT_EQ(destroyed, 3);
}

TYPED_TEST(CopierTest, CopyingACountedObjectCopiesNoCount) {
    using T = Thing<TypeParam>;
    ZoCopier<T> a(new T(4));
    ZoCopier<T> b(a);
    ZoCopier<T> c(new T(*a));  // a new object: one handle, c
    EXPECT_EQ(c->handles(), 1u);
    EXPECT_EQ(c->v, 4);
    *c.p() = *a.p();  // assigning values keeps each object's own count
    EXPECT_EQ(c->handles(), 1u);
    EXPECT_EQ(a->handles(), 2u);
    c = nullptr;
    EXPECT_EQ(destroyed, 1);
}

// Many threads copy, test and drop handles of one object; the count ends where
// it started and the object dies once, with its last handle.
TEST(CopierConcurrent, ConcurrentCopiesKeepTheCountExact) {
    using T = Thing<ZoCopyCounterMT>;
    destroyed = 0;
    T* x = new T(1);
    ZoCopier<T> keeper(x);
    constexpr int threads = 8, rounds = 20000;
    std::atomic<int> sawCopies{0};
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&sawCopies, mine = ZoCopier<T>(keeper)]() mutable {
                for (int i = 0; i < rounds; ++i) {
                    ZoCopier<T> a(mine);
                    ZoCopier<T> b;
                    b = a;
                    if (b.hasCopies())
                        ++sawCopies;
                    a = nullptr;
                }
            });
        for (std::thread& t : pool)
            t.join();
    }
    EXPECT_EQ(sawCopies, threads * rounds);
    EXPECT_EQ(x->handles(), 1u);
    EXPECT_EQ(destroyed, 0);
    keeper = nullptr;
    EXPECT_EQ(destroyed, 1);
}

// The last handles are dropped by several threads at once: exactly one of them
// deletes the object.
TEST(CopierConcurrent, ConcurrentLastReleasesDeleteOnce) {
    using T = Thing<ZoCopyCounterMT>;
    destroyed = 0;
    constexpr int threads = 6, objects = 300;
    for (int n = 0; n < objects; ++n) {
        std::vector<ZoCopier<T>> handles(threads);
        handles[0] = new T(n);
        for (int t = 1; t < threads; ++t)
            handles[t] = handles[0];
        std::atomic<int> ready{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                ++ready;
                while (ready < threads) {
                }
                handles[t] = nullptr;
            });
        for (std::thread& t : pool)
            t.join();
        ASSERT_EQ(destroyed, n + 1);
    }
}
