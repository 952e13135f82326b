// Block stack: layout and growth, indexing, what pop/remove/purge leave in the
// slots above the depth, re-allocation of changed blocks only, append and
// copyFrom, and a stack that stays usable when a block cannot be made.
#include "zostack.h"

#include "str.h"
#include "zoerr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts what the hooks do to it; its default construction can be made to
// fail after a number of successes, and its assignment on demand.
struct Counted {
    // A negative constructionsLeft means no limit, a positive one counts down, and zero makes the
    // next default construction throw. The int and copy constructors ignore it, so values built by
    // a test still succeed while the stack's own slots fail.
    static int ctors, assigns, dtors, constructionsLeft;
    static bool failAssign;
    static void reset() {
        ctors = assigns = dtors = 0;
        constructionsLeft = -1;
        failAssign = false;
    }
    // Each of the three constructors raises ctors, so the difference is the number of objects
    // alive, temporaries and unused slots included.
    static int live() { return ctors - dtors; }

    // A default-constructed slot holds -1, which marks a slot that no value has been assigned to.
    int v;
    Counted() : v(-1) {
        // Throws before ctors is raised: the destructor does not run for an object whose
        // constructor failed, so counting it would leave live() one too high.
        if (constructionsLeft == 0)
            throw std::runtime_error("no room for Counted");
        if (constructionsLeft > 0)
            --constructionsLeft;
        ++ctors;
    }
    Counted(int x) : v(x) { ++ctors; }
    Counted(const Counted& o) : v(o.v) { ++ctors; }
    Counted& operator=(const Counted& o) {
        // Throws before v changes, so the target of a failed assignment keeps its old value.
        if (failAssign)
            throw std::runtime_error("no assignment");
        v = o.v;
        ++assigns;
        return *this;
    }
    ~Counted() { ++dtors; }
};
int Counted::ctors, Counted::assigns, Counted::dtors, Counted::constructionsLeft;
bool Counted::failAssign;

// Big enough that a block holds four of them, so small stacks span blocks.
struct Wide : Counted {
    using Counted::Counted;
    // With the int of the base this makes 16004 bytes, and four of them, 64016 bytes, stay below
    // the 65000 bytes a block can take.
    char pad[16000] = {};
};

// Exposes the layout the stack keeps to itself.
template <class T> struct Probe : ZoStack<T> {
    using ZoStack<T>::ZoStack;
    uint32_t capacity() const { return this->size; }
    uint16_t firstLen() const { return this->len0; }
    uint16_t perBlock() const { return this->blkSize; }
    bool hasTable() const { return this->blk != nullptr; }
    void* block(uint32_t i) const { return this->blk[i]; }
    // Any slot below the capacity, also above the depth.
    T& raw(uint32_t n) const { return *static_cast<T*>(this->slot(n)); }
    // Names the base's get explicitly, so the address comes from the untyped calculation and can
    // be compared with the typed one.
    void* untyped(uint32_t n) const { return ZoStackBase::get(n); }
    // Takes the same two steps as the base, first the reciprocal of d and then the quotient, so a
    // test can compare the result with a plain division.
    static uint32_t divide(uint32_t n, uint32_t d) { return ZoStackBase::quotient(n, ZoStackBase::reciprocal(d)); }
};

std::vector<int> values(const ZoStack<Counted>& s) {
    std::vector<int> out;
    for (uint32_t i = 0; i < s.depth(); ++i)
        out.push_back(s[i].v);
    return out;
}

// Without growth, each push of a Counted costs one construction and one destruction for the
// temporary, and one assignment into the slot.
template <class T> void pushAll(ZoStack<T>& s, std::initializer_list<int> vs) {
    for (int v : vs)
        s.push(T(v));
}

// What the hooks did between two moments: constructions, assignments, destructions.
struct Hooks {
    // The default initialisers read the global counters when the object is made. A
    // default-constructed Hooks is therefore a snapshot, and Hooks() - before gives what happened
    // since before was taken.
    int ctors = Counted::ctors, assigns = Counted::assigns, dtors = Counted::dtors;
    Hooks() = default;
    Hooks(int c, int a, int d) : ctors(c), assigns(a), dtors(d) {}
    Hooks operator-(const Hooks& o) const { return {ctors - o.ctors, assigns - o.assigns, dtors - o.dtors}; }
    bool operator==(const Hooks& o) const { return ctors == o.ctors && assigns == o.assigns && dtors == o.dtors; }
};
// GoogleTest finds this overload through the argument's namespace and uses it to print the counts
// when a comparison fails.
void PrintTo(const Hooks& h, std::ostream* os) {
    *os << "{ctors " << h.ctors << ", assigns " << h.assigns << ", dtors " << h.dtors << "}";
}

class ZoStackTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::reset(); }
    // The locals of the test body are gone by now, so each stack has run its destructor. A
    // positive count means slots were leaked, a negative one that some were destroyed twice.
    void TearDown() override { EXPECT_EQ(Counted::live(), 0) << "elements leaked or destroyed twice"; }
};

}  // namespace

TEST_F(ZoStackTest, BlockSizeAndFirstLengthFollowTheElementSize) {
    struct Three {
        char c[3];
    };
    struct Huge {
        char c[70000];
    };
    // The expected counts are 65000 bytes divided by the element size, rounded down: 65000 / 4 =
    // 16250 and 65000 / 3 = 21666. An element of 70000 bytes exceeds that limit and still gets a
    // block of its own.
    EXPECT_EQ(Probe<int32_t>(64).perBlock(), 16250);
    EXPECT_EQ(Probe<Three>(0).perBlock(), 21666);
    EXPECT_EQ(Probe<Wide>(0).perBlock(), 4);
    EXPECT_EQ(Probe<Huge>(0).perBlock(), 1);

    // A hint from 1 to the block size is taken as it is. Zero and anything larger, such as 16251,
    // give one full block.
    EXPECT_EQ(Probe<int32_t>(64).firstLen(), 64);
    EXPECT_EQ(Probe<int32_t>(0).firstLen(), 16250);
    EXPECT_EQ(Probe<int32_t>(16251).firstLen(), 16250);
    Probe<int32_t> s(0);
    // Construction allocates nothing; the first push creates the table and the first block.
    EXPECT_FALSE(s.hasTable());
    s.push(1);
    EXPECT_EQ(s.capacity(), 16250u);
}

TEST_F(ZoStackTest, GrowsByDoublingToOneBlockThenByWholeBlocks) {
    Probe<int32_t> s(64);
    std::vector<uint32_t> seen;
    int32_t* inFullBlock = nullptr;
    for (int32_t i = 0; i < 65001; ++i) {
        s.push(i);
        if (seen.empty() || seen.back() != s.capacity())
            seen.push_back(s.capacity());
        // At this point the first block has just become full with 16250 elements. Later growth
        // adds blocks beside it, so the address taken here must stay valid.
        if (i == 16249)
            inFullBlock = s.get(100);
    }
    // Doubling 8192 would give 16384, more than a block holds, so the step is cut to 16250. From
    // there each growth adds 16250, and element number 65001 needs the fifth block, 5 * 16250 =
    // 81250.
    const std::vector<uint32_t> expected = {64,   128,   256,   512,   1024,  2048, 4096,
                                            8192, 16250, 32500, 48750, 65000, 81250};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(inFullBlock, s.get(100)) << "a full block moved when the stack grew";
    for (int32_t i = 0; i < 65001; i += 997)
        ASSERT_EQ(s[i], i);
    // The stride of 997 stops at 64805, so the last element, alone in the fifth block, is checked
    // separately.
    EXPECT_EQ(s[65000], 65000);
}

TEST_F(ZoStackTest, UntypedAndTypedAddressingAgreeAcrossBlocks) {
    struct Three {
        char c[3];
        Three() : c{} {}
        // Spreads the index over the three bytes, lowest first, so every index below 2^24 gives a
        // different element and a wrong slot shows up as a wrong value.
        Three(uint32_t n) : c{char(n), char(n >> 8), char(n >> 16)} {}
    };
    Probe<Three> s(0);
    // Fills three blocks of 21666 and puts five elements in a fourth, so the addresses cross three
    // block boundaries.
    const uint32_t n = 3 * 21666 + 5;
    for (uint32_t i = 0; i < n; ++i)
        s.push(Three(i));
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(s.untyped(i), static_cast<void*>(s.get(i))) << i;
        ASSERT_EQ(std::memcmp(s.get(i)->c, Three(i).c, 3), 0) << i;
    }
    EXPECT_EQ(s.untyped(n), nullptr);
}

TEST_F(ZoStackTest, BlockNumberDivisionIsExactForEveryBlockSize) {
    // The largest divisor is the block size for one-byte elements, 65000.
    for (uint32_t d = 1; d <= 65000; ++d) {
        const uint32_t q = UINT32_MAX / d;
        // A rounded reciprocal goes wrong first next to multiples of d, so the values sit on both
        // sides of the smallest and largest ones. For d = 7, q is 613566756 and q * d is
        // 4294967292; one less must give 613566755.
        for (uint32_t n : {d - 1, d, d + 1, 2 * d - 1, q * d - 1, q * d, UINT32_MAX, 0x9E3779B9u % (q * d)})
            ASSERT_EQ(Probe<char>::divide(n, d), n / d) << n << " / " << d;
    }
}

TEST_F(ZoStackTest, BadIndexGivesNullOrThrowsWithTheIndex) {
    ZoStack<Counted> s(8);
    pushAll(s, {10, 11, 12});
    EXPECT_EQ(s.get(3), nullptr);
    EXPECT_NE(s.get(2), nullptr);
    const ZoStack<Counted>& cs = s;
    const ZoStackBase& base = s;
    // Index 3 is the first above the depth and 7 is still inside the allocated eight slots, so
    // depth and not capacity is the limit. 4294967296 is 2^32: cut to 32 bits it would become 0, a
    // valid index, so the check must come before any narrowing.
    for (unsigned long bad : {3ul, 7ul, 4294967296ul}) {
        try {
            (void)cs[bad];
            FAIL() << "no exception for index " << bad;
        } catch (const ZoErr& e) {
            EXPECT_EQ(std::string(e.msg().CString()), "ZoStack: Invalid index " + std::to_string(bad));
        }
        EXPECT_THROW(base[bad], ZoErr);
    }
    EXPECT_EQ(base[1], static_cast<const void*>(s.get(1)));

    // Before the first push there is no block table, so these calls must answer from the depth
    // alone.
    ZoStack<Counted> empty(8);
    EXPECT_EQ(empty.get(0), nullptr);
    EXPECT_EQ(empty.top(), nullptr);
    EXPECT_THROW(empty[0], ZoErr);
}

TEST_F(ZoStackTest, PopLowersTheDepthAndLeavesTheValueInItsSlot) {
    Probe<Counted> s(8);
    // Popping an empty stack gives null and must not wrap the unsigned depth below zero.
    EXPECT_EQ(s.pop(), nullptr);
    EXPECT_EQ(s.depth(), 0u);
    EXPECT_TRUE(s.IsEmpty());

    pushAll(s, {1, 2, 3, 4});
    const int dtorsBefore = Counted::dtors, assignsBefore = Counted::assigns;
    // The pointer refers to the slot just above the new depth. It stays readable because pop
    // destroys nothing, but a later push may overwrite that slot.
    Counted* top = s.pop();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->v, 4);
    EXPECT_EQ(s.depth(), 3u);
    EXPECT_EQ(s.top()->v, 3);
    s.pop(2);
    EXPECT_EQ(s.getDepth(), 1u);
    // Asking for more than the depth empties the stack: one element is left here, and pop(10)
    // stops at zero.
    s.pop(10);
    EXPECT_EQ(s.depth(), 0u);
    EXPECT_EQ(Counted::dtors, dtorsBefore);
    EXPECT_EQ(Counted::assigns, assignsBefore);
    EXPECT_EQ(s.raw(1).v, 2);
    EXPECT_EQ(s.raw(3).v, 4);
    EXPECT_EQ(s.raw(5).v, -1) << "a slot never used keeps its default value";
}

// Pop takes a short cut through the block it last reached; random pushes,
// pops, removals and layout changes on a stack of four-element blocks must
// leave every element, every address and every pop result as a plain array of
// the same values has them.
// The typed push and pop keep a block of their own; the untyped ones, pop(n),
// remove and the layout changes move the depth or the blocks under it.
TEST_F(ZoStackTest, IndexPushAndPopAgreeWithAModelThroughLayoutChanges) {
    Probe<Wide> s(2);
    ZoStackBase& untyped = s;
    std::vector<int> model;
    // The fixed seed gives the same sequence on every run, so a step number in a failure message
    // can be reproduced.
    std::mt19937 rng(18);
    int next = 0;
    for (int step = 0; step < 6000; ++step) {
        // Of the 14 values, 0 to 3 push and 4 to 7 pop with the typed calls, 12 and 13 do so with
        // the untyped ones, 8 pops several, 9 removes, 10 changes the layout and 11 compares the
        // whole stack. Five pushes against five single pops keep the stack short, so it often runs
        // empty and crosses block boundaries.
        const unsigned op = rng() % 14;
        if (op == 12) {
            *static_cast<Wide*>(untyped.doPush()) = Wide(++next);
            model.push_back(next);
        } else if (op == 13) {
            void* p = untyped.pop();
            // Null must come back exactly when the stack was empty.
            ASSERT_EQ(p == nullptr, model.empty());
            if (p) {
                ASSERT_EQ(static_cast<Wide*>(p)->v, model.back()) << "step " << step;
                model.pop_back();
            }
        } else if (op < 4) {
            s.push(Wide(++next));
            model.push_back(next);
        } else if (op < 8) {
            Wide* p = s.pop();
            if (model.empty()) {
                ASSERT_EQ(p, nullptr);
            } else {
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(p->v, model.back()) << "step " << step;
                // The model still has the popped element here, so size() - 1 is the slot it was
                // popped from.
                ASSERT_EQ(p, &s.raw(uint32_t(model.size() - 1)));
                model.pop_back();
            }
        } else if (op == 8) {
            const unsigned n = rng() % 6;
            s.pop(n);
            model.resize(model.size() > n ? model.size() - n : 0);
        } else if (op == 9) {
            // from can reach one past the model's size, which covers a removal starting at or
            // beyond the top. Such a call must change nothing.
            const unsigned from = rng() % (model.size() + 2), n = rng() % 5;
            s.remove(from, n);
            if (from < model.size())
                model.erase(model.begin() + from, model.begin() + std::min<std::size_t>(model.size(), from + n));
        } else if (op == 10) {
            switch (rng() % 4) {
            case 0:
                s.shrink();
                break;
            case 1:
                // Leaves zero to eight spare slots above the depth, so the last block is often
                // partly allocated.
                s.resize(model.size() + rng() % 9);
                break;
            case 2:
                // The hint is 2 or 3. If it equals the current first length the blocks stay,
                // otherwise they are released, and both outcomes empty the stack.
                s.purge(2 + rng() % 2);
                model.clear();
                break;
            default:
                s.purge();
                model.clear();
                break;
            }
        } else {
            const ZoStack<Wide>& c = s;
            ASSERT_EQ(s.depth(), model.size());
            for (uint32_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(c[i].v, model[i]) << "step " << step << " index " << i;
                ASSERT_EQ(static_cast<const void*>(c.get(i)), s.untyped(i));
                ASSERT_EQ(&s[i], s.get(i));
            }
            EXPECT_EQ(c.get(uint32_t(model.size())), nullptr);
            EXPECT_THROW(c[model.size()], ZoErr);
        }
    }
}

TEST_F(ZoStackTest, RemoveMovesTheTailDownOneAtATime) {
    struct Case {
        std::initializer_list<int> in;
        unsigned long from, n;
        std::vector<int> out;
        // The number of elements above the removed range, since each one is assigned once to its
        // new slot. Removing two of six from index 1 moves 4, 5 and 6, which makes three.
        int assigns;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 2, 5, {1, 2}, 0},
        {{1, 2, 3, 4}, 6, 1, {1, 2, 3, 4}, 0},
        {{1, 2, 3, 4}, 4, 1, {1, 2, 3, 4}, 0},
        {{1, 2, 3}, 0, 1, {2, 3}, 2},
        {{1, 2, 3, 4, 5, 6}, 1, 2, {1, 4, 5, 6}, 3},
        {{1, 2, 3}, 1, 0, {1, 2, 3}, 0},
        {{1, 2, 3}, 0, ~0ul, {}, 0},
    };
    for (const Case& c : cases) {
        Probe<Counted> s(16);
        pushAll(s, c.in);
        const std::vector<int> before(c.in);
        // Taken after the pushes, so their assignments and destroyed temporaries do not count as
        // work of remove.
        const int assigns = Counted::assigns, dtors = Counted::dtors;
        s.remove(c.from, c.n);
        // For the case with six values the slots end up as 1, 4, 5, 6, 5, 6: the depth drops to
        // four and the last two slots keep their old contents.
        EXPECT_EQ(values(s), c.out) << "remove(" << c.from << ", " << c.n << ")";
        EXPECT_EQ(Counted::assigns - assigns, c.assigns);
        EXPECT_EQ(Counted::dtors, dtors) << "remove destroyed a value";
        // The slots above the new depth keep what they held: the old top values.
        for (uint32_t i = s.depth(); i < before.size(); ++i)
            EXPECT_EQ(s.raw(i).v, before[i]);
    }
}

TEST_F(ZoStackTest, RemoveAcrossBlocks) {
    ZoStack<Wide> s(0);  // four to a block
    for (int i = 0; i < 11; ++i)
        s.push(Wide(i));
    // Takes out 3, 4 and 5. Element 6 then moves from slot 6 in the second block to slot 3 in the
    // first, so source and target lie in different blocks.
    s.remove(3, 3);
    std::vector<int> got;
    for (uint32_t i = 0; i < s.depth(); ++i)
        got.push_back(s[i].v);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 6, 7, 8, 9, 10}));
}

TEST_F(ZoStackTest, ResizeReallocatesOnlyBlocksWhoseCountChanges) {
    Probe<Wide> s(0);
    for (int i = 0; i < 9; ++i)
        s.push(Wide(i));
    // Nine elements at four to a block need three blocks. The hook counts below depend on this
    // starting layout.
    ASSERT_EQ(s.capacity(), 12u);
    void* b0 = s.block(0);
    void* b1 = s.block(1);
    void* b2 = s.block(2);

    Hooks before;
    s.resize(10);  // the last block goes from four slots to two
    EXPECT_EQ(s.capacity(), 10u);
    EXPECT_EQ(s.block(0), b0);
    EXPECT_EQ(s.block(1), b1);
    // The old block has to exist while its element is copied into the new one, so the two
    // addresses cannot be equal.
    EXPECT_NE(s.block(2), b2);
    // Two new slots, element 8 copied (the only one of that block below the
    // depth), the old four-slot block destroyed.
    EXPECT_EQ(Hooks() - before, (Hooks{2, 1, 4}));
    EXPECT_EQ(s[8].v, 8);
    EXPECT_EQ(s.raw(9).v, -1);

    before = Hooks();
    s.resize(21);  // block 2 grows to four, blocks 3 and 4 are new, block 5 holds one
    EXPECT_EQ(s.block(0), b0);
    EXPECT_EQ(s.block(1), b1);
    // Constructions are counted per slot and not per element: four for the rebuilt block 2, four
    // each for blocks 3 and 4, one for block 5. Only element 8 is copied, and the two slots of the
    // old block 2 are destroyed.
    EXPECT_EQ(Hooks() - before, (Hooks{4 + 4 + 4 + 1, 1, 2}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s[i].v, i);

    before = Hooks();
    s.shrink();  // back to nine: blocks 3..5 go, block 2 is rebuilt with one slot
    EXPECT_EQ(s.capacity(), 9u);
    EXPECT_EQ(s.block(0), b0);
    EXPECT_EQ(s.block(1), b1);
    // One slot is built and element 8 copied into it. Blocks 3, 4 and 5 lose 4 + 4 + 1 slots and
    // the old block 2 its four.
    EXPECT_EQ(Hooks() - before, (Hooks{1, 1, 4 + 4 + 1 + 4}));
    EXPECT_EQ(s[8].v, 8);

    before = Hooks();
    s.destroy();
    // The remaining layout is 4 + 4 + 1, so nine destructions show that each slot is destroyed
    // exactly once.
    EXPECT_EQ(Hooks() - before, (Hooks{0, 0, 9}));
    EXPECT_FALSE(s.hasTable());
}

TEST_F(ZoStackTest, ResizeNeverGoesBelowTheDepthAndZeroReleasesAnEmptyStack) {
    Probe<Counted> s(64);
    pushAll(s, {1, 2, 3, 4, 5});
    s.resize(0);
    EXPECT_EQ(s.capacity(), 5u);
    EXPECT_EQ(values(s), (std::vector<int>{1, 2, 3, 4, 5}));
    s.push(Counted(6));  // grows by doubling from the shrunken capacity
    EXPECT_EQ(s.capacity(), 10u);

    // Popping leaves the blocks allocated; it is the shrink at depth zero that releases them
    // together with the table.
    s.pop(6);
    s.shrink();
    EXPECT_FALSE(s.hasTable());
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(Counted::live(), 0);
    s.push(Counted(7));
    // The first length survives the release, so growth starts again at 64 and not at the last
    // capacity.
    EXPECT_EQ(s.capacity(), 64u);
}

TEST_F(ZoStackTest, PurgeKeepsStorageForTheSameHintAndReleasesOtherwise) {
    Probe<Counted> s(16);
    pushAll(s, {1, 2, 3});
    int dtors = Counted::dtors;
    s.purge(16);
    EXPECT_EQ(s.depth(), 0u);
    EXPECT_EQ(s.capacity(), 16u);
    EXPECT_EQ(Counted::dtors, dtors);
    EXPECT_EQ(s.raw(2).v, 3) << "purge with the same hint must not reset values";

    pushAll(s, {4});
    dtors = Counted::dtors;
    s.purge(32);
    EXPECT_EQ(s.depth(), 0u);
    EXPECT_FALSE(s.hasTable());
    // All 16 slots of the block are destroyed although only one element was on the stack, because
    // unused slots hold constructed values too.
    EXPECT_EQ(Counted::dtors, dtors + 16);
    EXPECT_EQ(s.firstLen(), 32);
    s.push(Counted(5));
    EXPECT_EQ(s.capacity(), 32u);

    // Without a hint: emptied, every value destroyed, the first length kept.
    dtors = Counted::dtors;
    s.purge();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.hasTable());
    EXPECT_EQ(Counted::dtors, dtors + 32);
    s.push(Counted(6));
    EXPECT_EQ(s.capacity(), 32u);
}

TEST_F(ZoStackTest, AppendGrowsByTheOtherCapacityAndSelfAppendDoubles) {
    Probe<Counted> a(64), b(64);
    pushAll(a, {1, 2, 3});
    pushAll(b, {7, 8});
    a.append(b);
    // The new capacity is the sum of both capacities, 64 + 64, even though five elements would
    // have fitted into the 64 slots already there.
    EXPECT_EQ(a.capacity(), 128u);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, 7, 8}));
    EXPECT_EQ(values(b), (std::vector<int>{7, 8}));

    a.append(a);
    // Source and target are the same stack, so its old depth of five has to limit the copy;
    // reading up to the growing depth would never end.
    EXPECT_EQ(a.capacity(), 256u);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, 7, 8, 1, 2, 3, 7, 8}));

    Probe<Counted> empty(64);
    // Both capacities are zero before the first push, so their sum is zero and nothing is
    // allocated.
    empty.append(empty);
    EXPECT_EQ(empty.capacity(), 0u);
}

TEST_F(ZoStackTest, CopyFromReplacesTheContents) {
    Probe<Counted> a(4), b(64);
    pushAll(a, {1, 2, 3, 4, 5});
    pushAll(b, {9});
    a.copyFrom(b);
    EXPECT_EQ(values(a), (std::vector<int>{9}));
    EXPECT_EQ(a.capacity(), 64u);
    // Copying a stack onto itself must not empty it first, as the source would be lost.
    a.copyFrom(a);
    EXPECT_EQ(values(a), (std::vector<int>{9}));
}

TEST_F(ZoStackTest, AppendRefusesElementsOfAnotherSize) {
    ZoStack<int32_t> ints(4);
    ZoStack<char> chars(4);
    chars.push('x');
    // The base reference hides the element types, so the call compiles and the sizes, four bytes
    // against one, have to be compared at run time.
    ZoStackBase& to = ints;
    EXPECT_THROW(to.append(chars), ZoErr);
    EXPECT_EQ(ints.depth(), 0u);
}

TEST_F(ZoStackTest, PushOfItsOwnElementSurvivesTheMoveOfItsBlock) {
    ZoStack<Counted> s(2);
    pushAll(s, {41, 42});
    // The argument refers into the block that growth replaces, so its value must be read before
    // that block is destroyed.
    s.push(s[0]);  // capacity 2 -> 4: the block holding s[0] is re-allocated
    s.push(*s.top());
    s.push(s[1]);  // 4 -> 8
    EXPECT_EQ(values(s), (std::vector<int>{41, 42, 41, 41, 42}));
}

TEST_F(ZoStackTest, PushKeepsTheDepthWhenTheAssignmentThrows) {
    ZoStack<Counted> s(4);
    pushAll(s, {1});
    Counted::failAssign = true;
    // Three slots are free, so nothing is re-allocated and the assignment of the new value is what
    // fails. The depth may rise only after it has succeeded.
    EXPECT_THROW(s.push(Counted(2)), std::runtime_error);
    Counted::failAssign = false;
    EXPECT_EQ(values(s), (std::vector<int>{1}));
}

// A failed block leaves capacity, block table and values as they were, and the
// stack takes the next push.
TEST_F(ZoStackTest, FailedBlockAllocationLeavesTheStackUsable) {
    struct Step {
        const char* what;
        int pushed;  // elements present before the failing growth
    };
    for (const Step& step : {Step{"first block", 0}, Step{"doubling one block", 4}, Step{"adding a block", 8},
                             Step{"past several blocks", 13}}) {
        SCOPED_TRACE(step.what);
        {
            Probe<Wide> s(0);
            for (int i = 0; i < step.pushed; ++i)
                s.push(Wide(i));
            // Fills the last block so that the next push has to grow. With 13 elements the
            // capacity is 16 and three more are pushed; their values continue the index, which the
            // check after the failure relies on.
            while (s.depth() < s.capacity())
                s.push(Wide(int(s.depth())));
            const uint32_t cap = s.capacity(), depth = s.depth();
            std::vector<void*> blocks;
            for (uint32_t b = 0; b * 4 < cap; ++b)
                blocks.push_back(s.block(b));

            // The first slot of the new block is built and the second throws. Wide(99) itself uses
            // the int constructor, which does not draw on this limit.
            Counted::constructionsLeft = 1;  // the new block fails part-way
            EXPECT_THROW(s.push(Wide(99)), std::runtime_error);
            Counted::constructionsLeft = -1;
            EXPECT_EQ(s.capacity(), cap);
            EXPECT_EQ(s.depth(), depth);
            EXPECT_EQ(s.hasTable(), cap > 0);
            for (uint32_t b = 0; b < blocks.size(); ++b)
                EXPECT_EQ(s.block(b), blocks[b]);
            for (uint32_t i = 0; i < depth; ++i)
                EXPECT_EQ(s[i].v, int(i));

            s.push(Wide(100));
            EXPECT_EQ(s.depth(), depth + 1);
            EXPECT_EQ(s[depth].v, 100);
            EXPECT_GT(s.capacity(), cap);
        }
        // Stands outside the inner scope so that the stack is already destroyed. It shows that the
        // one slot built before the failure was destroyed again.
        EXPECT_EQ(Counted::live(), 0);
    }
}

TEST_F(ZoStackTest, FailedCopyDuringResizeLeavesTheStackAsItWas) {
    Probe<Counted> s(4);
    pushAll(s, {1, 2, 3, 4});
    Counted::failAssign = true;
    // The stack is full, so growing from 4 to 8 copies the old elements into a larger block, and
    // the first copy throws. The new block must then be given back and the old one stay in place.
    EXPECT_THROW(s.push(Counted(5)), std::runtime_error);
    Counted::failAssign = false;
    EXPECT_EQ(s.capacity(), 4u);
    EXPECT_EQ(values(s), (std::vector<int>{1, 2, 3, 4}));
}

namespace {
// Untyped stack with its own hooks over malloc'd ints; aloc can be made to
// report no memory by returning null.
class RawInts final : public ZoStackBase {
public:
    RawInts() : ZoStackBase(4, sizeof(int)) {}
    // The blocks must be released here. Once the base destructor runs, this class's part is gone
    // and a virtual call no longer reaches its free.
    ~RawInts() { destroy(); }
    bool noMemory = false;
    // Blocks currently allocated, raised by aloc and lowered by free.
    int blocks = 0;

protected:
    void* aloc(unsigned int n) override {
        if (noMemory)
            return nullptr;
        ++blocks;
        return new int[n]();
    }
    void free(void* p) override {
        --blocks;
        // The cast restores the type used with new[]; delete[] on a void pointer is undefined.
        delete[] static_cast<int*>(p);
    }
    // The hook takes the source first while memcpy takes the target first, so the arguments are
    // swapped.
    void copy(void* from, void* to, unsigned int n) override { std::memcpy(to, from, n * sizeof(int)); }
};
}  // namespace

TEST_F(ZoStackTest, NullFromAlocIsOutOfMemory) {
    RawInts s;
    for (int i = 0; i < 4; ++i)
        *static_cast<int*>(s.doPush()) = i;
    s.noMemory = true;
    try {
        s.doPush();
        FAIL() << "no exception";
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
    }
    EXPECT_EQ(s.depth(), 4u);
    // The old block is still the only one, so the failed growth did not release it.
    EXPECT_EQ(s.blocks, 1);
    s.noMemory = false;
    *static_cast<int*>(s.doPush()) = 4;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*static_cast<int*>(s[i]), i);
    // Growth from 4 to 8 made a second block and freed the first, which brings the count back to
    // one.
    EXPECT_EQ(s.blocks, 1);
}

TEST_F(ZoStackTest, DestructionReleasesEveryElementThroughTheHooks) {
    {
        ZoStack<Wide> s(0);
        for (int i = 0; i < 10; ++i)
            s.push(Wide(i));
    }
    EXPECT_EQ(Counted::live(), 0);
    RawInts* r = new RawInts;
    for (int i = 0; i < 20; ++i)
        r->doPush();
    delete r;  // its own destructor releases the blocks; the base's finds none
}

TEST_F(ZoStackTest, HoldsStrings) {
    ZoStack<String> s(2);
    for (int i = 0; i < 40; ++i)
        s.push(String("line ") + String(i));
    s.remove(1, 37);
    s.append(s);
    ASSERT_EQ(s.depth(), 6u);
    const char* expected[] = {"line 0", "line 38", "line 39", "line 0", "line 38", "line 39"};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(s[i].CString(), expected[i]);
    s.purge();
    EXPECT_TRUE(s.IsEmpty());
}

TEST_F(ZoStackTest, RangeForVisitsEveryElementInPlaceAcrossBlocks) {
    ZoStack<uint32_t> s;  // 16250 to a block
    for (uint32_t i = 0; i < 40000; ++i)
        s.push(i * 7);
    // Leaves 39995 elements with unused slots behind them, so the loop must end at the depth and
    // not at the capacity.
    s.pop(5);
    uint32_t n = 0;
    for (uint32_t& v : s) {
        EXPECT_EQ(v, n * 7) << n;
        // Writes through the reference, so the checks that follow prove the loop visits the stored
        // elements and not copies.
        v = n++;
    }
    EXPECT_EQ(n, 39995u);
    EXPECT_EQ(s[20000], 20000u);
    uint64_t sum = 0;
    // The cast selects the const iteration. The elements now hold 0 to 39994, which add up to
    // 799780015.
    for (const uint32_t& v : static_cast<const ZoStack<uint32_t>&>(s))
        sum += v;
    EXPECT_EQ(sum, uint64_t(39994) * 39995 / 2);

    ZoStack<String> empty;
    // A stack without any block must still give equal iterators, so that a loop over it does not
    // run.
    EXPECT_TRUE(empty.begin() == empty.end());
    ZoStack<String> names;
    names.push("a");
    names.push("b");
    String joined;
    for (const String& x : names)
        joined << x;
    EXPECT_STREQ(joined.CString(), "ab");
}

TEST_F(ZoStackTest, ZeroElementSizeIsRefused) {
    struct Zero : ZoStackBase {
        Zero() : ZoStackBase(0, 0) {}
        // The three hooks exist so that Zero can be instantiated. The base constructor throws on
        // the element size before any block is requested.
        void* aloc(unsigned int) override { return nullptr; }
        void free(void*) override {}
        void copy(void*, void*, unsigned int) override {}
    };
    EXPECT_THROW(Zero(), ZoErr);
}
