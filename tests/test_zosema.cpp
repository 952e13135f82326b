// Locks: recursion, ownership, counting, readers and writers, the guard.
#include "zosema.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <type_traits>

// Copying must not compile: a copied guard, for one, would release the same hold twice.
static_assert(!std::is_copy_constructible<ZoMutex>::value && !std::is_copy_assignable<ZoMutex>::value);
static_assert(!std::is_copy_constructible<ZoSema>::value && !std::is_copy_constructible<ZoRWLock>::value);
static_assert(!std::is_copy_constructible<ZoLock>::value && !std::is_copy_assignable<ZoLock>::value);

namespace {
// Runs f on a fresh thread and joins it before returning, which keeps r and the caller's captures
// alive long enough. The caller often holds the lock under test, so f must only try it
// (lock(true)); a waiting call would never return.
template <class F> bool fromOtherThread(F f) {
    bool r = false;
    std::thread t([&] { r = f(); });
    t.join();
    return r;
}
}  // namespace

TEST(ZoMutex, IsRecursiveForItsHolder) {
    ZoMutex m;
    EXPECT_TRUE(m.lock(false));
    EXPECT_TRUE(m.lock(true));
    m.unlock();
    EXPECT_FALSE(fromOtherThread([&] { return m.lock(true); }));  // still held once
    m.unlock();
    EXPECT_TRUE(fromOtherThread([&] {
        // The new thread has to unlock for itself, since an unlock from the test's thread would
        // not free another holder's mutex.
        bool got = m.lock(true);
        m.unlock();
        return got;
    }));
    EXPECT_EQ(m.err(), 0);
}

TEST(ZoMutex, UnlockByANonHolderDoesNothing) {
    ZoMutex m;
    // This must not leave a count behind that upsets the lock taken next.
    m.unlock();  // never locked
    ASSERT_TRUE(m.lock(false));
    fromOtherThread([&] {
        m.unlock();
        return true;
    });
    EXPECT_FALSE(fromOtherThread([&] { return m.lock(true); }));
    m.unlock();
}

TEST(ZoSema, CountsUnits) {
    ZoSema s(2);
    EXPECT_TRUE(s.lock(true));
    EXPECT_TRUE(s.lock(true));
    // Units have no owner: the thread that already holds both is refused a third, where a mutex
    // would let it in again.
    EXPECT_FALSE(s.lock(true));
    s.unlock();
    EXPECT_TRUE(s.lock(true));
    ZoSema none(0);
    EXPECT_FALSE(none.lock(true));
}

TEST(ZoRWLock, ReadersShareAndWritersExclude) {
    ZoRWLock l;
    ASSERT_TRUE(l.readLock(false));
    EXPECT_TRUE(fromOtherThread([&] {
        bool got = l.readLock(true);
        l.unlock();
        return got;
    }));
    // The other reader gave back only its own share; the one held here still keeps writers out.
    EXPECT_FALSE(fromOtherThread([&] { return l.writeLock(true); }));
    l.unlock();
    ASSERT_TRUE(l.writeLock(false));
    EXPECT_TRUE(l.writeLock(true));  // the writer may take it again
    EXPECT_TRUE(l.readLock(true));
    EXPECT_FALSE(fromOtherThread([&] { return l.readLock(true); }));
    // Two write holds and one read hold were taken, so three unlocks are needed before another
    // thread can write.
    l.unlock();
    l.unlock();
    l.unlock();
    EXPECT_TRUE(fromOtherThread([&] {
        bool got = l.writeLock(true);
        l.unlock();
        return got;
    }));
}

TEST(ZoLock, TakesAndReleasesItsLock) {
    ZoMutex m;
    {
        ZoLock guard(m, false);
        EXPECT_TRUE(guard.got());
        // The temporary guard lives until the return expression is complete, so got() is read
        // first and a lock that was taken is released right after.
        EXPECT_FALSE(fromOtherThread([&] { return ZoLock(m, true).got(); }));
    }
    EXPECT_TRUE(fromOtherThread([&] { return ZoLock(m, true).got(); }));

    ZoSema s(1);
    {
        ZoLock a(s, true);
        ZoLock b(s, true);
        EXPECT_TRUE(a.got());
        EXPECT_FALSE(b.got());  // and b's destructor gives nothing back
    }
    // Exactly one unit must be back. Had b returned one it never got, the second try below would
    // succeed as well.
    EXPECT_TRUE(s.lock(true));
    EXPECT_FALSE(s.lock(true));

    ZoRWLock rw;
    {
        ZoLock r(rw, ZoLock::Read, false);
        EXPECT_TRUE(r.got());
        EXPECT_FALSE(fromOtherThread([&] { return ZoLock(rw, ZoLock::Write, true).got(); }));
    }
    EXPECT_TRUE(fromOtherThread([&] { return ZoLock(rw, ZoLock::Write, true).got(); }));
    // Checked after the refused tries above: a busy lock must not leave an error behind.
    EXPECT_TRUE(ZoLock::lockFlag);
    EXPECT_EQ(ZoLocker::e, 0);
}

TEST(ZoLockConcurrent, MutexSerialisesIncrements) {
    ZoMutex m;
    // A plain long on purpose of the test: only the mutex protects it, and a lost increment would
    // show as less than 4 * 20000. The inner guard's release must leave the outer hold in place.
    long counter = 0;
    std::thread workers[4];
    for (auto& w : workers)
        w = std::thread([&] {
            for (int i = 0; i < 20000; ++i) {
                ZoLock outer(m, false);
                ZoLock inner(m, false);
                ++counter;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(counter, 80000);
}

TEST(ZoLockConcurrent, AThreadWaitingForAHeldMutexIsWokenWhenItIsFreed) {
    ZoMutex m;
    ASSERT_TRUE(m.lock(false));
    std::atomic<int> stage{0};
    std::thread waiter([&] {
        stage = 1;
        ZoLock hold(m, false);  // spins, then sleeps until the holder lets go
        stage = 2;
    });
    while (stage.load() == 0)
        std::this_thread::yield();
    // Time for the waiter to get past its spinning. Stage 2 after this pause would mean it got in
    // while the mutex was still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stage.load(), 1);
    m.unlock();
    waiter.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_TRUE(m.lock(true));  // the waiter gave it back
    m.unlock();
}

TEST(ZoMutexDeathTest, TheProcessExitsWhileAThreadSleepsOnAHeldMutex) {
    // This style starts the test program afresh for the child instead of only forking, so no
    // threads of earlier tests matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The mutex and the flag are static because the detached thread goes on using them after the
    // block's locals would be gone. std::exit then runs the static destructors while that thread
    // still waits.
    EXPECT_EXIT(
        {
            alarm(10);  // a hang at exit ends by SIGALRM instead of code 0
            static ZoMutex held;
            static std::atomic<bool> started{false};
            held.lock(false);
            std::thread([] {
                started = true;
                // Never returns: the main thread keeps its hold up to the exit.
                held.lock(false);
            }).detach();
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // past the spinning, asleep
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
