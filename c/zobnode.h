// Internal: ZoBnode, one node of the counted 2-3 B-tree of zobtree.h.
//
// In-order a node reads leg[0], eye[0], leg[1], eye[1], leg[2]. A node with
// two entries uses all of it; a node with one entry is right-aligned (the
// entry in eye[1], eye[0] empty, leg[0] null). Leaves have no legs, all leaves
// lie at one depth, and count is the number of entries in the subtree. Only
// while a removal rebalances may a node hold no entry; its one child, if any,
// is then in leg[2].
//
// In a tree keyed by Strings (see ZoBTreeBase::KeyOrder) each slot also keeps
// the first eight bytes of its key's text as a number that orders like the
// bytes, so a search decides most steps without reading the key. Nodes come
// from the small-object heap but carry no virtual table.
#ifndef ZOUT_ZOBNODE_H
#define ZOUT_ZOBNODE_H

#include "zobtree.h"
#include "zomem.h"

#include <cstddef>
#include <cstdint>

class ZoBnode {
public:
    // An entry as a node holds it: with its key prefix, which moves with it.
    struct Eye : ZoBTreeEntry {
        uint64_t pre = 0;
        Eye() = default;
        Eye(void* key, void* val, uint64_t prefix) : ZoBTreeEntry(key, val), pre(prefix) {}
        // Only ever given the empty entry, to clear a slot.
        Eye& operator=(const ZoBTreeEntry& e) {
            Key = e.Key;
            Val = e.Val;
            pre = 0;
            return *this;
        }
    };

    // dad is the parent (null at the root), leg the children and eye the
    // entries, in the in-order layout above. The removal code calls a node's
    // parent mom, the node that emptied brokenLeg, and mom's entry between
    // it and its sibling eye[dadsEye].
    ZoBnode* dad;
    ZoBnode* leg[3];
    Eye eye[2];
    int32_t count;

    static void* operator new(std::size_t size) { return ZoMem::operator new(size); }
    static void operator delete(void* place, std::size_t size) noexcept { ZoMem::operator delete(place, size); }

    ZoBnode() : dad(nullptr), leg{nullptr, nullptr, nullptr}, count(0) {}
    // A one-entry node over Middler (smaller keys) and Righter (greater ones).
    ZoBnode(ZoBnode* Dad, ZoBnode* Middler, const Eye& page, ZoBnode* Righter) { init(Dad, Middler, page, Righter); }
    ZoBnode* init(ZoBnode* Dad, ZoBnode* Middler, const Eye& page, ZoBnode* Righter);

    // Nodes an insertion will need, allocated before the tree is touched so
    // that running out of memory leaves it as it was: one for each full node
    // on the way up and one for a new root. A tree of h levels holds at least
    // 2^h - 1 entries, so with its count an int32_t it has at most 31 levels
    // and an insertion needs at most 32 nodes; 48 leaves room.
    struct Spare {
        ZoBnode* node[48];
        int n = 0;
        ~Spare();
        void reserve(const ZoBTreeBase& bt, int needed);
        ZoBnode* take() { return node[--n]; }
    };

    // Search: the node holding Key (slot in *found), or the leaf where it would
    // go (*found = -1). Keys are ordered by bt's compare hook, or inline as
    // order says.
    ZoBnode* locate(const ZoBTreeBase& bt, void* Key, int* found, ZoBTreeBase::KeyOrder order);
    // The same in StringOrder, for the key whose text is s[0 .. n).
    ZoBnode* locateText(const unsigned char* s, uint16_t n, int* found);

    // The prefix a slot keeps for Key in a tree searched in this order (0
    // where the keys are not Strings).
    static uint64_t prefixOf(void* Key, ZoBTreeBase::KeyOrder order);

    // Insertion of *page at leaf c, splitting full nodes bottom-up; keys are
    // compared as order says.
    static void add(const ZoBTreeBase& bt, Eye* page, ZoBnode* c, ZoBTreeBase::KeyOrder order);
    void stick_in(const ZoBTreeBase& bt, const Eye& page, ZoBnode* spill, ZoBTreeBase::KeyOrder order);
    void split(const ZoBTreeBase& bt, Eye* page, ZoBnode*& spill, Spare& spare, ZoBTreeBase::KeyOrder order);
    void fix_root(const ZoBTreeBase& bt, const Eye& page, ZoBnode* spill, Spare& spare);

    // Removal of slot found of n, whose entry has already been taken out.
    static void remove(ZoBnode* n, int found, ZoBnode** itsRoot);
    static void removeLeaf(ZoBnode* n, int leafI, ZoBnode** itsRoot);

    // Hands slot i to bt's delItem when it is filled; clears it in any case.
    void delItem(const ZoBTreeBase& bt, int i);

    // The smallest entry under node, and the entry at position I (from 1)
    // under node; null and -1 when there is none.
    static ZoBnode* leftMost(ZoBnode* node, int* found);
    static ZoBnode* locateAt(ZoBnode* node, int32_t I, int* found);

    // Deletes the whole tree under root, bottom-up and without recursion;
    // entries go to bt's delItem when bt is given.
    static void destroy(ZoBnode* root, const ZoBTreeBase* bt);

    void fixEyes();
    void fix_count();
    void percolateCount(int32_t delta);
    int eyes() const { return eye[0] ? 2 : 1; }
};

#endif
