// ZoErr and the raising functions.
#include "zobtree.h"
#include "zoerr.h"
#include "zomemint.h"
#include "zostack.h"

#include "hostmem.h"
#include "hosttext.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Returns a copy of the caught message, since the exception object ends with its handler. If
// ZoThrow came back normally, the fallback text would show up as a mismatch in the comparison.
String thrownBy(const char* msg) {
    try {
        ZoThrow(msg);
    } catch (const ZoErr& e) {
        return e.msg();
    }
    return "nothing thrown";
}
}  // namespace

TEST(ZoThrow, ReplacesOnlyTheFirstPercentS) {
    hostSetErrno(ENOENT);
    // Held in a std::string because a later strerror call may overwrite the text it returned
    // earlier.
    const std::string err = std::strerror(ENOENT);
    // With two "%s" in a row only the first gives way to the error text, so the second stays
    // literal. In "100% sure" a space parts the percent sign from the s, so nothing is replaced,
    // and a lone percent sign at the end is kept.
    struct Case {
        const char* msg;
        std::string want;
    } cases[] = {
        {"open a: %s!", "open a: " + err + "!"},
        {"%s%s", err + "%s"},
        {"%s tail", err + " tail"},
        {"plain text", "plain text"},
        {"100% sure", "100% sure"},
        {"ends with %", "ends with %"},
    };
    for (const Case& c : cases) {
        // Set again for each case, because library calls made in the round before may have changed
        // errno.
        hostSetErrno(ENOENT);
        EXPECT_EQ(thrownBy(c.msg).CString(), c.want) << c.msg;
    }
    hostSetErrno(ENOENT);
    // A null message gives the bare error text, the same result as "%s" alone.
    EXPECT_EQ(thrownBy(nullptr).CString(), err);
    // An errno of 0 is no special case: its strerror text is still put in.
    hostSetErrno(0);
    EXPECT_EQ(thrownBy("x%s").CString(), "x" + std::string(std::strerror(0)));
}

TEST(ZoThrow, StringFormAppliesTheSameRule) {
    hostSetErrno(EACCES);
    try {
        ZoThrow(String("a %s b"));
        FAIL();
    } catch (const ZoErr& e) {
        EXPECT_EQ(e.msg().CString(), "a " + std::string(std::strerror(EACCES)) + " b");
    }
}

TEST(ZoErr, CopiesOwnTheirMessage) {
    ZoErr a("first");
    ZoErr b(a);
    // Changed after the copy was made, so b would show "changed" here if the two shared their
    // text.
    a.message = "changed";
    EXPECT_STREQ(b.msg().CString(), "first");
    b = a;
    EXPECT_STREQ(b.msg().CString(), "changed");
    // Compares the addresses, not the characters: both now read "changed", yet each must hold its
    // own buffer.
    EXPECT_NE(a.msg().CString(), b.msg().CString());
}

TEST(ZoCheckNew, PassesPointersAndThrowsOutOfMemoryOnNull) {
    // Left unset on purpose of the check: only its address is passed through, its value is never
    // read.
    int x;
    EXPECT_EQ(ZoCheckNew(&x), &x);
    try {
        ZoCheckNew(static_cast<void*>(nullptr));
        FAIL();
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
    }
}

// Raising "Out of memory" needs no memory: with every host allocation failing
// the error is thrown, caught by value, copied and read.
TEST(OutOfMemory, RaisedCaughtByValueAndReadWithNoMemoryAtAll) {
    ZoMemHeap::releaseThreadCaches();  // no slot kept from earlier tests
    // From here on every host allocation fails, the first included, until the reset below. The
    // thread caches had to go first, as a kept slot could have served the String without asking
    // the host.
    hostFailAllocsFrom(0);
    // Declared outside the handler so that the text can be compared once host allocation works
    // again.
    std::string seen;
    try {
        String s("needs a buffer");
        seen = "nothing thrown";
    } catch (ZoErr e) {
        ZoErr again(e);
        seen = again.msg().CString();
        String copy(e.message);
        EXPECT_EQ(copy.len(), 13);
    }
    try {
        // Construction and Put share one try block, so either may be the step that runs out.
        ZoBTree<String, int> tree(1, 1);
        tree.Put("key", 1);
    } catch (ZoErr e) {
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
    }
    hostFailNextAllocs(0);
    EXPECT_EQ(seen, "Out of memory");
}

// The message can be changed like any string's; the set-aside text stays.
TEST(OutOfMemory, ChangingTheMessageLeavesTheSetAsideText) {
    // Lives longer than both handlers, so the append further down works on a copy whose source
    // exception is already gone.
    ZoErr e("");
    try {
        ZoCheckNew(static_cast<void*>(nullptr));
    } catch (const ZoErr& caught) {
        e = caught;
        ZoErr copy(caught);
        copy.message.upperself();
        // Position 1 is the first character: "OUT OF MEMORY" becomes "oUT OF MEMORY".
        copy.message.set(1, 'o');
        EXPECT_STREQ(copy.msg().CString(), "oUT OF MEMORY");
        ZoErr other(caught);
        // Drops everything up to and including the first space, leaving "of memory".
        other.message.rip(" ");
        EXPECT_STREQ(other.msg().CString(), "of memory");
        other.message = "";
        EXPECT_TRUE(other.message.empty());
        EXPECT_STREQ(caught.msg().CString(), "Out of memory");
    }
    e.message << "!";
    EXPECT_STREQ(e.msg().CString(), "Out of memory!");
    try {
        // Raised a second time after the copies were uppercased, cut, emptied and appended to: the
        // new error must still carry the original text.
        ZoCheckNew(static_cast<void*>(nullptr));
    } catch (const ZoErr& caught) {
        EXPECT_STREQ(caught.msg().CString(), "Out of memory");
    }
}

// Fails every host allocation from the n-th on, for each n of a workload of
// strings and trees, until the workload runs through. Each failure is "Out
// of memory" and leaves the trees consistent and usable.
TEST(OutOfMemory, EveryAllocationOfAWorkloadCanFail) {
    bool finished = false;
    // n is the number of host allocations allowed to succeed, so n = 0 fails the very first one.
    // The bound of 10000 turns a workload that never gets through into a failure instead of an
    // endless loop.
    for (int n = 0; !finished; ++n) {
        ASSERT_LT(n, 10000) << "the workload never finished";
        // Fresh trees each round, built before failures are switched on so that n counts from the
        // workload's start, and declared outside the try block so that they can be examined after
        // the error.
        ZoBTree<String, String> byName(1, 1);
        ZoBTreeI<int, String> byNumber(1);
        int stored = 0;
        hostFailAllocsFrom(n);
        try {
            for (int i = 0; i < 1500; ++i) {
                String name = String("name ") + String(i);
                // Every seventh text is long and the rest are short: i = 7 gives 5007 characters,
                // i = 302 gives 2, and i = 300 gives an empty text. The largest, 5000 + 1498,
                // still fits the 16-bit length.
                String text(char('a' + i % 26), uint16_t(i % 7 == 0 ? 5000 + i : i % 300));
                byName.Put(name, text);
                byNumber.Put(int16_t(i), name);
                // Counted only when both trees have taken the entry. A failure in the second Put
                // therefore leaves byName one ahead, which is why its count may be stored + 1.
                ++stored;
            }
            finished = true;
        } catch (ZoErr e) {
            EXPECT_STREQ(e.msg().CString(), "Out of memory") << n;
        }
        // Must come before the checks, since building the lookup keys needs memory again.
        hostFailNextAllocs(0);
        EXPECT_GE(byName.Count(), stored) << n;
        EXPECT_LE(byName.Count(), stored + 1) << n;
        EXPECT_GE(byNumber.Count(), stored) << n;
        // A step of 97 samples both kinds of text: i = 97 expects 97 characters, while i = 679 is
        // a multiple of 7 and expects 5679.
        for (int i = 0; i < stored; i += 97) {
            const String* v = byName.Get(String("name ") + String(i));
            ASSERT_TRUE(v) << n << " " << i;
            EXPECT_EQ(v->len(), i % 7 == 0 ? 5000 + i : i % 300);
            ASSERT_TRUE(byNumber.Get(int16_t(i)));
        }
        byName.Put("after", "usable");
        EXPECT_STREQ(byName.Get("after")->CString(), "usable");
    }
}

// Under a hard limit on the address space, containers filled until memory
// ends stop with "Out of memory" and stay usable. Each fill runs in a child
// process, whose exit code tells what it saw.
namespace {
// These values become process exit codes. Having one type for all of them also lets each lambda
// below, with its several return statements, have its return type deduced.
enum FillResult { Filled = 0, NoError = 1, WrongMessage = 2, Unusable = 3, NoLimit = 4 };

// Meant for a child process only, because the lowered limit stays in force for the rest of the
// process. Megabytes are shifted to bytes, 40 giving 41943040, for both the soft and the hard
// limit. _Exit then ends the child without running exit handlers or static destructors.
template <class Fill> [[noreturn]] void fillUnderLimit(std::size_t megabytes, Fill fill) {
    rlimit lim{megabytes << 20, megabytes << 20};
    if (setrlimit(RLIMIT_AS, &lim) != 0)
        std::_Exit(NoLimit);
    std::_Exit(fill());
}

const std::size_t Limits[] = {40, 80, 150};
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZOUT_NO_ADDRESS_LIMIT 1  // the sanitizers' shadow memory needs more address space than any limit
#endif

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the forks
// ahead of tests that might start threads.
TEST(OutOfMemoryDeathTest, FilledContainersUnderAnAddressSpaceLimit) {
#ifdef ZOUT_NO_ADDRESS_LIMIT
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    for (std::size_t mb : Limits) {
        EXPECT_EXIT(fillUnderLimit(mb,
                                   [] {
                                       ZoStack<String> st;
                                       try {
                                           for (;;)
                                               st.push(String("small ") + String(long(st.depth())));
                                       } catch (ZoErr e) {
                                           if (!(e.message == "Out of memory"))
                                               return WrongMessage;
                                       }
                                       // Taken before anything is popped, as the final check is
                                       // relative to it.
                                       const uint32_t d = st.depth();
                                       if (d == 0 || !(st[0] == "small 0"))
                                           return Unusable;
                                       st.pop(1000);
                                       st.push(String("again"));
                                       // 1000 popped and one pushed makes d - 999: a depth of 5000
                                       // would end at 4001.
                                       return d > 1000 && st.depth() == d - 999 && *st.top() == "again" ? Filled
                                                                                                        : Unusable;
                                   }),
                    testing::ExitedWithCode(Filled), "")
            << "ZoStack<String> at " << mb << " MB";
        EXPECT_EXIT(fillUnderLimit(mb,
                                   [] {
                                       ZoBTree<String, int> tree(1, 1);
                                       // Goes up only after a Put has returned, so it equals the
                                       // number of keys stored. The Put that ran out must not have
                                       // added to Count().
                                       int32_t n = 0;
                                       try {
                                           for (;; ++n)
                                               tree.Put(String(long(n)), int(n));
                                       } catch (ZoErr e) {
                                           if (!(e.message == "Out of memory"))
                                               return WrongMessage;
                                       }
                                       if (tree.Count() != n || !tree.Get(String(0L)) || *tree.Get(String(0L)) != 0)
                                           return Unusable;
                                       // Removes the keys "0" to "999", giving back memory for the
                                       // Put that follows. With that one new key the count must be
                                       // n - 999.
                                       for (int32_t i = 0; i < 1000; ++i)
                                           tree.Remove(String(long(i)));
                                       tree.Put(String("again"), 1);
                                       return tree.Count() == n - 999 ? Filled : Unusable;
                                   }),
                    testing::ExitedWithCode(Filled), "")
            << "ZoBTree<String,int> at " << mb << " MB";
        EXPECT_EXIT(fillUnderLimit(mb,
                                   [] {
                                       ZoBTreeI<int, String> tree(1);
                                       String text('t', 200);
                                       try {
                                           // Keys are 16-bit: each round puts longer texts
                                           // under the same keys, replacing the old ones.
                                           for (;;) {
                                               for (int k = 0; k < 32768; ++k)
                                                   tree.Put(int16_t(k), text);
                                               // Each round adds 200 characters per key, or 200 *
                                               // 32768 = 6553600 bytes over all keys, so the limit
                                               // is reached after a few rounds.
                                               text << String('t', 200);
                                           }
                                       } catch (ZoErr e) {
                                           if (!(e.message == "Out of memory"))
                                               return WrongMessage;
                                       }
                                       if (!tree.Get(int16_t(0)))
                                           return Unusable;
                                       // Covers the whole key range, even keys never stored if
                                       // memory ended in the first round. Exactly one entry may
                                       // remain after the next Put.
                                       for (int k = 0; k < 32768; ++k)
                                           tree.Remove(int16_t(k));
                                       tree.Put(int16_t(1), String("again"));
                                       return tree.Count() == 1 && *tree.Get(int16_t(1)) == "again" ? Filled : Unusable;
                                   }),
                    testing::ExitedWithCode(Filled), "")
            << "ZoBTreeI<int,String> at " << mb << " MB";
    }
}

// The typed trees' own copies of keys and values come from the general heap
// for types outside the library: its std::bad_alloc arrives as "Out of memory".
TEST(OutOfMemory, TypedTreesRaiseItForTheirOwnCopies) {
    // Its copy constructor throws what an exhausted heap would throw, so the test needs no real
    // shortage. The int constructor still works, which is how r comes into being.
    struct Refuses {
        int n;
        explicit Refuses(int v) : n(v) {}
        Refuses(const Refuses&) { throw std::bad_alloc(); }
    };
    ZoBTree<String, Refuses> tree(1, 1);
    ZoBTreeI<int, Refuses> byNumber(1);
    const Refuses r(1);
    for (int i = 0; i < 2; ++i) {
        try {
            // Round 0 tries the tree with String keys, round 1 the one with int keys.
            i ? byNumber.Put(int16_t(3), r) : tree.Put("k", r);
            FAIL() << "no error";
        } catch (const ZoErr& e) {
            EXPECT_STREQ(e.msg().CString(), "Out of memory");
        }
    }
    // The failed copy must not leave a counted entry behind in either tree.
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(byNumber.Count(), 0);
}
