// Threads: starting, waiting, thread identities, the stack and signal
// settings, and objects that go away while their thread still runs.
#include "zothread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <set>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Shared by every test that counts runs, so each of them sets it back to 0 before its first start.
std::atomic<int> runs{0};
std::atomic<bool> finished{false};

void countRun() { runs.fetch_add(1); }

// The store comes after the sleep, so a wait() that returned too early would find finished still
// false.
void slowRun() {
    std::this_thread::sleep_for(50ms);
    finished.store(true);
}

int valueRun() {
    runs.fetch_add(1);
    return 42;
}

// Polls up to 5000 times with a sleep of 1 ms between looks, then gives up without a word. The
// caller has to check the count itself afterwards.
void waitFor(const std::atomic<int>& n, int want) {
    for (int i = 0; i < 5000 && n.load() < want; ++i)
        std::this_thread::sleep_for(1ms);
}

bool isDecimal(const String& s) {
    if (s.empty())
        return false;
    // Positions in a String run from 1 to len() inclusive, not from 0.
    for (uint16_t i = 1; i <= s.len(); ++i)
        if (s.get(i) < '0' || s.get(i) > '9')
            return false;
    return true;
}

// Filled in by takeProbe on the started thread without a lock. A test may read it only after
// wait() has returned.
struct Probe {
    std::string id;
    size_t stack = 0;
    bool sigintBlocked = false;
};
Probe probe;

void takeProbe(void*) {
    probe.id = ZoThreadBase::CurrentThreadId().CString();
    pthread_attr_t attr;
    // Asks for the attributes of the running thread, so the size is the one really in force. If
    // the call fails, stack keeps the value of the previous probe.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &probe.stack);
        pthread_attr_destroy(&attr);
    }
    sigset_t mask;
    // With a null set nothing is blocked, whatever the first argument says; the call only copies
    // the current mask out.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    probe.sigintBlocked = sigismember(&mask, SIGINT) == 1;
}

}  // namespace

TEST(ZoThread, MainThreadIsZero) {
    EXPECT_EQ(ZoThreadBase::CurrentThreadId(), String("0"));
    EXPECT_EQ(ZoThreadBase::CurrentThreadId(), String("0"));
}

TEST(ZoThread, WaitBlocksUntilTheRoutineHasEnded) {
    finished = false;
    ZoThreadW<void> t(slowRun, 4096, true);
    ASSERT_EQ(t.start(), 0);
    t.wait();
    EXPECT_TRUE(finished.load());
    t.wait();  // nothing left to wait for
}

TEST(ZoThread, WaitWithoutAThreadReturnsAtOnce) {
    ZoThreadW<void> t(countRun, 0, true);
    t.wait();
    // Without a routine there is nothing to run: the start reports -1, and a wait() after that
    // failed start must still return.
    ZoThreadWBase empty(nullptr, 0, true);
    EXPECT_EQ(empty._start(nullptr), -1);
    empty.wait();
    ZoThread<void> none(nullptr, 0, true);
    EXPECT_EQ(none.start(), -1);
}

TEST(ZoThread, DetachedThreadRunsItsRoutine) {
    runs = 0;
    ZoThread<void> t(countRun, 8192, false);
    ASSERT_EQ(t.start(), 0);
    ASSERT_EQ(t.start(), 0);  // each start is a thread of its own
    // This test has no wait() to lean on, so the counter is the only sign that both threads have
    // run.
    waitFor(runs, 2);
    EXPECT_EQ(runs.load(), 2);
}

TEST(ZoThread, TypedRoutineResultIsDropped) {
    runs = 0;
    ZoThreadW<int> t(valueRun, 0, true);
    ASSERT_EQ(t.start(), 0);
    t.wait();
    EXPECT_EQ(runs.load(), 1);
}

TEST(ZoThread, BaseStartPassesItsArgument) {
    // Lives on this test's stack while the thread writes to it, so the wait() below must come
    // before the read and before the test returns.
    std::atomic<int> seen{0};
    ZoThreadWBase t([](void* p) { static_cast<std::atomic<int>*>(p)->store(7); }, 0, true);
    ASSERT_EQ(t._start(&seen), 0);
    t.wait();
    EXPECT_EQ(seen.load(), 7);
}

TEST(ZoThread, OneWaitableThreadAtATime) {
    finished = false;
    ZoThreadW<void> t(slowRun, 0, true);
    ASSERT_EQ(t.start(), 0);
    EXPECT_EQ(t.start(), -1);  // the first has not been waited for
    t.wait();
    // Cleared again, or the last check would pass on the value left by the first run.
    finished = false;
    ASSERT_EQ(t.start(), 0);  // free again once waited for
    t.wait();
    EXPECT_TRUE(finished.load());
}

TEST(ZoThread, OtherThreadsHaveStableDecimalIds) {
    const std::string first = [] {
        std::string a, b;
        std::thread t([&] {
            // The text is copied into a std::string before the temporary String it comes from is
            // destroyed.
            a = ZoThreadBase::CurrentThreadId().CString();
            b = ZoThreadBase::CurrentThreadId().CString();
        });
        t.join();
        // Must be an EXPECT: the ASSERT forms return without a value, which a lambda returning a
        // string does not allow.
        EXPECT_EQ(a, b);
        return a;
    }();
    EXPECT_TRUE(isDecimal(first.c_str()));
    EXPECT_NE(first, "0");
}

TEST(ZoThread, StackAndSignalSettings) {
    // With false as the third argument the new thread has SIGINT blocked; the second half passes
    // true and finds it open.
    ZoThreadWBase big(takeProbe, 65535, false);
    ASSERT_EQ(big._start(nullptr), 0);
    big.wait();
    EXPECT_GE(probe.stack, 65535u);
    EXPECT_TRUE(probe.sigintBlocked);
    EXPECT_TRUE(isDecimal(probe.id.c_str()));
    EXPECT_NE(probe.id, "0");

    // One byte is no usable stack, yet the start must succeed and the thread must get more than
    // was asked for.
    ZoThreadWBase open(takeProbe, 1, true);
    ASSERT_EQ(open._start(nullptr), 0);
    open.wait();
    EXPECT_GT(probe.stack, 1u);
    EXPECT_FALSE(probe.sigintBlocked);
}

TEST(ZoThread, DestroyedWhileRunningWaitsForTheThread) {
    finished = false;
    {
        // The inner block ends straight after the start, so only the destructor can hold the test
        // back until finished is set.
        ZoThreadW<void> t(slowRun, 0, true);
        ASSERT_EQ(t.start(), 0);
    }
    EXPECT_TRUE(finished.load());
}

namespace {
ZoThreadWBase* selfOwned = nullptr;
std::atomic<int> selfDone{0};
void deleteOwnObject(void*) {
    selfOwned->wait();  // a thread cannot wait for itself: returns at once
    delete selfOwned;   // lets the thread go instead of joining it
    // Comes last and touches only a static, because the object is already gone here.
    selfDone.store(1);
}
}  // namespace

TEST(ZoThread, ThreadMayDestroyItsOwnObject) {
    selfDone = 0;
    selfOwned = new ZoThreadWBase(deleteOwnObject, 0, true);
    ASSERT_EQ(selfOwned->_start(nullptr), 0);
    // The thread deletes the object, so the test must not call wait() on it and polls the flag
    // instead.
    waitFor(selfDone, 1);
    EXPECT_EQ(selfDone.load(), 1);
}

TEST(ZoThread, ConcurrentThreadsGetDistinctIds) {
    constexpr int N = 8;
    std::mutex lock;
    std::set<std::string> ids;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&] {
            const std::string id = ZoThreadBase::CurrentThreadId().CString();
            ready.fetch_add(1);
            // An id may be used again once its thread has ended, so no thread leaves before all
            // eight have read theirs.
            while (ready.load() < N)  // all alive at once
                std::this_thread::yield();
            std::lock_guard<std::mutex> hold(lock);
            ids.insert(id);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ids.size(), size_t(N));
    EXPECT_EQ(ids.count("0"), 0u);
}

TEST(ZoThread, ConcurrentStartAndWait) {
    runs = 0;
    constexpr int N = 16;
    std::vector<ZoThreadW<void>*> threads;
    for (int i = 0; i < N; ++i) {
        threads.push_back(new ZoThreadW<void>(countRun, 0, true));
        ASSERT_EQ(threads.back()->start(), 0);
    }
    // The first wait comes only after all 16 starts, so the threads can overlap.
    for (auto* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(runs.load(), N);
}

TEST(ZoThread, ConcurrentWaitersAllReturnAfterTheEnd) {
    finished = false;
    ZoThreadW<void> t(slowRun, 0, true);
    ASSERT_EQ(t.start(), 0);
    std::atomic<int> sawEnd{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            t.wait();
            if (finished.load())
                sawEnd.fetch_add(1);
        });
    // The test waits as well, which makes five callers for one thread.
    t.wait();
    EXPECT_TRUE(finished.load());
    // The waiters use t and sawEnd by reference, so they are joined before the count is read and
    // before either goes away.
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(sawEnd.load(), 4);
}
