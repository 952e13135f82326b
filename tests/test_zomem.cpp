// The small-object heap: size classes, slot reuse, chunk life, alignment,
// derived classes, corruption and exhaustion, and use from many threads.
#include "zomem.h"

#include "chunkset.h"
#include "str.h"
#include "zoarray.h"
#include "zoerr.h"
#include "zomemint.h"

#include "hostmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {
// The array fills what the base leaves free, so the object has exactly N bytes and its size class
// is known: for 40 bytes that is (40 - 1) / 4 = 9.
template <std::size_t N> struct Blob : ZoMem { unsigned char bytes[N - sizeof(ZoMem)]; };
using Blob16 = Blob<16>;    // class 3
using Blob40 = Blob<40>;    // class 9, shared with nothing else in these tests
using Blob320 = Blob<320>;  // spoilt on purpose by the corruption test

// Counts living objects, so that a destructor skipped by a delete through the base shows up as a
// number above 0.
struct Counted : ZoMem {
    static int alive;
    void* ptr = this;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};
int Counted::alive = 0;

struct Derived : Counted {
    long double wide = 1.5L;  // wants 16-byte alignment
    String text{"derived"};
};

// Its size is over 1024 bytes, the largest the size classes cover.
struct Big : ZoMem {
    char bytes[1100];
};

// Small enough for a size class, but its alignment of 64 is what keeps it out of the chunks.
struct alignas(64) Wide : ZoMem {
    char bytes[40];
};

// Throws once its memory has been taken, which leaves the release of the slot to the language.
struct Throws : ZoMem {
    char pad[200];
    Throws() { throw 7; }
};

bool aligned(const void* p, std::size_t a) { return reinterpret_cast<std::uintptr_t>(p) % a == 0; }
}  // namespace

TEST(ZoMemHeap, SizeClasses) {
    using namespace ZoMemHeap;
    // A class covers four sizes: 13 to 16 bytes share class 3, as (13 - 1) / 4 and (16 - 1) / 4
    // are both 3. Sizes 0 and 1025 give 256, one past the last class.
    struct Case {
        std::size_t size;
        unsigned cls;
    } cases[] = {{1, 0}, {4, 0}, {5, 1}, {13, 3}, {16, 3}, {1021, 255}, {1024, 255}, {1025, 256}, {0, 256}};
    for (const Case& c : cases)
        EXPECT_EQ(classOf(c.size), c.cls) << c.size;
    // 4061 slots of 16 bytes take 64976 bytes and 63 slots of 1024 take 64512, both a little short
    // of 65536.
    EXPECT_EQ(capacity(3), 4061u);
    EXPECT_EQ(capacity(255), 63u);
}

TEST(ZoMemHeap, ReusesTheMostRecentlyFreedSlotFirst) {
    std::vector<Blob40*> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(new Blob40);
    void* second = v[1];
    void* fourth = v[3];
    delete v[1];
    delete v[3];
    Blob40* a = new Blob40;
    Blob40* b = new Blob40;
    EXPECT_EQ(static_cast<void*>(a), fourth);
    EXPECT_EQ(static_cast<void*>(b), second);
    // v[1] and v[3] still hold the old addresses, now owned by a and b, so the loop below must
    // leave them out.
    delete a;
    delete b;
    for (int i : {0, 2, 4})
        delete v[i];
}

TEST(ZoMemHeap, ReleasesAChunkWithItsLastObjectAndOpensASecondWhenFull) {
    const unsigned cls = ZoMemHeap::classOf(sizeof(Blob40));
    const unsigned cap = ZoMemHeap::capacity(cls);
    // The counts below are absolute, so no other object of this class may be alive here.
    ASSERT_EQ(ZoMemHeap::liveChunks(cls), 0u);
    std::vector<Blob40*> v;
    for (unsigned i = 0; i < cap; ++i)
        v.push_back(new Blob40);
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 1u);
    Blob40* extra = new Blob40;  // the first chunk is full
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 2u);
    void* freed = v[10];
    delete v[10];
    Blob40* again = new Blob40;  // served by the first chunk, back at the head of the list
    EXPECT_EQ(static_cast<void*>(again), freed);
    // The new object takes the place of the deleted one, so that the final loop deletes each
    // object exactly once.
    v[10] = again;
    delete extra;  // the second chunk empties and goes
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 1u);
    for (Blob40* b : v)
        delete b;
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);
    Blob40* fresh = new Blob40;
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 1u);
    delete fresh;
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);
}

TEST(ZoMemHeap, DerivedClassesAllocateAlignedAndDestroyThroughTheBase) {
    Counted::alive = 0;
    std::vector<ZoMem*> v;
    // Odd entries are Derived and even ones Counted, so two size classes fill up side by side.
    for (int i = 0; i < 1000; ++i)
        v.push_back(i % 2 ? static_cast<ZoMem*>(new Derived) : new Counted);
    for (ZoMem* p : v) {
        // Only Derived needs the strictest alignment; for a plain Counted the second half of the
        // condition is true, and the next check asks for 8.
        EXPECT_TRUE(aligned(p, alignof(std::max_align_t)) || !dynamic_cast<Derived*>(p));
        EXPECT_TRUE(aligned(p, 8));
    }
    EXPECT_EQ(Counted::alive, 1000);
    // The fixed seed keeps the order the same in each run, while the shuffle frees slots in an
    // order unrelated to their allocation.
    std::mt19937 rng(42);
    std::shuffle(v.begin(), v.end(), rng);
    for (ZoMem* p : v)
        delete p;
    EXPECT_EQ(Counted::alive, 0);
    // Both classes must be empty. This holds only if a delete through ZoMem gives each slot back
    // by the size of the real object.
    EXPECT_EQ(ZoMemHeap::liveChunks(ZoMemHeap::classOf(sizeof(Counted))), 0u);
    EXPECT_EQ(ZoMemHeap::liveChunks(ZoMemHeap::classOf(sizeof(Derived))), 0u);
}

TEST(ZoMemHeap, LargeObjectsUseTheGeneralHeap) {
    unsigned before[ZoMemHeap::SizeClasses];
    for (unsigned k = 0; k < ZoMemHeap::SizeClasses; ++k)
        before[k] = ZoMemHeap::liveChunks(k);
    ZoMem* b = new Big;
    for (unsigned k = 0; k < ZoMemHeap::SizeClasses; ++k)
        EXPECT_EQ(ZoMemHeap::liveChunks(k), before[k]) << k;
    delete b;  // through the base: the sized release sends it back to the general heap
}

TEST(ZoMemHeap, OverAlignedClassesGetTheirAlignment) {
    const unsigned cls = ZoMemHeap::classOf(sizeof(Wide));
    std::vector<Wide*> v;
    // One object could land on a multiple of 64 by chance; eight in a row make that unlikely.
    for (int i = 0; i < 8; ++i) {
        v.push_back(new Wide);
        EXPECT_TRUE(aligned(v.back(), alignof(Wide))) << i;
    }
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);  // from the general heap
    for (ZoMem* p : v)
        delete p;
}

TEST(ZoMemHeap, FailedConstructionGivesTheSlotBack) {
    const unsigned cls = ZoMemHeap::classOf(sizeof(Throws));
    // When a constructor throws, the new expression itself calls the matching operator delete.
    // That empties the chunk again, so the count returns to 0.
    EXPECT_THROW(new Throws, int);
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);
}

namespace {
// Reports the ZoErr that ended the process, and whether the heap still holds
// the victim's slot, then exits.
[[noreturn]] void reportRaise() {
    // Inside a terminate handler a bare throw raises the pending exception again, which makes its
    // type and message available.
    try {
        throw;
    } catch (const ZoErr& e) {
        std::fprintf(stderr, "raised: %s; chunks %u\n", e.msg().CString(),
                     ZoMemHeap::liveChunks(ZoMemHeap::classOf(sizeof(Blob320))));
    } catch (...) {
    }
    // A terminate handler must not return. The same code 3 is used for any exception, so it is the
    // printed message that tells the expected one.
    std::_Exit(3);
}
}  // namespace

TEST(ZoMemHeapDeathTest, DeleteWithoutTheSignatureRaisesAndReleasesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Blob320* victim = new Blob320;
    // The signature this points to is checked on delete; the child overwrites it to make that
    // check fail.
    uint16_t* plate = ZoMemHeap::plateOf(victim);
    // The error does not leave the delete as an exception but ends in std::terminate, so the
    // handler has to report it. "chunks 1" in its output shows that the slot was not released.
    EXPECT_EXIT(
        {
            std::set_terminate(reportRaise);
            *plate = 0x1234;
            delete victim;
        },
        testing::ExitedWithCode(3), "raised: SubAllocator Heap Corruption detected during delete; chunks 1");
    delete victim;  // the parent's heap was never touched
    EXPECT_EQ(ZoMemHeap::liveChunks(ZoMemHeap::classOf(sizeof(Blob320))), 0u);
}

#ifdef ZOUT_POISON_SLOTS
// In the sanitised build a freed object's slot, kept in the thread's cache,
// is poisoned.
TEST(ZoMemHeapDeathTest, TheSanitizerSeesAFreedObject) {
    // A second living object keeps the chunk in use, so the freed slot still lies in memory the
    // heap holds.
    Blob40* kept = new Blob40;
    Blob40* gone = new Blob40;
    // volatile keeps the compiler from dropping the write that is meant to be caught.
    volatile unsigned char* p = gone->bytes;
    delete gone;
    EXPECT_DEATH(p[0] = 1, "use-after-poison");
    delete kept;
}
#endif

TEST(ZoMemHeap, ExhaustionRaisesOutOfMemoryAndLeavesTheHeapUsable) {
    const unsigned cls = ZoMemHeap::classOf(sizeof(Blob16));
    ASSERT_EQ(ZoMemHeap::liveChunks(cls), 0u);  // and nothing cached: the next object needs a chunk
    hostFailNextAllocs(1);
    try {
        new Blob16;
        FAIL() << "no error";
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
    }
    hostFailNextAllocs(0);
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);
    // The failure must leave no trace: the next request gets a new chunk as usual.
    Blob16* ok = new Blob16;
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 1u);
    delete ok;
}

TEST(ZoArray, AllocatesCountsAndReleases) {
    ZoArray<char> a(8000);
    EXPECT_EQ(a.count(), 8000);
    a[0] = 'x';
    a[uint16_t(7999)] = 'y';
    EXPECT_EQ(a.p()[0], 'x');
    // Allocating zero elements releases the block and leaves the array empty.
    a.aloc(0);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.p(), nullptr);
}

TEST(StringStorage, GrowingByAnyAmountStopsAtTheLongestString) {
    // The amounts are chosen to overflow: 5 + 0xFFFFFFFF wraps to 4 in 32 bits, and 70005 cut to
    // 16 bits would be 4469. The length must stop at the limit instead.
    for (uint32_t addLen : {70000u, 0xFFFF0000u, 0xFFFFFFFFu}) {
        uint16_t len = 5;
        unsigned char* buf;
        uint16_t offset;
        ChunkSetType::allocate(len, buf, offset);
        std::memcpy(buf, "abcde", 6);
        // buf, offset and len are updated by the call. The old values may no longer be used, and
        // deallocate needs the new pair.
        ChunkSetType::reallocate(buf, offset, len, addLen);
        EXPECT_EQ(len, ChunkSetType::MaxLen) << addLen;
        EXPECT_EQ(ChunkSetType::maxLen(buf, offset), ChunkSetType::MaxLen) << addLen;
        EXPECT_STREQ(reinterpret_cast<char*>(buf), "abcde") << addLen;
        ChunkSetType::deallocate(buf, offset);
    }
    EXPECT_EQ(ChunkSetType::ownChunks(), 0u);
}

TEST(StringStorage, ALongStringTakesTheSpanTheLastOneLeftUnlessMemoryIsOut) {
    // Drops spans kept from earlier tests, so that the one reused below is the one this test
    // leaves.
    ZoMemHeap::releaseThreadCaches();
    const char* first;
    {
        String a('a', 5000);
        first = a.CString();
    }
    {
        String b('b', 5100);  // the same 4 KB size class of span
        // Only the addresses are compared; the string that first pointed into is gone.
        EXPECT_EQ(b.CString(), first);
        EXPECT_EQ(ChunkSetType::ownChunks(), 1u);
    }
    hostFailNextAllocs(1);  // a kept span counts as host memory
    EXPECT_THROW(String('c', 5000), ZoErr);
    hostFailNextAllocs(0);
    // The refused request must not lose the kept span: once the failure is cleared, the same
    // address is handed out again.
    String d('d', 5000);
    EXPECT_EQ(d.CString(), first);
    EXPECT_EQ(d.len(), 5000);
    EXPECT_EQ(ChunkSetType::ownChunks(), 1u);
}

TEST(ZoMemConcurrent, ThreadsShareTheHeapAndTheStringStorage) {
    const unsigned strCls = ZoMemHeap::classOf(sizeof(String));
    auto work = [](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<String*> heap;
        std::vector<String> local;
        for (int i = 0; i < 4000; ++i) {
            String s(char('a' + rng() % 26), uint16_t(rng() % 300));
            // The string is appended to itself, so it may have to grow while it is also the
            // source. A length of 299 becomes 2 * 299 + 4 = 602.
            s << s << "tail";
            heap.push_back(new String(s));
            local.push_back(s);
            if (rng() % 3 == 0) {
                // Frees a random object and fills the gap with the last entry, so slots return in
                // no fixed order.
                std::size_t k = rng() % heap.size();
                delete heap[k];
                heap[k] = heap.back();
                heap.pop_back();
            }
            if (local.size() > 200)
                local.erase(local.begin(), local.begin() + 100);
        }
        for (String* p : heap)
            delete p;
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, t + 1);
    for (auto& t : threads)
        t.join();
    // The threads have ended, so the slots from their caches must be back and the chunks released.
    EXPECT_EQ(ZoMemHeap::liveChunks(strCls), 0u);
    for (unsigned k = 1; k <= 12; ++k)
        EXPECT_EQ(ChunkSetType::liveChunks(k), 0u) << k;
    EXPECT_EQ(ChunkSetType::ownChunks(), 0u);
}

// Objects and strings made by one thread and freed by another while both run:
// the slots travel through the freeing thread's cache back to their chunks,
// and the caches of both threads are emptied when they end.
TEST(ZoMemConcurrent, ObjectsFreedByAnotherThreadGoBackToTheirChunks) {
    const unsigned cls = ZoMemHeap::classOf(sizeof(Blob40));
    std::mutex m;
    struct Handed {
        Blob40* object;
        String* text;
        int i;
    };
    std::vector<Handed> handed;
    bool done = false;
    std::thread maker([&] {
        for (int i = 0; i < 20000; ++i) {
            // The objects are made before the lock is taken, so that both threads really use the
            // heap at the same time. Entry 27 carries a text of 28 letters "b", which the other
            // thread can work out from i alone.
            Handed h{new Blob40, new String(char('a' + i % 26), uint16_t(1 + i % 100)), i};
            std::lock_guard<std::mutex> hold(m);
            handed.push_back(h);
        }
        std::lock_guard<std::mutex> hold(m);
        done = true;
    });
    std::thread freer([&] {
        for (;;) {
            std::vector<Handed> mine;
            bool last;
            {
                std::lock_guard<std::mutex> hold(m);
                // Taking the whole batch by a swap keeps the lock short and lets the deletes run
                // outside it.
                mine.swap(handed);
                // done is read under the same lock as the swap. Once it is seen as true the maker
                // adds no more, so an empty batch then means that everything was freed.
                last = done;
            }
            for (const Handed& h : mine) {
                EXPECT_EQ(std::string(h.text->CString()), std::string(1 + h.i % 100, char('a' + h.i % 26)));
                delete h.object;
                delete h.text;
            }
            if (last && mine.empty())
                return;
        }
    });
    maker.join();
    freer.join();
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);
    EXPECT_EQ(ZoMemHeap::liveChunks(ZoMemHeap::classOf(sizeof(String))), 0u);
    for (unsigned k = 1; k <= 12; ++k)
        EXPECT_EQ(ChunkSetType::liveChunks(k), 0u) << k;
}

namespace {
// What the stress test passes around: an object or a String whose bytes
// follow from its seed, so that any slot handed out twice, or written after
// it was freed, shows.
struct Piece {
    ZoMem* object = nullptr;
    String* text = nullptr;
    uint32_t seed = 0;
};
template <std::size_t N> struct Filled : ZoMem {
    unsigned char bytes[N - sizeof(ZoMem)];
    explicit Filled(uint32_t seed) {
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed + i);
    }
    bool intact(uint32_t seed) const {
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            if (bytes[i] != static_cast<unsigned char>(seed + i))
                return false;
        return true;
    }
};
using Small = Filled<24>;
using Medium = Filled<56>;
using Large = Filled<200>;

Piece makePiece(uint32_t seed) {
    Piece p;
    p.seed = seed;
    switch (seed % 4) {
    case 0:
        p.object = new Small(seed);
        break;
    case 1:
        p.object = new Medium(seed);
        break;
    case 2:
        p.object = new Large(seed);
        break;
    default:
        p.text = new String(char('a' + seed % 26), uint16_t(1 + seed % 300));
        break;
    }
    return p;
}
bool intact(const Piece& p) {
    switch (p.seed % 4) {
    case 0:
        return static_cast<Small*>(p.object)->intact(p.seed);
    case 1:
        return static_cast<Medium*>(p.object)->intact(p.seed);
    case 2:
        return static_cast<Large*>(p.object)->intact(p.seed);
    default:
        return *p.text == String(char('a' + p.seed % 26), uint16_t(1 + p.seed % 300));
    }
}
void freePiece(const Piece& p) {
    delete p.object;
    delete p.text;
}

void expectNoChunks() {
    for (unsigned cls : {ZoMemHeap::classOf(sizeof(Small)), ZoMemHeap::classOf(sizeof(Medium)),
                         ZoMemHeap::classOf(sizeof(Large)), ZoMemHeap::classOf(sizeof(String))})
        EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u) << cls;
    for (unsigned k = 1; k <= 12; ++k)
        EXPECT_EQ(ChunkSetType::liveChunks(k), 0u) << k;
}
}  // namespace

// Eight threads make objects and Strings, free some, and pass others to each
// other, for about two seconds; half of them end halfway, leaving what they
// made with the others. Every piece must keep its bytes until the thread
// that holds it frees it, and every chunk must be gone at the end.
TEST(ZoMemConcurrent, EightThreadsTakeFreeAndPassObjectsAndStrings) {
    constexpr int Threads = 8;
    struct Inbox {
        std::mutex m;
        std::vector<Piece> pieces;
    } inbox[Threads];
    std::atomic<int> damaged{0};
    const auto start = std::chrono::steady_clock::now();
    auto work = [&](int self) {
        std::mt19937 rng(uint32_t(self) + 100);
        const auto stop = start + std::chrono::milliseconds(self < Threads / 2 ? 1000 : 2000);
        std::vector<Piece> held;
        auto drop = [&](std::size_t i) {
            if (!intact(held[i]))
                ++damaged;
            freePiece(held[i]);
            held[i] = held.back();
            held.pop_back();
        };
        auto pass = [&](int to, std::size_t n) {
            std::lock_guard<std::mutex> hold(inbox[to].m);
            for (; n > 0 && !held.empty(); --n) {
                inbox[to].pieces.push_back(held.back());
                held.pop_back();
            }
        };
        while (std::chrono::steady_clock::now() < stop) {
            for (int i = 0; i < 200; ++i) {
                const unsigned r = rng() % 8;
                if (r < 4 || held.empty())
                    held.push_back(makePiece(rng()));
                else if (r < 7)
                    drop(rng() % held.size());
                else
                    pass(int(rng() % Threads), 1 + rng() % 50);
            }
            std::vector<Piece> in;
            {
                std::lock_guard<std::mutex> hold(inbox[self].m);
                in.swap(inbox[self].pieces);
            }
            held.insert(held.end(), in.begin(), in.end());
            while (held.size() > 3000)
                drop(rng() % held.size());
        }
        if (self < Threads / 2) {
            pass(Threads / 2 + self, held.size());  // ends with its pieces alive in another thread
            return;
        }
        for (;;) {  // the last threads free what they hold and what reaches them
            while (!held.empty())
                drop(held.size() - 1);
            std::lock_guard<std::mutex> hold(inbox[self].m);
            if (inbox[self].pieces.empty() &&
                std::chrono::steady_clock::now() > start + std::chrono::milliseconds(2100))
                return;
            held.swap(inbox[self].pieces);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(work, t);
    for (auto& t : threads)
        t.join();
    for (Inbox& box : inbox) {  // passed to a thread that had already finished
        for (const Piece& p : box.pieces) {
            EXPECT_TRUE(intact(p));
            freePiece(p);
        }
    }
    EXPECT_EQ(damaged.load(), 0);
    expectNoChunks();
}

// A thread that ends leaves its chunks to every thread: the objects it made
// and left alive keep their slots, and the free slots around them are reused
// before the heap asks the host for a chunk.
TEST(ZoMemConcurrent, ChunksOfAThreadThatEndedServeTheOthers) {
    const unsigned cls = ZoMemHeap::classOf(sizeof(Blob40));
    const unsigned cap = ZoMemHeap::capacity(cls);
    ASSERT_EQ(ZoMemHeap::liveChunks(cls), 0u);
    std::vector<Blob40*> left;
    std::thread maker([&] {
        std::vector<Blob40*> v;
        for (unsigned i = 0; i < 2 * cap; ++i)
            v.push_back(new Blob40);
        for (unsigned i = 0; i < v.size(); ++i) {
            if (i % 2)
                left.push_back(v[i]);
            else
                delete v[i];
        }
    });
    maker.join();
    const unsigned chunks = ZoMemHeap::liveChunks(cls);
    EXPECT_GE(chunks, 2u);
    std::vector<Blob40*> again;
    for (unsigned i = 0; i < cap / 2; ++i)
        again.push_back(new Blob40);
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), chunks);
    for (Blob40* b : left)
        delete b;
    for (Blob40* b : again)
        delete b;
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);
}

// A chunk whose every slot was handed out, and whose objects another thread
// frees, goes back to the host while its owner still runs, idle.
TEST(ZoMemConcurrent, AFullChunkEmptiedByAnotherThreadGoesWithoutItsOwner) {
    const unsigned cls = ZoMemHeap::classOf(sizeof(Blob40));
    const unsigned cap = ZoMemHeap::capacity(cls);
    ASSERT_EQ(ZoMemHeap::liveChunks(cls), 0u);
    std::mutex m;
    std::condition_variable cv;
    bool made = false, freed = false;
    std::vector<Blob40*> full;
    Blob40* last = nullptr;
    std::thread owner([&] {
        for (unsigned i = 0; i < cap; ++i)
            full.push_back(new Blob40);
        last = new Blob40;  // from a second chunk: the first is full
        std::unique_lock<std::mutex> hold(m);
        made = true;
        cv.notify_all();
        cv.wait(hold, [&] { return freed; });
        delete last;
    });
    {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return made; });
    }
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 2u);
    for (Blob40* b : full)
        delete b;
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 1u);
    {
        std::lock_guard<std::mutex> hold(m);
        freed = true;
        cv.notify_all();
    }
    owner.join();
    EXPECT_EQ(ZoMemHeap::liveChunks(cls), 0u);
}
