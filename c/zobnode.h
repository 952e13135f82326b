// Internal: ZoBnode, one node of the counted 2-3 B-tree of zobtree.h.
//
// In-order a node reads leg[0], eye[0], leg[1], eye[1], leg[2]. A node with
// two entries uses all of it; a node with one entry is right-aligned (the
// entry in eye[1], eye[0] empty, leg[0] null). Leaves have no legs, all leaves
// lie at one depth, and count is the number of entries in the subtree. Only
// while a removal rebalances may a node hold no entry; its one child, if any,
// is then in leg[2].
#ifndef ZOBNODE_H
#define ZOBNODE_H

#include "zobtree.h"
#include "zomem.h"

#include <cstdint>

class ZoBnode : public ZoMem {
public:
    ZoBnode* dad;
    ZoBnode* leg[3];
    ZoBTreeEntry eye[2];
    int32_t count;
    uint16_t offset;  // not used by the tree

    ZoBnode() : dad(nullptr), leg{nullptr, nullptr, nullptr}, count(0), offset(0) {}
    // A one-entry node over Middler (smaller keys) and Righter (greater ones).
    ZoBnode(ZoBnode* Dad, ZoBnode* Middler, const ZoBTreeEntry& page, ZoBnode* Righter) : offset(0) {
        init(Dad, Middler, page, Righter);
    }
    ZoBnode* init(ZoBnode* Dad, ZoBnode* Middler, const ZoBTreeEntry& page, ZoBnode* Righter);

    // Nodes an insertion will need, allocated before the tree is touched so
    // that running out of memory leaves it as it was.
    struct Spare {
        ZoBnode* node[48];
        int n = 0;
        ~Spare();
        void reserve(const ZoBTreeBase& bt, int count);
        ZoBnode* take() { return node[--n]; }
    };

    // Search: the node holding Key (slot in *found), or the leaf where it would
    // go (*found = -1). Keys are ordered by bt's compare hook, or inline as
    // order says.
    ZoBnode* locate(const ZoBTreeBase& bt, void* Key, int* found, ZoBTreeBase::KeyOrder order);

    // Insertion of *page at leaf c, splitting full nodes bottom-up.
    static void add(const ZoBTreeBase& bt, ZoBTreeEntry* page, ZoBnode* c);
    void stick_in(const ZoBTreeBase& bt, const ZoBTreeEntry& page, ZoBnode* spill);
    void split(const ZoBTreeBase& bt, ZoBTreeEntry* page, ZoBnode*& spill, Spare& spare);
    void fix_root(const ZoBTreeBase& bt, const ZoBTreeEntry& page, ZoBnode* spill, Spare& spare);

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
    void fixParenting();
    void fix_count();
    void reCount();
    void percolateCount(int32_t delta);
    int eyes() const { return eye[0] ? 2 : 1; }
};

#endif
