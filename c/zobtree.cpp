// The counted 2-3 B-tree: search, bottom-up insertion, removal with borrow and
// merge, positional access through the subtree counts, clearing and merging.
// Nothing here recurses; every walk follows one path except destroy and
// MergeWith, which visit the whole tree.
#include "zobtree.h"

#include "str.h"
#include "zobnode.h"
#include "zoerr.h"

#include <cstring>
#include <initializer_list>

// ---- nodes ----------------------------------------------------------------

ZoBnode* ZoBnode::init(ZoBnode* Dad, ZoBnode* Middler, const Eye& page, ZoBnode* Righter) {
    dad = Dad;
    eye[0] = ZoBTreeEntry::Page0;
    eye[1] = page;
    count = 1;
    leg[0] = nullptr;
    leg[1] = Middler;
    leg[2] = Righter;
    if (Middler) {
        Middler->dad = this;
        count += Middler->count;
    }
    if (Righter) {
        Righter->dad = this;
        count += Righter->count;
    }
    return this;
}

ZoBnode::Spare::~Spare() {
    while (n > 0)
        delete node[--n];
}

void ZoBnode::Spare::reserve(const ZoBTreeBase& bt, int needed) {
    try {
        while (n < needed)
            node[n++] = new ZoBnode();
    } catch (...) {
        while (n > 0)
            delete node[--n];
        bt.outOfMemory();
        throw;
    }
}

void ZoBnode::fixEyes() {
    if (!eye[1]) {
        eye[1] = eye[0];
        eye[0] = ZoBTreeEntry::Page0;
    }
}

void ZoBnode::fix_count() {
    count = 1;
    for (ZoBnode* l : leg)
        if (l)
            count += l->count;
}

void ZoBnode::percolateCount(int32_t delta) {
    for (ZoBnode* n = this; n; n = n->dad)
        n->count += delta;
}

void ZoBnode::delItem(const ZoBTreeBase& bt, int i) {
    ZoBTreeEntry gone = eye[i];
    eye[i] = ZoBTreeEntry::Page0;
    if (gone)
        bt.delItem(gone.Key, gone.Val);
}

// ---- search ---------------------------------------------------------------

namespace {
const unsigned char* textOf(const String& s) { return reinterpret_cast<const unsigned char*>(s.CString()); }

// The first eight bytes of a text (zeros past its end) as a number whose
// order is their byte order.
uint64_t prefix(const unsigned char* s, uint16_t n) {
    if (n >= 8) {
        uint64_t u;
        std::memcpy(&u, s, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        u = __builtin_bswap64(u);
#endif
        return u;
    }
    uint64_t u = 0;
    for (uint16_t i = 0; i < n; ++i)
        u |= uint64_t(s[i]) << (56 - 8 * i);
    return u;
}

// Each functor orders a search key against a slot: <0, 0 or >0.
struct ByHook {
    const ZoBTreeBase& bt;
    void* key;
    int operator()(const ZoBnode::Eye& e) const { return bt.compare(key, e.Key); }
};
// The difference of two 16-bit keys has the sign of their order.
struct ByInt16 {
    int key;
    explicit ByInt16(void* k) : key(int16_t(reinterpret_cast<intptr_t>(k))) {}
    int operator()(const ZoBnode::Eye& e) const { return key - int16_t(reinterpret_cast<intptr_t>(e.Key)); }
};
// Byte order, decided by the prefixes where they differ; equal ones leave it
// to the texts (inline up to sixteen bytes).
struct ByString {
    const unsigned char* s;
    uint16_t n;
    uint64_t pre;
    ByString(const unsigned char* text, uint16_t len) : s(text), n(len), pre(prefix(text, len)) {}
    explicit ByString(void* key)
        : ByString(textOf(*static_cast<const String*>(key)), static_cast<const String*>(key)->len()) {}
    int operator()(const ZoBnode::Eye& e) const {
        if (pre != e.pre)
            return pre < e.pre ? -1 : 1;
        const String& y = *static_cast<const String*>(e.Key);
        return ZoStrImpl::byteOrder(s, n, textOf(y), y.len());
    }
};

// The entries of a node are compared from the right: the greater one first.
template <class Compare> ZoBnode* descend(ZoBnode* node, int* found, Compare compare) {
    for (;;) {
        ZoBnode* next;
        if (!node->eye[1]) {
            next = node->leg[2];  // only a node in the middle of a removal
        } else {
            int cmp = compare(node->eye[1]);
            if (cmp == 0) {
                *found = 1;
                return node;
            }
            if (cmp > 0) {
                next = node->leg[2];
            } else if (!node->eye[0]) {
                next = node->leg[1];
            } else {
                cmp = compare(node->eye[0]);
                if (cmp == 0) {
                    *found = 0;
                    return node;
                }
                next = cmp > 0 ? node->leg[1] : node->leg[0];
            }
        }
        if (!next) {
            *found = -1;
            return node;
        }
        node = next;
    }
}

// The order of two entries' keys, for insertion.
int compareEyes(const ZoBTreeBase& bt, ZoBTreeBase::KeyOrder order, const ZoBnode::Eye& a, const ZoBnode::Eye& b) {
    switch (order) {
    case ZoBTreeBase::Int16Order:
        return ByInt16(a.Key)(b);
    case ZoBTreeBase::StringOrder: {
        if (a.pre != b.pre)
            return a.pre < b.pre ? -1 : 1;
        const String& x = *static_cast<const String*>(a.Key);
        const String& y = *static_cast<const String*>(b.Key);
        return ZoStrImpl::byteOrder(textOf(x), x.len(), textOf(y), y.len());
    }
    default:
        return bt.compare(a.Key, b.Key);
    }
}
}  // namespace

uint64_t ZoBnode::prefixOf(void* Key, ZoBTreeBase::KeyOrder order) {
    if (order != ZoBTreeBase::StringOrder && order != ZoBTreeBase::StringHookOrder)
        return 0;
    const String& k = *static_cast<const String*>(Key);
    return prefix(textOf(k), k.len());
}

ZoBnode* ZoBnode::locate(const ZoBTreeBase& bt, void* Key, int* found, ZoBTreeBase::KeyOrder order) {
    switch (order) {
    case ZoBTreeBase::Int16Order:
        return descend(this, found, ByInt16(Key));
    case ZoBTreeBase::StringOrder:
        return descend(this, found, ByString(Key));
    default:
        return descend(this, found, ByHook{bt, Key});
    }
}

ZoBnode* ZoBnode::locateText(const unsigned char* s, uint16_t n, int* found) {
    return descend(this, found, ByString(s, n));
}

ZoBnode* ZoBnode::leftMost(ZoBnode* node, int* found) {
    if (!node) {
        *found = -1;
        return nullptr;
    }
    for (;;) {
        while (node->leg[0])
            node = node->leg[0];
        if (node->eye[0]) {
            *found = 0;
            return node;
        }
        if (!node->leg[1]) {
            *found = 1;
            return node;
        }
        node = node->leg[1];
    }
}

ZoBnode* ZoBnode::locateAt(ZoBnode* node, int32_t I, int* found) {
    *found = -1;
    if (I <= 0)
        return nullptr;  // never found; counting INT32_MIN down would overflow
    // In-order a node is leg[0], eye[0], leg[1], eye[1], leg[2]: step over
    // each part's entries until I falls inside one. An inner node has leg[1]
    // and leg[2], and leg[0] exactly when it holds two entries; only the
    // counts of the legs passed over are read.
    while (node) {
        ZoBnode* l1 = node->leg[1];
        if (!l1) {  // a leaf
            if (node->eye[0] && --I == 0) {
                *found = 0;
                return node;
            }
            if (I == 1) {
                *found = 1;
                return node;
            }
            return nullptr;
        }
        if (ZoBnode* l0 = node->leg[0]) {
            if (I <= l0->count) {
                node = l0;
                continue;
            }
            I -= l0->count + 1;
            if (I == 0) {
                *found = 0;
                return node;
            }
        }
        if (I <= l1->count) {
            node = l1;
            continue;
        }
        I -= l1->count + 1;
        if (I == 0) {
            *found = 1;
            return node;
        }
        node = node->leg[2];
    }
    return nullptr;
}

// ---- insertion ------------------------------------------------------------

void ZoBnode::add(const ZoBTreeBase& bt, Eye* page, ZoBnode* c, ZoBTreeBase::KeyOrder order) {
    if (!c->eye[0]) {
        // A leaf with room: no node to make, and its count stays exact.
        c->stick_in(bt, *page, nullptr, order);
        c->percolateCount(+1);
        return;
    }
    // One new node per full node on the way up, and one more when the root splits.
    int needed = 0;
    ZoBnode* node = c;
    for (; node && node->eye[0]; node = node->dad)
        ++needed;
    if (!node)
        ++needed;
    Spare spare;
    spare.reserve(bt, needed);

    ZoBnode* spill = nullptr;
    for (node = c; node; node = node->dad) {
        if (!node->eye[0]) {
            node->stick_in(bt, *page, spill, order);
            node->fix_count();
            node->percolateCount(+1);
            return;
        }
        node->split(bt, page, spill, spare, order);
    }
    // The root itself was split: fix_root has rebuilt it with exact counts.
}

void ZoBnode::stick_in(const ZoBTreeBase& bt, const Eye& page, ZoBnode* spill, ZoBTreeBase::KeyOrder order) {
    if (compareEyes(bt, order, page, eye[1]) < 0) {
        eye[0] = page;
        leg[0] = spill;
    } else {
        eye[0] = eye[1];
        leg[0] = leg[1];
        leg[1] = spill;
        eye[1] = page;
    }
}

// *page is the third entry and spill the node immediately left of it. The
// median goes back up in *page, with the new left part in spill; this node
// keeps the right part.
void ZoBnode::split(const ZoBTreeBase& bt, Eye* page, ZoBnode*& spill, Spare& spare, ZoBTreeBase::KeyOrder order) {
    Eye median;
    ZoBnode* s;
    if (compareEyes(bt, order, *page, eye[0]) < 0) {
        median = eye[0];
        s = spare.take()->init(dad, spill, *page, leg[0]);
    } else if (compareEyes(bt, order, *page, eye[1]) > 0) {
        median = eye[1];
        s = spare.take()->init(dad, leg[0], eye[0], leg[1]);
        eye[1] = *page;
        leg[1] = spill;
    } else {
        median = *page;
        s = spare.take()->init(dad, leg[0], eye[0], spill);
    }
    leg[0] = nullptr;
    *page = median;
    eye[0] = ZoBTreeEntry::Page0;
    spill = s;
    if (!dad)
        fix_root(bt, *page, spill, spare);
    fix_count();
}

// The root object stays the root; the tree grows one level underneath it.
void ZoBnode::fix_root(const ZoBTreeBase&, const Eye& page, ZoBnode* spill, Spare& spare) {
    ZoBnode* r = spare.take()->init(this, leg[1], eye[1], leg[2]);
    leg[2] = r;
    spill->dad = this;
    leg[1] = spill;
    eye[1] = page;
}

// ---- removal --------------------------------------------------------------

void ZoBnode::remove(ZoBnode* n, int found, ZoBnode** itsRoot) {
    if (n->leg[found + 1]) {
        // Internal: the in-order successor, always in a leaf, takes the slot.
        int nextI;
        ZoBnode* next = leftMost(n->leg[found + 1], &nextI);
        n->eye[found] = next->eye[nextI];
        next->eye[nextI] = ZoBTreeEntry::Page0;
        removeLeaf(next, nextI, itsRoot);
    } else {
        removeLeaf(n, found, itsRoot);
    }
}

namespace {

// The two phases of rebalancing after a removal left brokenLeg empty (its one
// child, if any, in leg[2]): brokenLeg and its sibling are mom's legs dadsEye
// and dadsEye + 1 (left and right), with mom's eye[dadsEye] between them.

// Borrow, when the sibling holds two entries: the pair's three entries, the
// one between them included, over their four legs make two one-entry nodes.
void borrow(ZoBnode* mom, int dadsEye, ZoBnode* left, ZoBnode* right, ZoBnode* brokenLeg) {
    ZoBnode* sib = left == brokenLeg ? right : left;
    ZoBnode::Eye jointEye[3];
    ZoBnode* jointLeg[4];
    int j = 0;  // the sibling's first part in the joint arrays
    if (left == brokenLeg) {
        jointLeg[0] = brokenLeg->leg[2];
        jointEye[0] = mom->eye[dadsEye];
        j = 1;
    }
    for (int i = 0; i < 2; ++i) {
        jointLeg[j + i] = sib->leg[i];
        jointEye[j + i] = sib->eye[i];
    }
    jointLeg[j + 2] = sib->leg[2];
    if (right == brokenLeg) {
        jointEye[2] = mom->eye[dadsEye];
        jointLeg[3] = brokenLeg->leg[2];
    }
    left->init(mom, jointLeg[0], jointEye[0], jointLeg[1]);
    right->init(mom, jointLeg[2], jointEye[2], jointLeg[3]);
    mom->eye[dadsEye] = jointEye[1];
    mom->percolateCount(-1);
}

// Merge, when the sibling holds one entry: it and the entry between them,
// over three legs, make one full node in the left of the pair; the right one
// goes and mom closes the gap. True when that left mom empty.
bool merge(ZoBnode* mom, int dadsEye, ZoBnode* left, ZoBnode* right, ZoBnode* brokenLeg) {
    if (left == brokenLeg) {
        left->leg[0] = left->leg[2];
        left->eye[0] = mom->eye[dadsEye];
        left->leg[1] = right->leg[1];
        left->eye[1] = right->eye[1];
    } else {
        left->leg[0] = left->leg[1];
        left->eye[0] = left->eye[1];
        left->leg[1] = left->leg[2];
        left->eye[1] = mom->eye[dadsEye];
    }
    left->leg[2] = right->leg[2];
    left->count = 2;
    if (left->leg[0]) {  // not leaves: all three legs are there
        for (ZoBnode* l : left->leg) {
            l->dad = left;
            left->count += l->count;
        }
    }
    delete right;
    if (dadsEye == 1) {
        mom->leg[2] = left;
        mom->eye[1] = mom->eye[0];
        mom->leg[1] = mom->leg[0];
    } else {
        mom->leg[1] = left;
    }
    mom->leg[0] = nullptr;
    mom->eye[0] = ZoBTreeEntry::Page0;
    if (mom->eye[1]) {
        mom->percolateCount(-1);
        return false;
    }
    return true;
}

}  // namespace

void ZoBnode::removeLeaf(ZoBnode* n, int leafI, ZoBnode** itsRoot) {
    n->eye[leafI] = ZoBTreeEntry::Page0;
    if (n->eye[1 - leafI]) {
        n->fixEyes();
        n->percolateCount(-1);
        return;
    }
    ZoBnode* brokenLeg = n;  // empty; its one child, if any, in leg[2]
    for (;;) {
        ZoBnode* mom = brokenLeg->dad;
        if (!mom) {
            // The root emptied: its only child becomes the root.
            *itsRoot = brokenLeg->leg[2];
            if (*itsRoot)
                (*itsRoot)->dad = nullptr;
            delete brokenLeg;
            return;
        }
        // The sibling with more entries, the left one on a tie, and the
        // entry of mom between the two.
        int dadsEye;
        if (mom->leg[2] == brokenLeg)
            dadsEye = 1;
        else if (mom->leg[1] != brokenLeg)
            dadsEye = 0;
        else
            dadsEye = mom->leg[0] && mom->leg[0]->eyes() >= mom->leg[2]->eyes() ? 0 : 1;
        ZoBnode* left = mom->leg[dadsEye];
        ZoBnode* right = mom->leg[dadsEye + 1];
        ZoBnode* sib = left == brokenLeg ? right : left;
        if (sib->eye[0]) {
            borrow(mom, dadsEye, left, right, brokenLeg);
            return;
        }
        if (!merge(mom, dadsEye, left, right, brokenLeg))
            return;
        brokenLeg = mom;
    }
}

void ZoBnode::destroy(ZoBnode* root, const ZoBTreeBase* bt) {
    root->percolateCount(-root->count);
    ZoBnode* next = root;
    while (next) {
        ZoBnode* node = next;
        next = nullptr;
        for (ZoBnode*& l : node->leg) {
            if (l) {
                next = l;
                l = nullptr;
                break;
            }
        }
        if (next)
            continue;
        if (bt) {
            node->delItem(*bt, 0);
            node->delItem(*bt, 1);
        }
        next = node->dad;
        delete node;
    }
}

// ---- the tree -------------------------------------------------------------

ZoBTreeBase::ZoBTreeBase() : itsRoot(nullptr) {}

ZoBTreeBase::~ZoBTreeBase() {
    if (itsRoot)
        ZoBnode::destroy(itsRoot, nullptr);
}

void ZoBTreeBase::outOfMemory() const { ZoCheckNew(nullptr); }

void* ZoBTreeBase::_copyKey(void*) const { ZoThrow("copyKey undefined"); }

void* ZoBTreeBase::_copyVal(void*) const { ZoThrow("copyVal undefined"); }

int32_t ZoBTreeBase::Count() const { return itsRoot ? itsRoot->count : 0; }

// The tree's members are exported, so one calling another would go through
// the library's symbol table; the members share these instead.
namespace {
const ZoBTreeEntry* entryFor(const ZoBTreeBase& bt, ZoBnode* root, void* Key, ZoBTreeBase::KeyOrder order) {
    if (!root)
        return nullptr;
    int found;
    ZoBnode* n = root->locate(bt, Key, &found, order);
    return found >= 0 ? &n->eye[found] : nullptr;
}

const ZoBTreeEntry& entryAt(ZoBnode* root, int32_t I) {
    int found;
    ZoBnode* n = ZoBnode::locateAt(root, I, &found);
    return found >= 0 ? n->eye[found] : ZoBTreeEntry::Page0;
}

// Takes entry found of node n out of the tree under *root, then hands over
// what the caller does not keep, so a throwing delItem finds the tree whole.
// The value is asked for before the rebalancing, which then hides the wait
// for it: delItem mostly frees it, and it lies far from the nodes.
void removeEntry(const ZoBTreeBase& bt, ZoBnode** root, ZoBnode* n, int found) {
    ZoBTreeEntry gone = n->eye[found];
    __builtin_prefetch(gone.Val);
    n->eye[found] = ZoBTreeEntry::Page0;
    ZoBnode::remove(n, found, root);
    bt.delItem(gone.Key, gone.Val);
}

// The same, but only the key goes to delItem: returns the value.
void* extractEntry(const ZoBTreeBase& bt, ZoBnode** root, ZoBnode* n, int found) {
    ZoBTreeEntry gone = n->eye[found];
    n->eye[found] = ZoBTreeEntry::Page0;
    ZoBnode::remove(n, found, root);
    if (gone.Key)
        bt.delItem(gone.Key, nullptr);
    return gone.Val;
}
}  // namespace

const ZoBTreeEntry* ZoBTreeBase::find(void* Key, KeyOrder order) const { return entryFor(*this, itsRoot, Key, order); }

const ZoBTreeEntry* ZoBTreeBase::findText(const unsigned char* s, uint16_t n) const {
    if (!itsRoot)
        return nullptr;
    int found;
    ZoBnode* node = itsRoot->locateText(s, n, &found);
    return found >= 0 ? &node->eye[found] : nullptr;
}

void* ZoBTreeBase::Get(void* Key) const { return get(Key, HookOrder); }
int ZoBTreeBase::Put(void* Key, void* Val) { return put(Key, Val, HookOrder); }
int ZoBTreeBase::Remove(void* Key) { return remove(Key, HookOrder); }
void* ZoBTreeBase::Extract(void* Key) { return extract(Key, HookOrder); }

void* ZoBTreeBase::get(void* Key, KeyOrder order) const {
    const ZoBTreeEntry* e = entryFor(*this, itsRoot, Key, order);
    return e ? e->Val : nullptr;
}

int ZoBTreeBase::put(void* Key, void* Val, KeyOrder order) {
    if (!Key && !Val)
        return 0;
    ZoBnode::Eye page(Key, Val, Key ? ZoBnode::prefixOf(Key, order) : 0);
    if (!itsRoot) {
        ZoBnode::Spare spare;
        spare.reserve(*this, 1);
        itsRoot = spare.take()->init(nullptr, nullptr, page, nullptr);
        return 1;
    }
    int found;
    ZoBnode* b = itsRoot->locate(*this, Key, &found, order);
    if (found >= 0) {
        // The new pair takes the slot first, so the tree stays whole whatever
        // delItem does with the old one.
        ZoBTreeEntry old = b->eye[found];
        b->eye[found] = page;
        if (old.Val == Val)
            old.Val = nullptr;
        if (old.Key == Key)
            old.Key = nullptr;
        if (old)
            delItem(old.Key, old.Val);
        return 0;
    }
    ZoBnode::add(*this, &page, b, order);
    return 1;
}

int ZoBTreeBase::remove(void* Key, KeyOrder order) {
    if (!itsRoot)
        return 0;
    int found;
    ZoBnode* n = itsRoot->locate(*this, Key, &found, order);
    if (found < 0)
        return 0;
    removeEntry(*this, &itsRoot, n, found);
    return 1;
}

int ZoBTreeBase::RemoveAt(int32_t I) {
    int found;
    ZoBnode* n = ZoBnode::locateAt(itsRoot, I, &found);
    if (found < 0)
        return 0;
    removeEntry(*this, &itsRoot, n, found);
    return 1;
}

void* ZoBTreeBase::extract(void* Key, KeyOrder order) {
    if (!itsRoot)
        return nullptr;
    int found;
    ZoBnode* n = itsRoot->locate(*this, Key, &found, order);
    return found < 0 ? nullptr : extractEntry(*this, &itsRoot, n, found);
}

void* ZoBTreeBase::ExtractAt(int32_t I) {
    int found;
    ZoBnode* n = ZoBnode::locateAt(itsRoot, I, &found);
    return found < 0 ? nullptr : extractEntry(*this, &itsRoot, n, found);
}

int ZoBTreeBase::Pop(void*& Key, void*& Val) {
    int found;
    ZoBnode* n = ZoBnode::leftMost(itsRoot, &found);
    if (!n) {
        Key = Val = nullptr;
        return 0;
    }
    Key = n->eye[found].Key;
    Val = n->eye[found].Val;
    ZoBnode::removeLeaf(n, found, &itsRoot);
    return 1;
}

void ZoBTreeBase::KeyValAt(int32_t I, void*& Key, void*& Val) const {
    const ZoBTreeEntry& e = entryAt(itsRoot, I);
    Key = e.Key;
    Val = e.Val;
}

void* ZoBTreeBase::At(int32_t I) const { return entryAt(itsRoot, I).Val; }

void* ZoBTreeBase::KeyAt(int32_t I) const { return entryAt(itsRoot, I).Key; }

void ZoBTreeBase::Clear() {
    if (itsRoot) {
        ZoBnode* root = itsRoot;
        itsRoot = nullptr;
        ZoBnode::destroy(root, this);
    }
}

void ZoBTreeBase::MergeWith(const ZoBTreeBase& x) { mergeWith(x, HookOrder); }

void ZoBTreeBase::mergeWith(const ZoBTreeBase& x, KeyOrder order) {
    int32_t n = x.Count();
    for (int32_t i = 1; i <= n; ++i) {
        void* k;
        void* v;
        x.KeyValAt(i, k, v);
        Held h(*this, [](const ZoBTreeBase& t, void* kc, void* vc) { t.delItem(kc, vc); });
        h.key = _copyKey(k);
        h.val = _copyVal(v);
        h.put(order);
    }
}

// ---- In-order walk ----

const ZoBTreeEntry* ZoBTreeBase::walkFirst(WalkPos& pos) const {
    pos.node = ZoBnode::leftMost(itsRoot, &pos.slot);
    return pos.node ? &pos.node->eye[pos.slot] : nullptr;
}

// The successor of an entry: the smallest entry under the leg right of it;
// in a leaf, the next slot; after a leaf's last entry, the entry of the
// first ancestor reached from a leg other than its last.
const ZoBTreeEntry* ZoBTreeBase::walkNext(WalkPos& pos) {
    ZoBnode* n = pos.node;
    if (!n)
        return nullptr;
    if (ZoBnode* right = n->leg[pos.slot + 1]) {
        pos.node = ZoBnode::leftMost(right, &pos.slot);
        return &pos.node->eye[pos.slot];
    }
    if (pos.slot == 0) {
        pos.slot = 1;
        return &n->eye[1];
    }
    for (ZoBnode* dad = n->dad; dad; n = dad, dad = dad->dad) {
        for (int i = 0; i < 2; ++i)
            if (dad->leg[i] == n) {
                pos.node = dad;
                pos.slot = i;
                return &dad->eye[i];
            }
    }
    pos.node = nullptr;
    pos.slot = -1;
    return nullptr;
}
