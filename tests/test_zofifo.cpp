// Lists: order of push/insert/pop, splicing, iteration, ownership, the
// allocated members of ZoFIFOBase, and ZoFIFO2 members that leave or move
// their list on their own.
#include "zofifo.h"

#include "fail_nothrow_new.h"
#include "str.h"
#include "zoerr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts destructor runs of both node types, stack nodes included, so tests must read it before
// their local nodes go out of scope.
int deleted = 0;

struct Node1 : ZoFIFO1Member {
    explicit Node1(int x) : v(x) {}
    // Overrides a virtual destructor, so a list that owns its nodes can delete them through a
    // ZoFIFO1Member pointer and still be counted here.
    ~Node1() override { ++deleted; }
    int v;
    String label;
};

struct Node2 : ZoFIFO2Member {
    explicit Node2(int x) : v(x), label(String(x)) {}
    ~Node2() override { ++deleted; }
    int v;
    String label;  // members of a String-holding type must still derive cleanly
};

// Empties the list and deletes nothing, so it suits nodes that live on the stack. The cast is
// valid only for lists that hold nothing but Node1.
std::vector<int> drain(ZoFIFO1Base& l) {
    std::vector<int> out;
    while (ZoFIFO1Member* m = l.pop())
        out.push_back(static_cast<Node1*>(m)->v);
    return out;
}

// Walks forward from the head and back from the tail; both must agree.
std::vector<int> walk(const ZoFIFO2Base& l) {
    std::vector<int> fwd, back;
    ZoFIFO2Member* m = l.head();
    // Bounded by count() and not by a null link, because the members form a ring.
    for (uint32_t i = 0; i < l.count(); ++i, m = m->next)
        fwd.push_back(static_cast<Node2*>(m)->v);
    if (m != (l.count() ? l.head()->prev : nullptr))
        ADD_FAILURE() << "ring does not close after count() members";
    m = l.tail();
    for (uint32_t i = 0; i < l.count(); ++i, m = m->prev)
        back.insert(back.begin(), static_cast<Node2*>(m)->v);
    EXPECT_EQ(fwd, back);
    return fwd;
}

// A member in no list points to itself both ways and has no list count to update.
bool isFree(const ZoFIFO2Member& m) { return m.next == &m && m.prev == &m && m.countPtr == nullptr; }

// An item list whose items are ints on the heap.
class IntList : public ZoFIFOBase {
public:
    explicit IntList(bool own) : ZoFIFOBase(own) {}
    // The clearing has to happen here: once the base destructor runs, this class's delItem can no
    // longer be reached and owned items would be left behind.
    ~IntList() { clear(); }
    // Number of items that went through delItem, which tells disposal by the list from items
    // handed back by pop.
    int disposed = 0;

protected:
    // Items reach the hook as void*, so an owning IntList may only be given pointers made with new
    // int.
    void delItem(void* item) override {
        ++disposed;
        delete static_cast<int*>(item);
    }
};

class FifoTest : public ::testing::Test {
protected:
    void SetUp() override { deleted = 0; }
};

}  // namespace

TEST_F(FifoTest, SinglyLinkedOrderAndEmptyList) {
    ZoFIFO1Base l(false);
    EXPECT_EQ(l.pop(), nullptr);
    EXPECT_EQ(l.count(), 0u);
    Node1 a(1), b(2), c(3);
    // Insert puts at the head and push at the tail, so the order grows from 1 to 1, 2 and then 3,
    // 1, 2.
    l.insert(&a);
    l.push(&b);
    l.insert(&c);
    EXPECT_EQ(l.count(), 3u);

    // The iterator already stands on the head. next() steps first and then returns, so its first
    // result is the second member, and at the end it keeps returning null.
    ZoFIFO1IteratorBase it(l);
    EXPECT_EQ(it.x, &c);
    EXPECT_EQ(it.next(), &a);
    EXPECT_EQ(it.next(), &b);
    EXPECT_EQ(it.next(), nullptr);
    EXPECT_EQ(it.next(), nullptr);

    EXPECT_EQ(drain(l), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(l.count(), 0u);
    l.push(&a);  // usable again after being emptied
    EXPECT_EQ(drain(l), (std::vector<int>{1}));
    EXPECT_EQ(deleted, 0);
}

TEST_F(FifoTest, SinglyLinkedAppendSplicesInOrder) {
    Node1 n[5] = {Node1(1), Node1(2), Node1(3), Node1(4), Node1(5)};
    ZoFIFO1Base a(false), b(false), empty(false);
    a.push(&n[0]);
    a.push(&n[1]);
    b.push(&n[2]);
    b.push(&n[3]);
    b.push(&n[4]);
    a.append(empty);
    EXPECT_EQ(a.count(), 2u);
    // Moves the members over instead of copying them: 2 + 3 gives 5 here and leaves b empty.
    a.append(b);
    EXPECT_EQ(a.count(), 5u);
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.pop(), nullptr);
    // Appending a list to itself must change nothing. A plain splice would tie the tail back to
    // the head and then empty the very list it had filled.
    a.append(a);
    EXPECT_EQ(a.count(), 5u);
    empty.append(a);  // onto an empty list
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(drain(empty), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(FifoTest, SinglyLinkedOwnershipDecidesWhatDestructionDeletes) {
    Node1 kept(7);
    {
        ZoFIFO1Base notOwning(false);
        notOwning.push(&kept);
    }
    EXPECT_EQ(deleted, 0);
    {
        ZoFIFO1Base owning(true);
        owning.push(new Node1(1));
        owning.push(new Node1(2));
        ZoFIFO1Member* taken = owning.pop();  // the caller's now
        delete taken;
        EXPECT_EQ(deleted, 1);
    }
    // One deletion by the caller and one by the list's destructor. The popped node must not be
    // deleted twice.
    EXPECT_EQ(deleted, 2);
    ZoFIFO1Base owning(true);
    owning.push(new Node1(3));
    owning.clear();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(owning.count(), 0u);
}

TEST_F(FifoTest, ItemListAllocatesMembersAndHandsItemsBack) {
    IntList l(false);
    EXPECT_EQ(l.pop(), nullptr);
    EXPECT_EQ(l.head(), nullptr);
    EXPECT_EQ(l.tail(), nullptr);
    // The list links to these ints through members of its own, so the items need no link fields
    // and pop returns the item's address.
    int p = 1, q = 2, r = 3;
    l.push(&p);
    l.push(&q);
    l.insert(&r);
    EXPECT_EQ(l.count(), 3u);
    EXPECT_EQ(l.head(), &r);
    EXPECT_EQ(l.tail(), &q);

    ZoFIFOIteratorBase it(l);
    EXPECT_EQ(it.current(), &r);
    EXPECT_EQ(it.next(), &p);
    EXPECT_EQ(it.next(), &q);
    EXPECT_EQ(it.next(), nullptr);
    EXPECT_EQ(it.current(), nullptr);

    EXPECT_EQ(l.pop(), &r);
    EXPECT_EQ(l.pop(), &p);
    EXPECT_EQ(l.count(), 1u);
    l.clear();  // not owning: the item is left alone
    EXPECT_EQ(l.count(), 0u);
    EXPECT_EQ(l.disposed, 0);

    IntList none(false);
    // On an empty list the iterator starts at its end, and stepping it must be harmless.
    ZoFIFOIteratorBase onEmpty(none);
    EXPECT_EQ(onEmpty.current(), nullptr);
    EXPECT_EQ(onEmpty.next(), nullptr);
}

TEST_F(FifoTest, OwningItemListDisposesThroughDelItem) {
    {
        IntList l(true);
        l.push(new int(1));
        l.push(new int(2));
        int* mine = static_cast<int*>(l.pop());
        EXPECT_EQ(*mine, 1);
        delete mine;
        l.push(new int(3));
        l.clear();
        // Only 2 and 3 were still in the list. The popped 1 belongs to the caller and never passes
        // through delItem.
        EXPECT_EQ(l.disposed, 2);
        l.push(new int(4));  // the derived destructor disposes of this one
    }
}

TEST_F(FifoTest, ItemListBaseDestructorNeverCallsThePureHook) {
    // Owns its items but does not clear in its own destructor: the base cannot
    // reach delItem then, and must not try.
    struct Careless : ZoFIFOBase {
        Careless() : ZoFIFOBase(true) {}
        void delItem(void*) override { ADD_FAILURE() << "unexpected"; }
    };
    // Stack ints, so nothing leaks when the list goes away without disposing of them.
    int a = 1, b = 2;
    {
        Careless l;
        l.push(&a);
        l.push(&b);
    }
    SUCCEED();
}

TEST_F(FifoTest, ItemListOutOfMemoryLeavesTheListUnchanged) {
    IntList l(false);
    int a = 1, b = 2;
    l.push(&a);
    // Both ends are tried, as insert and push each allocate a member of their own.
    for (bool atHead : {false, true}) {
        // Set just before the call, so that the list's member allocation is the one that fails.
        failNextNothrowNew = true;
        try {
            if (atHead)
                l.insert(&b);
            else
                l.push(&b);
            FAIL() << "no exception";
        } catch (const ZoErr& e) {
            EXPECT_STREQ(e.msg().CString(), "Out of memory");
        }
        // Count, head and tail are all checked, because a link or count changed before the
        // allocation failed would show in one of them.
        EXPECT_EQ(l.count(), 1u);
        EXPECT_EQ(l.head(), &a);
        EXPECT_EQ(l.tail(), &a);
    }
}

TEST_F(FifoTest, DoublyLinkedOrderPopAndPopLast) {
    ZoFIFO2Base l(false);
    EXPECT_EQ(l.pop(), nullptr);
    EXPECT_EQ(l.popLast(), nullptr);
    EXPECT_EQ(l.head(), nullptr);
    EXPECT_EQ(l.tail(), nullptr);
    EXPECT_EQ(l.count(), 0u);
    Node2 a(1), b(2), c(3), d(4);
    l.insert(&a);
    l.push(&b);
    l.insert(&c);
    l.push(&d);
    EXPECT_EQ(walk(l), (std::vector<int>{3, 1, 2, 4}));
    // Members of one list share a pointer to its count, which lets a member leave without being
    // told which list it is in. The null check rules out that both are merely free.
    EXPECT_EQ(a.countPtr, b.countPtr);
    EXPECT_NE(a.countPtr, nullptr);

    l.insert(l.head());  // already first: stays
    l.push(l.tail());    // already last: stays
    EXPECT_EQ(walk(l), (std::vector<int>{3, 1, 2, 4}));
    // Inserting a member that is already in the list moves it, here from last to first, and the
    // count stays at 4.
    l.insert(&d);
    EXPECT_EQ(walk(l), (std::vector<int>{4, 3, 1, 2}));

    EXPECT_EQ(l.pop(), &d);
    EXPECT_EQ(l.popLast(), &b);
    EXPECT_TRUE(isFree(d));
    EXPECT_TRUE(isFree(b));
    EXPECT_EQ(walk(l), (std::vector<int>{3, 1}));
    l.clear();
    EXPECT_EQ(l.count(), 0u);
    // Clearing a list that does not own its members still detaches them, but runs no destructor.
    EXPECT_TRUE(isFree(a) && isFree(c));
    EXPECT_EQ(deleted, 0);
}

TEST_F(FifoTest, DoublyLinkedMembersLeaveOnTheirOwn) {
    ZoFIFO2Base l(false);
    Node2 a(1), c(3);
    // On the heap so that it can be destroyed while its neighbours are linked. Its destructor has
    // to join a to c and lower the list's count.
    Node2* b = new Node2(2);
    l.push(&a);
    l.push(b);
    l.push(&c);
    delete b;  // from the middle
    EXPECT_EQ(l.count(), 2u);
    EXPECT_EQ(walk(l), (std::vector<int>{1, 3}));

    Node2 loose(9);
    l.remove(&loose);
    EXPECT_TRUE(isFree(loose));
    EXPECT_EQ(l.count(), 2u);
    a.unlink();
    // The second call finds a free member and must do nothing. If it lowered the count again, the
    // list would report 0 with c still in it.
    a.unlink();
    EXPECT_EQ(l.count(), 1u);
    l.remove(&c);
    EXPECT_EQ(l.count(), 0u);
    EXPECT_EQ(l.head(), nullptr);
}

TEST_F(FifoTest, DoublyLinkedToEndMovesBetweenLists) {
    ZoFIFO2Base one(false), two(false);
    Node2 a(1), b(2), x(10), y(11);
    one.push(&a);
    one.push(&b);
    two.push(&x);
    two.push(&y);
    // The member leaves its old list first: two drops from 2 to 1 while one rises from 2 to 3.
    one.toEnd(&x);
    EXPECT_EQ(two.count(), 1u);
    EXPECT_EQ(one.count(), 3u);
    EXPECT_EQ(one.tail(), &x);
    EXPECT_EQ(walk(one), (std::vector<int>{1, 2, 10}));
    EXPECT_EQ(walk(two), (std::vector<int>{11}));
    one.toEnd(&a);  // within the same list
    EXPECT_EQ(walk(one), (std::vector<int>{2, 10, 1}));
    EXPECT_EQ(one.count(), 3u);
    one.push(&y);  // push also takes a member out of its old list
    EXPECT_EQ(two.count(), 0u);
    EXPECT_EQ(one.count(), 4u);
    Node2 loose(5);
    one.toEnd(&loose);
    EXPECT_EQ(walk(one), (std::vector<int>{2, 10, 1, 11, 5}));
}

TEST_F(FifoTest, DoublyLinkedAppendRepointsTheMovedMembers) {
    ZoFIFO2Base a(false), b(false), empty(false);
    // Declared after the lists and therefore destroyed before them, so a node still linked at the
    // end unlinks from a list that exists.
    Node2 n1(1), n2(2), n3(3), n4(4), n5(5);
    a.push(&n1);
    a.push(&n2);
    b.push(&n3);
    b.push(&n4);
    b.push(&n5);
    a.append(empty);
    EXPECT_EQ(a.count(), 2u);
    a.append(b);
    a.append(a);
    EXPECT_EQ(walk(a), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(a.count(), 5u);
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.head(), nullptr);
    // A moved member must point to its new list's count. Otherwise the unlink below would lower
    // b's count and leave a at 5.
    EXPECT_EQ(n4.countPtr, n1.countPtr);
    n4.unlink();
    EXPECT_EQ(a.count(), 4u);
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(walk(a), (std::vector<int>{1, 2, 3, 5}));
    b.append(a);  // onto an empty list
    EXPECT_EQ(walk(b), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(a.count(), 0u);
    b.clear();
}

TEST_F(FifoTest, DoublyLinkedOwnershipAndListsThatDieFirst) {
    {
        ZoFIFO2Base owning(true);
        owning.push(new Node2(1));
        owning.push(new Node2(2));
    }
    EXPECT_EQ(deleted, 2);
    Node2 survivor(3);
    {
        // Dies before survivor does. Were the member left linked, its destructor would later write
        // to the count of a list that is gone.
        ZoFIFO2Base notOwning(false);
        notOwning.push(&survivor);
    }
    EXPECT_TRUE(isFree(survivor));  // its destructor will touch nothing
    EXPECT_EQ(deleted, 2);
}

TEST_F(FifoTest, CopiedMembersAreInNoList) {
    ZoFIFO2Base l(false);
    Node2 a(1);
    l.push(&a);
    {
        // Link fields must not be copied along with the value, or two members would claim the same
        // neighbours and the copy's destructor would disturb the list.
        Node2 copy(a);
        EXPECT_TRUE(isFree(copy));
        Node2 other(2);
        other = a;
        EXPECT_TRUE(isFree(other));
        // The other direction: assigning from a free member changes the value but must leave a
        // linked where it is. Its value is 1 again, as other had just taken it from a.
        a = other;
        EXPECT_EQ(l.head(), &a);
    }
    EXPECT_EQ(l.count(), 1u);
    EXPECT_EQ(walk(l), (std::vector<int>{1}));

    Node1 s(1);
    ZoFIFO1Base l1(false);
    l1.push(&s);
    Node1 t(2);
    // Gives s a non-null next, without which the check on the copy would prove nothing.
    l1.push(&t);
    Node1 scopy(s);
    EXPECT_EQ(scopy.next, nullptr);
    // t is declared after l1 and is destroyed first. Clearing now means the list holds no pointer
    // to it by then.
    l1.clear();
}
