// The counted B-tree: shapes after insertion and removal, positional access,
// what delItem is handed, ownership flags, copying, running out of memory,
// and a long randomized run checked against std::map after every step.
#include "zobtree.h"

#include "hostmem.h"
#include "str.h"
#include "zobnode.h"
#include "zobtree_check.h"
#include "zoerr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the tree both through IntTree, whose hook logs the pairs it is handed before it deletes
// them, and through the typed templates. After a change, tests compare the return value, the shape
// written as nested parentheses, the logged pairs, or the result of checkTree, which is empty when
// the structure is in order. Positions count from 1 in key order. The memory tests make an
// insertion fail halfway, and the randomized ones apply their steps to a std::map as well. A class
// that overrides hooks has to call Clear in its own destructor, while those hooks can still be
// reached.
constexpr int NoVal = -1;

// A base tree over heap ints: it deletes keys and values in delItem and logs
// each (key, value) it was handed, NoVal standing for a null value.
struct IntTree : ZoBTreeBase {
    // Mutable because delItem is const. The log grows until a test clears it, so its last element
    // belongs to the latest call.
    mutable std::vector<std::pair<int, int>> handed;

    // Clear has to run here: once this destructor is done, virtual calls no longer reach this
    // delItem, and the ints would leak.
    ~IntTree() { Clear(); }

    // Comparing instead of subtracting avoids overflow for values far apart.
    int compare(void* a, void* b) const override {
        int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A null pointer marks a part that the tree does not give up or that the caller receives:
    // Extract of key 3 logs (3, NoVal). The values are read before the objects are deleted.
    void delItem(void* k, void* v) const override {
        handed.emplace_back(k ? *static_cast<int*>(k) : NoVal, v ? *static_cast<int*>(v) : NoVal);
        delete static_cast<int*>(k);
        delete static_cast<int*>(v);
    }

    // Gives the tree two new heap objects, which later end in delItem or with the caller. The
    // result is 1 for a new key and 0 for a replacement.
    int put(int k, int v) { return Put(new int(k), new int(v)); }
    // The address of a local is enough for a search, since compare only reads through the pointer.
    void* get(int k) const { return Get(&k); }
    // An absent key gives NoVal, so the tests store no value of -1.
    int val(int k) const { return get(k) ? *static_cast<int*>(get(k)) : NoVal; }
    int keyAt(int32_t i) const { return KeyAt(i) ? *static_cast<int*>(KeyAt(i)) : NoVal; }
    int remove(int k) { return Remove(&k); }
    ZoBnode* root() const { return itsRoot; }
    // Writes a node as its keys followed by its children from left to right. (2 (1) (3)) is a root
    // with key 2 and the two leaves 1 and 3.
    std::string shape() const {
        return shapeOf(itsRoot, [](void* k) { return std::to_string(*static_cast<int*>(k)); });
    }
    // Collects the keys by position and not by walking the nodes, so it also depends on the counts
    // kept in the tree.
    std::vector<int> keys() const {
        std::vector<int> ks;
        for (int32_t i = 1; i <= Count(); ++i)
            ks.push_back(keyAt(i));
        return ks;
    }
};

// Each value is ten times its key, so a logged pair such as (5, 50) shows that key and value have
// stayed together.
IntTree* build(IntTree& t, std::initializer_list<int> ks) {
    for (int k : ks)
        t.put(k, k * 10);
    return &t;
}

// A node holds at most two keys. The third splits it: the middle key 2 stays in the root, and 1
// and 3 move into nodes below.
TEST(ZoBTreeInsert, ThirdEntrySplitsTheRootInPlace) {
    IntTree t;
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.get(1), nullptr);
    t.put(1, 10);
    ZoBnode* root = t.root();
    t.put(2, 20);
    EXPECT_EQ(t.shape(), "(1 2)");
    t.put(3, 30);
    // The root object keeps its address when it splits; the new nodes are hung below it.
    EXPECT_EQ(t.root(), root);
    EXPECT_EQ(t.shape(), "(2 (1) (3))");
    // count covers the whole subtree, not just the keys of the node itself: 3 for the root and 1
    // for each leaf.
    EXPECT_EQ(root->count, 3);
    EXPECT_EQ(root->leg[1]->count, 1);
    EXPECT_EQ(root->leg[2]->count, 1);
    EXPECT_EQ(checkTree(t), "");

    // Descending insertion must end in the same shape.
    IntTree d;
    build(d, {3, 2, 1});
    EXPECT_EQ(d.shape(), "(2 (1) (3))");
}

// The height grows twice on the way, at key 3 and again at key 7, when a full leaf pushes 6 into
// the full root (2 4).
TEST(ZoBTreeInsert, OneToSevenAscendingKeepsTheRootObject) {
    IntTree t;
    t.put(1, 10);
    ZoBnode* root = t.root();
    for (int k = 2; k <= 7; ++k) {
        t.put(k, k * 10);
        EXPECT_EQ(t.root(), root);
        EXPECT_EQ(checkTree(t), "");
    }
    EXPECT_EQ(t.shape(), "(4 (2 (1) (3)) (6 (5) (7)))");
    EXPECT_EQ(t.Count(), 7);
    EXPECT_EQ(t.val(5), 50);
    EXPECT_EQ(t.get(8), nullptr);
    EXPECT_EQ(t.get(0), nullptr);
}

TEST(ZoBTreeRemove, WorkedExampleMergesThenBorrows) {
    IntTree t;
    build(t, {1, 2, 3, 4, 5, 6, 7});
    ZoBnode* oldRoot = t.root();

    // The leaf of 1 runs empty and merges with its sibling to (2 3), which takes key 2 from the
    // parent. That parent, now empty, merges with (6) around the root's key 4. The old root has no
    // key left, so the merged node becomes the root.
    EXPECT_EQ(t.remove(1), 1);
    EXPECT_EQ(t.shape(), "(4 6 (2 3) (5) (7))");
    EXPECT_NE(t.root(), oldRoot);
    EXPECT_EQ(t.root()->dad, nullptr);
    EXPECT_EQ(checkTree(t), "");

    // Positions in the tree (4 6 (2 3) (5) (7)).
    const std::pair<int32_t, int> at[] = {{1, 2}, {2, 3},     {3, 4},     {4, 5},      {5, 6},
                                          {6, 7}, {0, NoVal}, {7, NoVal}, {-1, NoVal}, {INT32_MIN, NoVal}};
    // Positions outside 1 to 6 give a null key, which keyAt turns into NoVal. INT32_MIN is the
    // extreme negative case.
    for (auto [pos, key] : at)
        EXPECT_EQ(t.keyAt(pos), key) << "position " << pos;

    // The leaf of 5 runs empty, but its left sibling (2 3) can spare a key. 3 rises into the root
    // and 4 comes down into the empty leaf, so no nodes are merged.
    EXPECT_EQ(t.remove(5), 1);
    EXPECT_EQ(t.shape(), "(3 6 (2) (4) (7))");
    EXPECT_EQ(t.Count(), 5);
    EXPECT_EQ(checkTree(t), "");
    // Each removal has handed over its pair exactly once, although other entries moved between
    // nodes.
    EXPECT_EQ(t.handed, (std::vector<std::pair<int, int>>{{1, 10}, {5, 50}}));
}

TEST(ZoBTreeRemove, ShapesAfterBorrowMergeAndSuccessor) {
    struct Case {
        std::vector<int> keys;  // inserted in this order
        int gone;
        const char *before, *after;
    };
    const std::vector<int> upTo5{1, 2, 3, 4, 5}, upTo7{1, 2, 3, 4, 5, 6, 7};
    // Removing 4 from the seven keys shows the longest chain: its successor 5 takes its place in
    // the root, the leaf that held 5 merges with its sibling to (6 7), and the parent this empties
    // merges with (2) around 5. The result is (2 5 (1) (3) (6 7)).
    const Case cases[] = {
        {upTo5, 3, "(2 4 (1) (3) (5))", "(4 (1 2) (5))"},                  // siblings tie: merge left
        {upTo5, 1, "(2 4 (1) (3) (5))", "(4 (2 3) (5))"},                  // only a right sibling
        {{1, 2, 3, 4}, 1, "(2 (1) (3 4))", "(3 (2) (4))"},                 // borrow from the right
        {{2, 3, 4, 1}, 4, "(3 (1 2) (4))", "(2 (1) (3))"},                 // borrow from the left
        {upTo7, 4, "(4 (2 (1) (3)) (6 (5) (7)))", "(2 5 (1) (3) (6 7))"},  // successor, two merges
        {upTo7, 6, "(4 (2 (1) (3)) (6 (5) (7)))", "(2 4 (1) (3) (5 7))"},
        // A merged leaf leaves its parent empty, which borrows from its sibling.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, "(4 (2 (1) (3)) (6 8 (5) (7) (9)))", "(6 (4 (2 3) (5)) (8 (7) (9)))"},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1}, 9, "(6 (2 4 (1) (3) (5)) (8 (7) (9)))", "(4 (2 (1) (3)) (6 (5) (7 8)))"},
    };
    for (const Case& c : cases) {
        IntTree t;
        for (int k : c.keys)
            t.put(k, k);
        // The starting shape is asserted first, so that a fault of insertion is not taken for one
        // of removal.
        ASSERT_EQ(t.shape(), c.before);
        // When an inner node borrows, a child moves along. Removing 1 from nine keys brings 4 down
        // and lifts 6 into the root, and the leaf (5) changes over to the left subtree.
        EXPECT_EQ(t.remove(c.gone), 1);
        EXPECT_EQ(t.shape(), c.after) << "removing " << c.gone << " from " << c.before;
        EXPECT_EQ(checkTree(t), "");
    }
}

TEST(ZoBTreeRemove, AbsentKeysAndPositionsChangeNothing) {
    IntTree t;
    // The calls on the empty tree come first, when there is no root node at all.
    EXPECT_EQ(t.remove(1), 0);
    EXPECT_EQ(t.RemoveAt(1), 0);
    EXPECT_EQ(t.ExtractAt(1), nullptr);
    build(t, {2, 3, 5});
    // 4 lies between stored keys, so the search runs down the tree and ends without a match.
    int absent = 4;
    EXPECT_EQ(t.Remove(&absent), 0);
    EXPECT_EQ(t.Extract(&absent), nullptr);
    // With three entries, 0 and 4 lie just outside the valid positions.
    for (int32_t pos : {0, -1, 4, INT32_MAX}) {
        EXPECT_EQ(t.RemoveAt(pos), 0);
        EXPECT_EQ(t.ExtractAt(pos), nullptr);
    }
    EXPECT_TRUE(t.handed.empty());
    EXPECT_EQ(t.keys(), (std::vector<int>{2, 3, 5}));
}

TEST(ZoBTreeRemove, PopHandsBothToTheCaller) {
    IntTree t;
    build(t, {5, 3, 2});
    void* k;
    void* v;
    // Pop takes the first entry in key order. delItem is not called, so the test has to delete
    // both objects.
    EXPECT_EQ(t.Pop(k, v), 1);
    EXPECT_EQ(*static_cast<int*>(k), 2);
    EXPECT_EQ(*static_cast<int*>(v), 20);
    delete static_cast<int*>(k);
    delete static_cast<int*>(v);
    EXPECT_TRUE(t.handed.empty());
    EXPECT_EQ(t.keys(), (std::vector<int>{3, 5}));

    IntTree empty;
    // Both pointers start non-null, so the checks below show that Pop sets them to null on an
    // empty tree.
    k = v = &t;
    EXPECT_EQ(empty.Pop(k, v), 0);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(v, nullptr);
}

TEST(ZoBTreeRemove, ExtractHandsOverTheKeyAlone) {
    IntTree t;
    build(t, {1, 2, 3, 4});
    int key = 3;
    // The value passes to the caller, who deletes it, while the key goes to delItem with a null
    // value.
    void* v = t.Extract(&key);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*static_cast<int*>(v), 30);
    delete static_cast<int*>(v);
    v = t.ExtractAt(1);
    EXPECT_EQ(*static_cast<int*>(v), 10);
    delete static_cast<int*>(v);
    EXPECT_EQ(t.handed, (std::vector<std::pair<int, int>>{{3, NoVal}, {1, NoVal}}));
    EXPECT_EQ(t.Count(), 2);
    // Keys 2 and 4 are left, so position 2 is key 4. RemoveAt hands over both parts, unlike
    // ExtractAt.
    EXPECT_EQ(t.RemoveAt(2), 1);
    EXPECT_EQ(t.handed.back(), std::make_pair(4, 40));
}

TEST(ZoBTreeRemove, EveryOrderEndsEmpty) {
    // The fixed seed makes a failing order repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        IntTree t;
        // The sizes run from 40 to 173 entries.
        std::vector<int> ks(40 + round * 7);
        for (size_t i = 0; i < ks.size(); ++i)
            ks[i] = int(i);
        std::shuffle(ks.begin(), ks.end(), rng);
        for (int k : ks)
            t.put(k, k);
        // A second shuffle makes the order of removal independent of the order of insertion.
        std::shuffle(ks.begin(), ks.end(), rng);
        for (int k : ks) {
            ASSERT_EQ(t.remove(k), 1);
            // Checked after each removal, since a damaged node could disappear again before the
            // tree is empty.
            ASSERT_EQ(checkTree(t), "");
        }
        EXPECT_EQ(t.root(), nullptr);
        EXPECT_EQ(t.Count(), 0);
        EXPECT_EQ(t.handed.size(), ks.size());
    }
}

TEST(ZoBTreePut, ReplacementHandsTheOldPairOverOnce) {
    IntTree t;
    build(t, {1, 2, 3, 4, 5});
    std::string before = t.shape();
    int* newKey = new int(4);
    // A stored key is replaced, not added: the result is 0, and neither the count nor the shape
    // changes.
    EXPECT_EQ(t.Put(newKey, new int(99)), 0);
    EXPECT_EQ(t.Count(), 5);
    EXPECT_EQ(t.shape(), before);
    EXPECT_EQ(t.handed, (std::vector<std::pair<int, int>>{{4, 40}}));
    EXPECT_EQ(t.KeyAt(4), newKey);  // the stored key object itself was replaced
    EXPECT_EQ(t.val(4), 99);

    // A pair of two null pointers is refused, and nothing is handed over.
    EXPECT_EQ(t.Put(nullptr, nullptr), 0);
    EXPECT_EQ(t.Count(), 5);
    EXPECT_EQ(t.handed.size(), 1u);
}

TEST(ZoBTreePut, StoringTheStoredValueAgainKeepsIt) {
    IntTree t;
    int* v = new int(7);
    t.Put(new int(1), v);
    // The value pointer is already in the tree. Handing the old pair over whole would delete the
    // value just stored, so only the old key goes, with a null value.
    EXPECT_EQ(t.Put(new int(1), v), 0);
    EXPECT_EQ(t.handed, (std::vector<std::pair<int, int>>{{1, NoVal}}));
    EXPECT_EQ(t.val(1), 7);

    // The stored key object put again with another value: only the old value
    // goes, and the key stays alive in the tree.
    int* k = new int(2);
    t.Put(k, new int(8));
    EXPECT_EQ(t.Put(k, new int(9)), 0);
    EXPECT_EQ(t.handed.back(), (std::pair<int, int>{NoVal, 8}));
    EXPECT_EQ(t.val(2), 9);
    // Logging this pair reads the key object, which must therefore still have been alive in the
    // tree.
    EXPECT_EQ(t.remove(2), 1);
    EXPECT_EQ(t.handed.back(), (std::pair<int, int>{2, 9}));
}

TEST(ZoBTreeClear, HandsEveryEntryOverOnceAndStaysUsable) {
    IntTree t;
    for (int k = 0; k < 1000; ++k)
        t.put((k * 37) % 1000, k);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.root(), nullptr);
    ASSERT_EQ(t.handed.size(), 1000u);
    std::vector<int> ks;
    for (auto [k, v] : t.handed)
        ks.push_back(k);
    // After sorting, equal keys would be neighbours. With 1000 logged keys and no duplicate, no
    // entry was handed over twice or left out.
    std::sort(ks.begin(), ks.end());
    EXPECT_EQ(std::adjacent_find(ks.begin(), ks.end()), ks.end());
    t.put(1, 1);
    EXPECT_EQ(t.Count(), 1);
}

// A class that forgets to empty the tree in its destructor: the base must
// still release the nodes, and cannot call the hooks any more.
struct Forgetful : ZoBTreeBase {
    // Static, because the count is read after the tree is gone.
    static inline int calls = 0;
    // Orders by the address itself, which works here because the keys all point into one array.
    int compare(void* a, void* b) const override { return a < b ? -1 : (a > b ? 1 : 0); }
    void delItem(void*, void*) const override { ++calls; }
};

TEST(ZoBTreeClear, BaseDestructorReleasesNodesWithoutHooks) {
    // Keys and values point into this array, so nothing is leaked although no hook frees them.
    static int slots[50];
    {
        Forgetful f;
        for (int& s : slots)
            f.Put(&s, &s);
        EXPECT_EQ(f.Count(), 50);
    }
    // The derived part is already destroyed when the base destructor runs, so this delItem cannot
    // have been called.
    EXPECT_EQ(Forgetful::calls, 0);
}

// ---- out of memory ----------------------------------------------------------

struct HookedTree : IntTree {
    mutable int oomCalls = 0;
    // Counts the call and passes it on, so the usual error still follows.
    void outOfMemory() const override {
        ++oomCalls;
        ZoBTreeBase::outOfMemory();
    }
};

// Returns the error text, or an empty string when Put succeeded. After a failure the tree has not
// taken the pair, so key and value are deleted here; after a success they belong to the tree.
std::string putFailure(IntTree& t, int k) {
    int* key = new int(k);
    int* val = new int(k);
    try {
        t.Put(key, val);
    } catch (const ZoErr& e) {
        delete key;
        delete val;
        return e.msg().CString();
    }
    return "";
}

TEST(ZoBTreeMemory, FailedSplitLeavesTheTreeAsItWas) {
    HookedTree t;
    build(t, {1, 2, 3, 4, 5, 6});  // (2 4 (1) (3) (5 6)): 7 splits the leaf and the root
    std::string before = t.shape();
    {
        NodeSlotHog hog(2);  // two of the three new nodes fit, the third does not
        // One new node is needed for the leaf and two for the root. With two slots left, the third
        // needs fresh memory, and that allocation is made to fail.
        hostFailNextAllocs(1);
        EXPECT_EQ(putFailure(t, 7), "Out of memory");
        // Switched off again so that no failure is left over for a later allocation.
        hostFailNextAllocs(0);
        EXPECT_EQ(t.oomCalls, 1);
        // The failure comes in the middle of a split that reaches the root, yet shape, counts and
        // entries must be the old ones.
        EXPECT_EQ(t.shape(), before);
        EXPECT_EQ(checkTree(t), "");
        EXPECT_TRUE(t.handed.empty());
    }
    EXPECT_EQ(before, "(2 4 (1) (3) (5 6))");
    // With the slots free again the same insertion succeeds, which shows that the failed attempt
    // left the tree usable.
    t.put(7, 70);
    EXPECT_EQ(checkTree(t), "");
    EXPECT_EQ(t.shape(), "(4 (2 (1) (3)) (6 (5) (7)))");
}

TEST(ZoBTreeMemory, FailedFirstNodeLeavesTheTreeEmpty) {
    HookedTree t;
    {
        // No slot is left, so even the node for the first entry cannot be had.
        NodeSlotHog hog(0);
        hostFailNextAllocs(1);
        EXPECT_EQ(putFailure(t, 1), "Out of memory");
        hostFailNextAllocs(0);
    }
    EXPECT_EQ(t.root(), nullptr);
    EXPECT_EQ(t.oomCalls, 1);
}

// ---- randomized run against std::map ------------------------------------------

TEST(ZoBTreeModel, ThousandsOfMixedStepsMatchStdMap) {
    std::mt19937 rng(20240611);
    IntTree t;
    std::map<int, int> model;
    // Each insertion stores a number not used before, so an outdated value cannot pass for the
    // current one.
    int nextVal = 0;
    // Filled by checkTree with the keys in the order of its walk.
    std::vector<void*> walked;
    size_t largest = 0;
    int emptied = 0;
    // Positions count from 1, hence the step back by one. The position must lie between 1 and the
    // size of the model.
    auto modelAt = [&](int32_t pos) { return std::next(model.begin(), pos - 1); };

    for (int step = 0; step < 24000; ++step) {
        // Phases that grow the tree to several hundred entries and shrink it
        // to nothing again, so every height is built up and torn down.
        bool growing = (step / 3000) % 2 == 0;
        // In a growing phase 60 of 100 steps insert. In a shrinking one 12 insert and 58 remove by
        // key, and the shares of the other operations stay the same.
        int op = int(rng() % 100);
        int32_t n = int32_t(model.size());
        int key = int(rng() % 1500);
        // In a shrinking phase about half the keys are taken from the model, since a key drawn
        // from all 1500 would often miss a small tree.
        if (!growing && n > 0 && rng() % 2)
            key = modelAt(int32_t(rng() % n) + 1)->first;
        // Cleared so that the log shows only what this step handed over.
        t.handed.clear();
        std::string what;

        if (op < (growing ? 60 : 12)) {
            what = "Put";
            auto old = model.find(key);
            bool present = old != model.end();
            // Saved before the model is updated, because the log is compared with the old value.
            int oldVal = present ? old->second : 0;
            ASSERT_EQ(t.put(key, nextVal), present ? 0 : 1);
            model[key] = nextVal++;
            if (present)
                ASSERT_EQ(t.handed, (std::vector<std::pair<int, int>>{{key, oldVal}}));
            else
                ASSERT_TRUE(t.handed.empty());
        } else if (op < 70) {
            what = "Remove";
            auto it = model.find(key);
            ASSERT_EQ(t.remove(key), it != model.end() ? 1 : 0);
            if (it != model.end()) {
                ASSERT_EQ(t.handed, (std::vector<std::pair<int, int>>{{key, it->second}}));
                model.erase(it);
            }
        } else if (op < 80) {
            what = "RemoveAt";
            // Draws from 0 to n + 1, so the positions just outside both ends occur too, and the
            // divisor is at least 2 on an empty tree.
            int32_t pos = int32_t(rng() % (n + 2));
            bool in = pos >= 1 && pos <= n;
            ASSERT_EQ(t.RemoveAt(pos), in ? 1 : 0);
            if (in) {
                auto it = modelAt(pos);
                ASSERT_EQ(t.handed, (std::vector<std::pair<int, int>>{{it->first, it->second}}));
                model.erase(it);
            }
        } else if (op < 88) {
            what = "Extract";
            auto it = model.find(key);
            int* v = static_cast<int*>(t.Extract(&key));
            ASSERT_EQ(v != nullptr, it != model.end());
            if (v) {
                ASSERT_EQ(*v, it->second);
                // The value comes back to the caller, so the log must show the key alone.
                ASSERT_EQ(t.handed, (std::vector<std::pair<int, int>>{{key, NoVal}}));
                delete v;
                model.erase(it);
            }
        } else if (op < 95) {
            what = "ExtractAt";
            int32_t pos = int32_t(rng() % (n + 2));
            int* v = static_cast<int*>(t.ExtractAt(pos));
            ASSERT_EQ(v != nullptr, pos >= 1 && pos <= n);
            if (v) {
                auto it = modelAt(pos);
                ASSERT_EQ(*v, it->second);
                ASSERT_EQ(t.handed, (std::vector<std::pair<int, int>>{{it->first, NoVal}}));
                delete v;
                model.erase(it);
            }
        } else {
            what = "Pop";
            void* k;
            void* v;
            // Pop must take the smallest key and call no hook; on an empty tree it returns 0 and
            // sets k to null.
            ASSERT_EQ(t.Pop(k, v), model.empty() ? 0 : 1);
            ASSERT_TRUE(t.handed.empty());
            if (k) {
                ASSERT_EQ(*static_cast<int*>(k), model.begin()->first);
                ASSERT_EQ(*static_cast<int*>(v), model.begin()->second);
                delete static_cast<int*>(k);
                delete static_cast<int*>(v);
                model.erase(model.begin());
            }
        }

        // Checks the structure and collects the keys for the comparison below.
        ASSERT_EQ(checkTree(t, &walked), "") << "after step " << step << " (" << what << ")";
        ASSERT_EQ(t.Count(), int32_t(model.size())) << "after step " << step;
        ASSERT_EQ(walked.size(), model.size());
        auto it = model.begin();
        // Order and completeness are checked together: the sizes are equal, and each key must
        // match the one at the same place in the map.
        for (void* k : walked)
            ASSERT_EQ(*static_cast<int*>(k), (it++)->first) << "after step " << step;
        largest = std::max(largest, model.size());
        // n is the size before the step, so this counts the moments when the last entry goes and
        // not the steps on an empty tree.
        if (model.empty() && n > 0)
            ++emptied;
        if (!model.empty()) {
            // One random position is looked up by its count in each step, which tests positional
            // access apart from the walk.
            int32_t pos = int32_t(rng() % model.size()) + 1;
            auto m = modelAt(pos);
            ASSERT_EQ(t.keyAt(pos), m->first);
            ASSERT_EQ(*static_cast<int*>(t.At(pos)), m->second);
        }
    }
    // These two guard the test itself: a run that stayed small or never emptied the tree would
    // prove much less.
    EXPECT_GT(largest, 500u);
    EXPECT_GE(emptied, 3);
}

// ---- typed trees --------------------------------------------------------------

struct Tracked {
    static inline int live = 0;
    int v;
    Tracked(int value) : v(value) { ++live; }
    Tracked(const Tracked& o) : v(o.v) { ++live; }
    ~Tracked() { --live; }
    bool operator<(const Tracked& o) const { return v < o.v; }
    bool operator==(const Tracked& o) const { return v == o.v; }
};

TEST(ZoBTreeTyped, OwnershipFlagsDecideWhatIsDeleted) {
    struct Case {
        int keyOwned, valOwned;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "keyOwned " << c.keyOwned << " valOwned " << c.valOwned);
        std::vector<const Tracked*> strays;
        {
            // The flags say separately for keys and values whether the tree deletes them.
            ZoBTree<Tracked, Tracked> t(c.keyOwned, c.valOwned);
            EXPECT_EQ(t.Put(Tracked(1), Tracked(10)), 1);
            EXPECT_EQ(t.Put(Tracked(2), Tracked(20)), 1);
            // The temporaries are gone by now, so the four objects are the tree's copies of two
            // keys and two values.
            EXPECT_EQ(Tracked::live, 4);
            // Whatever the tree does not own stays alive for the test to free.
            for (int32_t i = 1; i <= 2; ++i) {
                const Tracked* k;
                Tracked* v;
                // The pointers are collected before anything is removed, since afterwards the tree
                // no longer leads to them.
                t.KeyValAt(i, k, v);
                if (!c.keyOwned)
                    strays.push_back(k);
                if (!c.valOwned)
                    strays.push_back(v);
            }
            EXPECT_EQ(t.Remove(Tracked(1)), 1);
            // With only the keys owned, removing one entry leaves 4 - 1 = 3 objects alive.
            EXPECT_EQ(Tracked::live, 4 - c.keyOwned - c.valOwned);
        }
        // The tree is destroyed here, and exactly the objects it does not own have survived.
        EXPECT_EQ(Tracked::live, int(strays.size()));
        for (const Tracked* s : strays)
            delete s;
        EXPECT_EQ(Tracked::live, 0);
    }
}

TEST(ZoBTreeTyped, StringKeysAndIntValues) {
    ZoBTree<String, int> t(1, 1);
    EXPECT_EQ(t.Put("pear", 3), 1);
    EXPECT_EQ(t.Put("apple", 1), 1);
    EXPECT_EQ(t.Put("Apple", 0), 1);
    // The same spelling replaces the value and returns 0, while "Apple" counted as a key of its
    // own.
    EXPECT_EQ(t.Put("apple", 2), 0);
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(*t.KeyAt(1), "Apple");  // byte order: upper case first
    EXPECT_EQ(*t.KeyAt(2), "apple");
    EXPECT_EQ(*t.Get("apple"), 2);
    EXPECT_EQ(t.Get("plum"), nullptr);
    // The form with a default gives back a value and not a pointer, so an absent key needs no null
    // check.
    EXPECT_EQ(t.Get("plum", 9), 9);
    // The index is a position and not a key: entry 3 is pear, whose value happens to be 3 too.
    EXPECT_EQ(*t[3], 3);
    EXPECT_EQ(t[4], nullptr);
    const String* k;
    const int* v;
    // as_const selects the overload that gives out pointers to const.
    std::as_const(t).KeyValAt(3, k, v);
    EXPECT_EQ(*k, "pear");
    EXPECT_EQ(*v, 3);
    int* x = t.Extract("pear");
    EXPECT_EQ(*x, 3);
    delete x;
    String* pk;
    int* pv;
    // The caller owns both objects afterwards, even though the tree was built to own its keys and
    // values.
    EXPECT_EQ(t.Pop(pk, pv), 1);
    EXPECT_EQ(*pk, "Apple");
    delete pk;
    delete pv;
    EXPECT_EQ(t.Count(), 1);
    // "ap" is a proper prefix of "apple" and orders first.
    t.Put("ap", 5);
    EXPECT_EQ(*t.KeyAt(1), "ap");
}

// String keys are ordered by an inline comparison that reads eight bytes at
// once: it must agree with String's own order everywhere, high bytes and
// embedded zeros included.
TEST(ZoBTreeTyped, StringKeysFollowStringOrder) {
    std::mt19937 rng(9);
    // Bytes from 0x80 on are negative where char is signed, so a comparison of signed bytes would
    // put them before the letters.
    const char alphabet[] = {'a', 'b', 'B', '\0', '\x7f', '\x80', '\xe9', '\xff'};
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        // Lengths from 0 to 19 fall short of eight bytes, meet them exactly and go beyond them.
        std::string t(rng() % 20, 'a');
        for (char& c : t)
            c = alphabet[rng() % sizeof alphabet];
        texts.push_back(t);
        texts.push_back(t.substr(0, t.size() / 2));  // prefixes of one another
    }
    ZoBTree<String, int> t(1, 1);
    for (const std::string& x : texts)
        t.Put(String(x.data(), uint16_t(x.size())), 0);
    // std::string compares its characters as unsigned bytes, which makes it the reference order.
    // Duplicates are dropped because the tree keeps one entry per key.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    ASSERT_EQ(t.Count(), int32_t(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const String* k = t.KeyAt(int32_t(i + 1));
        ASSERT_EQ(std::string(k->CString(), k->len()), texts[i]) << i;
    }
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        String a(texts[i].data(), uint16_t(texts[i].size())), b(texts[i + 1].data(), uint16_t(texts[i + 1].size()));
        // Neighbours in sorted order are the closest pairs. Each is compared in both directions
        // and with itself, and the result must be exactly -1, 1 or 0.
        EXPECT_EQ(t.compare(&a, &b), -1);
        EXPECT_EQ(t.compare(&b, &a), 1);
        EXPECT_EQ(t.compare(&a, &a), 0);
    }
}

// Nodes keep each String key's first bytes beside it, and entries move
// between nodes on every split, borrow and merge: keys that share and do not
// share their first eight bytes stay found, in order and with their own
// prefix, through a random run of insertions and removals. The tree of a
// derived class searches through its hook and keeps the prefixes too.
TEST(ZoBTreeTyped, StringKeysStayFoundThroughInsertionsAndRemovals) {
    struct HookTree : ZoBTree<String, int> {
        HookTree() : ZoBTree<String, int>(1, 1) {}
        ~HookTree() override { Clear(); }
        // Forwards to the same order, so both trees must behave alike while this one goes through
        // an overridden hook.
        int compare(void* a, void* b) const override { return ZoBTree<String, int>::compare(a, b); }
    };
    ZoBTree<String, int> plain(1, 1);
    HookTree hooked;
    // "shared8b" is exactly eight bytes long, so the keys built on it and on the longer stems
    // agree in their first eight bytes and differ only after them.
    const char* stems[] = {"", "k", "shared8b", "shared8bytes", "shared8b\x80", "other"};
    std::mt19937 rng(41);
    auto randomKey = [&] { return std::string(stems[rng() % 6]) + std::to_string(rng() % 60); };
    for (ZoBTree<String, int>* t : {&plain, static_cast<ZoBTree<String, int>*>(&hooked)}) {
        std::map<std::string, int> model;
        for (int step = 0; step < 3000; ++step) {
            const bool growing = (step / 500) % 2 == 0;
            const std::string k = randomKey();
            const String key(k.c_str());
            const int op = int(rng() % 10);
            if (op < (growing ? 6 : 2)) {
                t->Put(key, step);
                model[k] = step;
            } else if (op < 8 || model.empty()) {
                // Both sides give the number of entries removed, 0 or 1.
                ASSERT_EQ(t->Remove(key), int(model.erase(k)));
            } else {
                // Reached only when the model is not empty, so the remainder is never taken by
                // zero.
                const int32_t pos = int32_t(rng() % model.size()) + 1;
                ASSERT_EQ(t->RemoveAt(pos), 1);
                model.erase(std::next(model.begin(), pos - 1));
            }
            ASSERT_EQ(checkTree(*t), "") << "after step " << step;
            ASSERT_EQ(t->Count(), int32_t(model.size()));
            // The probe is drawn independently of the change, so absent keys are looked up as
            // well. Stored values are step numbers from 0 on, which leaves -1 free to mean absent.
            const std::string probe = randomKey();
            const int* v = t->Get(String(probe.c_str()));
            auto m = model.find(probe);
            ASSERT_EQ(v ? *v : -1, m == model.end() ? -1 : m->second) << probe << " after step " << step;
        }
    }
}

TEST(ZoBTreeTyped, MergeWithoutCopyOperationsFails) {
    ZoBTree<String, int> a(1, 1), b(1, 1);
    // One entry is enough to make the merge ask for a copy.
    b.Put("x", 1);
    try {
        a.MergeWith(b);
        FAIL() << "no error";
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "copyKey undefined");
    }

    struct KeysOnly : ZoBTree<String, int> {
        KeysOnly() : ZoBTree<String, int>(1, 1) {}
        String* copyKey(const String* k) const override { return new String(*k); }
    } c;
    try {
        c.MergeWith(b);  // the key copy made first is released again
        FAIL() << "no error";
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "copyVal undefined");
    }
    // Neither failed merge has left a partial entry behind.
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(c.Count(), 0);
}

// Supplies the two copy hooks that MergeWith needs. Order and deletion stay with ZoBTree, so no
// Clear is needed in a destructor here.
struct CopyingTree : ZoBTree<String, String> {
    CopyingTree() : ZoBTree<String, String>(1, 1) {}
    String* copyKey(const String* k) const override { return new String(*k); }
    String* copyVal(const String* v) const override { return new String(*v); }
};

TEST(ZoBTreeTyped, MergeWithCopiesEveryEntry) {
    CopyingTree a, b;
    a.Put("2", "a2");
    a.Put("3", "a3");
    b.Put("1", "b1");
    b.Put("2", "b2");
    a.MergeWith(b);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(*a.KeyAt(1), "1");
    // For a key in both trees the value of the merged-in tree wins.
    EXPECT_EQ(*a.Get("2"), "b2");
    // Different addresses show that the trees share no value, which matters because both delete
    // what they hold.
    EXPECT_NE(a.Get("2"), b.Get("2"));
    EXPECT_EQ(*a.Get("3"), "a3");
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(*b.Get("2"), "b2");
    EXPECT_EQ(checkTree(a), "");

    // Copying before replacing matters here, since source and target are the same entry.
    a.MergeWith(a);  // every entry replaced by a copy of itself
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(*a.Get("1"), "b1");
}

TEST(ZoBTreeTyped, IntegerKeysAreSigned16Bit) {
    ZoBTreeI<int, String> t(1);
    EXPECT_EQ(t.Put(5, String("five")), 1);
    EXPECT_EQ(t.KeyAt(1), 5);
    t.Put(0, String("zero"));
    t.Put(-1, String("minus one"));
    t.Put(INT16_MIN, String("min"));
    t.Put(INT16_MAX, String("max"));
    std::vector<int16_t> ks;
    for (int32_t i = 1; i <= t.Count(); ++i)
        ks.push_back(t.KeyAt(i));
    // The two limits of the type and both neighbours of zero show that keys are ordered as signed
    // numbers.
    EXPECT_EQ(ks, (std::vector<int16_t>{INT16_MIN, -1, 0, 5, INT16_MAX}));
    EXPECT_EQ(*t.Get(0), "zero");
    EXPECT_EQ(t.Get(7), nullptr);
    EXPECT_EQ(t.Get(7, String("none")), "none");
    EXPECT_EQ(t.Put(5, String("FIVE")), 0);
    EXPECT_EQ(*t.Get(5), "FIVE");
    EXPECT_EQ(checkTree(t), "");

    EXPECT_EQ(t.Put(0, static_cast<const String*>(nullptr)), 0);  // would be an empty entry
    EXPECT_EQ(*t.Get(0), "zero");

    int16_t k;
    String* v;
    EXPECT_EQ(t.Pop(&k, v), 1);
    EXPECT_EQ(k, INT16_MIN);
    EXPECT_EQ(*v, "min");
    delete v;
    const String* cv;
    std::as_const(t).KeyValAt(2, &k, cv);
    // With the smallest key popped, the order is -1, 0, 5, 32767, so position 2 is key 0.
    EXPECT_EQ(k, 0);
    EXPECT_EQ(*cv, "zero");
    String* x = t.Extract(-1);
    EXPECT_EQ(*x, "minus one");
    delete x;
    EXPECT_EQ(t.Remove(5), 1);
    EXPECT_EQ(t.Count(), 2);
    // Two entries are left, so position 3 is empty. Keys are returned by value, and the 0 given
    // here looks the same as a stored key 0; only Count tells them apart.
    EXPECT_EQ(t.KeyAt(3), 0);
}

// The inline search of 16-bit keys over a tree many levels deep: every key
// stored is found with its value, every other one is absent, negative keys
// and zero included, while entries come and go.
TEST(ZoBTreeTyped, IntegerKeysAreFoundInADeepTree) {
    ZoBTreeI<int, int> t(1);
    std::map<int16_t, int> model;
    std::mt19937 rng(16);
    for (int step = 0; step < 3000; ++step) {
        // Keys run from -2000 to 2000.
        const int16_t k = int16_t(int(rng() % 4001) - 2000);
        // Two insertions for each removal let the tree grow while keys also disappear from it.
        if (step % 3 == 2) {
            ASSERT_EQ(t.Remove(k), int(model.erase(k)));
        } else {
            t.Put(k, step);
            model[k] = step;
        }
    }
    ASSERT_EQ(checkTree(t), "");
    // The range goes one beyond the possible keys at each end, so absent keys outside the stored
    // ones are tried too.
    for (int k = -2001; k <= 2001; ++k) {
        const int* v = t.Get(int16_t(k));
        auto m = model.find(int16_t(k));
        ASSERT_EQ(v ? *v : -1, m == model.end() ? -1 : m->second) << k;
    }
}

// Integer trees search without the hook only while their compare is the
// class's own: a derived order must still rule every keyed operation.
TEST(ZoBTreeTyped, IntegerTreeOfADerivedOrderSearchesByItsHook) {
    struct Descending : ZoBTreeI<int, int> {
        Descending() : ZoBTreeI<int, int>(1) {}
        ~Descending() override { Clear(); }
        // Swapping the arguments reverses the order. A search that went by the plain numbers would
        // take the wrong branch in this tree.
        int compare(void* a, void* b) const override { return ZoBTreeI<int, int>::compare(b, a); }
    } t;
    for (int16_t k : {3, -7, 10, 0, 5, 1, 8})
        EXPECT_EQ(t.Put(k, 100 + k), 1);
    // The replacement has to find the stored 5 by the reversed order; otherwise a second 5 would
    // be inserted.
    EXPECT_EQ(t.Put(5, 55), 0);
    std::vector<int16_t> ks;
    for (int32_t i = 1; i <= t.Count(); ++i)
        ks.push_back(t.KeyAt(i));
    EXPECT_EQ(ks, (std::vector<int16_t>{10, 8, 5, 3, 1, 0, -7}));
    EXPECT_EQ(*t.Get(5), 55);
    EXPECT_EQ(*t.Get(-7), 93);
    EXPECT_EQ(t.Get(2), nullptr);
    EXPECT_EQ(t.Remove(8), 1);
    EXPECT_EQ(t.Remove(8), 0);
    int* x = t.Extract(10);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(*x, 110);
    delete x;
    // 10 and 8 are gone, so the largest key left, 5, comes first.
    EXPECT_EQ(t.KeyAt(1), 5);
    EXPECT_EQ(checkTree(t), "");
}

TEST(ZoBTreeTyped, IntegerTreeStoresGivenPointers) {
    String kept("kept");
    {
        ZoBTreeI<int, String> t(0);  // values not owned, as the library uses it
        EXPECT_EQ(t.Put(3, &kept), 1);
        // The same address comes back, so the pointer itself was stored and not a copy.
        EXPECT_EQ(t.Get(3), &kept);
        EXPECT_EQ(*t[1], "kept");
        EXPECT_EQ(t.Remove(3), 1);
        // This entry is still in the tree when it is destroyed. kept is a local object, so the
        // tree must not delete it.
        t.Put(4, &kept);
    }
    EXPECT_EQ(kept, "kept");
}

// ---- iteration ------------------------------------------------------------

// Range-for visits every entry in key order, on trees of every size and shape
// that insertions and removals of random keys leave, the empty tree included.
TEST(ZoBTreeIterate, WalksInKeyOrderLikeStdMap) {
    std::mt19937 rng(31);
    for (int size : {0, 1, 2, 3, 7, 50, 1000}) {
        SCOPED_TRACE(size);
        ZoBTree<int, int> t(1, 1);
        ZoBTreeI<int, int> ti(1);
        std::map<int, int> model;
        // The range fits into 16 bits, so the casts for ti lose nothing and both trees hold the
        // same keys.
        std::uniform_int_distribution<int> key(-20000, 20000);
        // Runs until the number of different keys is reached; a key drawn twice only replaces its
        // entry.
        while (int(model.size()) < size) {
            const int k = key(rng);
            t.Put(k, k * 3);
            ti.Put(int16_t(k), k * 3);
            model[k] = k * 3;
        }
        // Compares three walks with the model: the plain tree, the integer tree, and the plain
        // tree through its const iterators.
        const auto same = [&](const char* when) {
            std::vector<std::pair<int, int>> got, gotI, gotConst;
            for (auto [k, v] : t)
                got.emplace_back(k, *v);
            for (auto [k, v] : ti)
                gotI.emplace_back(k, *v);
            for (const auto& item : std::as_const(t))
                gotConst.emplace_back(item.key, *item.value);
            const std::vector<std::pair<int, int>> want(model.begin(), model.end());
            EXPECT_EQ(got, want) << when;
            EXPECT_EQ(gotI, want) << when;
            EXPECT_EQ(gotConst, want) << when;
            // Counts the steps from begin to end, which also shows that the iterators work with a
            // standard algorithm.
            EXPECT_EQ(std::distance(t.begin(), t.end()), std::ptrdiff_t(model.size())) << when;
        };
        same("after insertion");
        // Remove about half, in random order, then all but a few.
        std::vector<int> keys;
        for (const auto& kv : model)
            keys.push_back(kv.first);
        std::shuffle(keys.begin(), keys.end(), rng);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i == keys.size() / 2)
                same("after removing half");
            // Stops with three entries left, so the last comparison still has something to walk
            // over. Trees of up to three entries lose none.
            if (i + 3 >= keys.size())
                break;
            EXPECT_EQ(t.Remove(keys[i]), 1);
            EXPECT_EQ(ti.Remove(int16_t(keys[i])), 1);
            model.erase(keys[i]);
        }
        same("after removals");
    }
}

TEST(ZoBTreeIterate, ValuesAreReachedInPlaceAndNullValuesShow) {
    ZoBTree<String, int> t(1, 1);
    for (const char* k : {"b", "c", "a"})
        t.Put(k, 1);
    for (auto [key, value] : t)
        *value += key.get(1);
    EXPECT_EQ(*t.Get("a"), 1 + 'a');
    EXPECT_EQ(*t.Get("c"), 1 + 'c');

    ZoBTreeI<int, String> ti(0);
    String kept("kept");
    ti.Put(2, &kept);
    // A null value is accepted with key 1, whereas with key 0 it is refused.
    ti.Put(1, static_cast<const String*>(nullptr));
    auto it = ti.begin();
    EXPECT_EQ((*it).key, 1);
    EXPECT_EQ((*it).value, nullptr);
    ++it;
    EXPECT_EQ((*it).value, &kept);
    // Stepping past the last entry must give the same iterator as end().
    EXPECT_TRUE(++it == ti.end());
}

}  // namespace
