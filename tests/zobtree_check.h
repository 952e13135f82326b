// Test helpers for the B-tree: reaching a tree's root, checking every
// structural rule of the nodes, printing a tree's shape, and using up the
// node slots of the small-object heap for out-of-memory tests.
#ifndef ZOUT_ZOBTREE_CHECK_H
#define ZOUT_ZOBTREE_CHECK_H

#include "str.h"
#include "zobnode.h"
#include "zomemint.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

// Whether Tree is (or derives from) a tree of String keys, whose nodes keep
// each key's first eight bytes beside it.
template <class V> std::true_type keysAreStrings(const ZoBTree<String, V>*);
std::false_type keysAreStrings(const void*);

// What a node of such a tree should keep for key k: its first eight bytes,
// zeros past its end, read as a big-endian number.
inline uint64_t expectedPrefix(const String& k) {
    uint64_t u = 0;
    for (unsigned i = 0; i < 8; ++i)
        u = u << 8 | (i < k.len() ? uint8_t(k.CString()[i]) : 0u);
    return u;
}

// The root of any tree class, read through its protected member.
template <class Tree> const ZoBnode* rootOf(const Tree& t) {
    struct Access : Tree {
        static const ZoBnode* get(const Tree& t) { return t.*(&Access::itsRoot); }
    };
    return Access::get(t);
}

using KeyCompare = std::function<int(void*, void*)>;

namespace zobtree_check {

struct Walk {
    Walk(const KeyCompare& c, std::vector<void*>& k, bool p) : cmp(c), keys(k), prefixes(p) {}

    const KeyCompare& cmp;
    std::vector<void*>& keys;
    bool prefixes;
    int leafDepth = -1;
    std::string fault;

    bool fail(const std::string& why) {
        if (fault.empty())
            fault = why;
        return false;
    }

    // Checks the subtree of n and adds its entries to *entries.
    bool node(const ZoBnode* n, const ZoBnode* dad, int depth, int32_t* entries) {
        if (n->dad != dad)
            return fail("a dad does not name the parent");
        if (!n->eye[1])
            return fail("a node without entry in eye[1]");
        bool full = n->eye[0];
        if (!full && n->leg[0])
            return fail("a one-entry node with leg[0]");
        bool leaf = !n->leg[0] && !n->leg[1] && !n->leg[2];
        if (leaf) {
            if (leafDepth < 0)
                leafDepth = depth;
            else if (leafDepth != depth)
                return fail("leaves at different depths");
        } else if (!n->leg[1] || !n->leg[2] || (full && !n->leg[0])) {
            return fail("an internal node missing a leg");
        }
        int32_t sub = 0;
        for (int i = 0; i < 3; ++i) {
            if (n->leg[i] && !node(n->leg[i], n, depth + 1, &sub))
                return false;
            if (i < 2 && n->eye[i]) {
                if (!keys.empty() && cmp(keys.back(), n->eye[i].Key) >= 0)
                    return fail("keys out of order");
                if (prefixes && n->eye[i].pre != expectedPrefix(*static_cast<const String*>(n->eye[i].Key)))
                    return fail("a slot's prefix is not its key's");
                keys.push_back(n->eye[i].Key);
                ++sub;
            }
        }
        if (n->count != sub)
            return fail("a count differs from its subtree");
        *entries += sub;
        return true;
    }
};

}  // namespace zobtree_check

// "" when the tree under root keeps every rule: keys ascending in order, all
// leaves at one depth, every count equal to its subtree's entries, every dad
// naming its parent, one-entry nodes right-aligned. Else the broken rule.
// With prefixes (String keys), every slot keeps its key's prefix. The keys
// in order are left in *keys when given.
inline std::string checkNodes(const ZoBnode* root, const KeyCompare& cmp, std::vector<void*>* keys = nullptr,
                              bool prefixes = false) {
    std::vector<void*> local;
    zobtree_check::Walk w(cmp, keys ? *keys : local, prefixes);
    w.keys.clear();
    int32_t entries = 0;
    if (root)
        w.node(root, nullptr, 0, &entries);
    return w.fault;
}

template <class Tree> std::string checkTree(const Tree& t, std::vector<void*>* keys = nullptr) {
    std::string fault = checkNodes(
        rootOf(t), [&t](void* a, void* b) { return t.compare(a, b); }, keys, decltype(keysAreStrings(&t))::value);
    if (fault.empty() && t.Count() != (rootOf(t) ? rootOf(t)->count : 0))
        fault = "Count() differs from the root's count";
    return fault;
}

// The shape as nested groups, keys first, then the children:
// "(4 (2 (1) (3)) (6 (5) (7)))".
inline std::string shapeOf(const ZoBnode* n, const std::function<std::string(void*)>& text) {
    if (!n)
        return "()";
    std::string s = "(";
    for (int i = 0; i < 2; ++i) {
        if (n->eye[i]) {
            if (s.size() > 1)
                s += ' ';
            s += text(n->eye[i].Key);
        }
    }
    for (const ZoBnode* l : n->leg)
        if (l)
            s += ' ' + shapeOf(l, text);
    return s + ")";
}

// Takes every free node slot of the small-object heap but `leave`, so that
// the next allocation beyond those needs a new chunk from the host.
struct NodeSlotHog {
    std::vector<ZoBnode*> held;
    explicit NodeSlotHog(unsigned leave) {
        unsigned cls = ZoMemHeap::classOf(sizeof(ZoBnode));
        unsigned chunks = ZoMemHeap::liveChunks(cls);
        while (ZoMemHeap::liveChunks(cls) == chunks)
            held.push_back(new ZoBnode());
        for (unsigned i = 1; i < ZoMemHeap::capacity(cls); ++i)
            held.push_back(new ZoBnode());
        for (; leave > 0; --leave) {
            delete held.back();
            held.pop_back();
        }
    }
    ~NodeSlotHog() {
        for (ZoBnode* n : held)
            delete n;
    }
};

#endif
