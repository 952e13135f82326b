// Internal: the slot pool under both of the library's pools, the small-object
// heap (zomem.cpp) and the string buffer storage (chunkset.h). Each pool
// keeps its own size classes, chunk sizes and capacities, its lists and its
// lock; the chunk header and the carving of slots are this one mechanism.
//
// A chunk is a ZoSlotChunk header followed by an area carved into slots of
// one size. Slots are handed out from the free list (last freed, first
// reused), threaded through the first two bytes of each free slot, and then
// from the never-used frontier. Offsets count from the header, which is the
// start of the chunk, so no slot lies at offset 0. A chunk is on the list its
// First designates exactly while it has a free slot; a chunk with no list
// (First null, Capacity 0) holds a single slot: its count wraps from 0 to
// 65535 when the slot is taken and back to 0, its Capacity, when it is given
// back, so it never joins a list and is empty again at once.
//
// In a build with AddressSanitizer the pool poisons every free slot, and the
// room of a taken slot beyond what its user asked for, so that a write past
// what was handed out or into a freed slot is reported. What a String grows
// into in place is unpoisoned by the string code (strimpl.h).
#ifndef ZOUT_ZOSLOTS_H
#define ZOUT_ZOSLOTS_H

#include "zoasan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ZoSlotChunk {
    uint16_t Plate;       // the pool's signature
    uint16_t SlotSize;    // bytes per slot
    uint16_t Frontier;    // offset of the first slot never handed out
    uint16_t Freedman;    // offset of the first free slot on the free list, 0 when none
    uint16_t FreeCount;   // free slots, counting those beyond Frontier
    uint16_t Capacity;    // all slots; 0 for a chunk with no list
    ZoSlotChunk** First;  // the list this chunk belongs to, or null
    ZoSlotChunk* Next;    // the next chunk on that list

    // Sets up a chunk whose area of areaBytes starts areaAt bytes into it.
    // With a list, the chunk goes to its front and holds capacity slots.
    void init(uint16_t plate, unsigned slotSize, unsigned areaAt, unsigned areaBytes, uint16_t capacity,
              ZoSlotChunk** first) {
        Plate = plate;
        SlotSize = uint16_t(slotSize);
        Frontier = uint16_t(areaAt);
        Freedman = 0;
        First = first;
        if (first) {
            Next = *first;
            *first = this;
            FreeCount = capacity;
        } else {
            Next = nullptr;
            FreeCount = 0;
        }
        Capacity = FreeCount;
        ZoPoison(base() + areaAt, areaBytes);
    }

    unsigned char* base() { return reinterpret_cast<unsigned char*>(this); }

    // Takes a slot, of which used bytes are open to its user; the chunk must
    // have one. Returns its offset.
    uint16_t take(unsigned used) {
        uint16_t offset;
        if (Freedman) {
            offset = Freedman;
            ZoUnpoison(base() + offset, sizeof Freedman);
            std::memcpy(&Freedman, base() + offset, sizeof Freedman);
        } else {
            offset = Frontier;
            Frontier = uint16_t(Frontier + SlotSize);
        }
#ifdef ZOUT_POISON_SLOTS
        ZoPoison(base() + offset, SlotSize);
        ZoUnpoison(base() + offset, used);
#else
        (void)used;
#endif
        if (--FreeCount == 0)
            unlink();
        return offset;
    }
    // Gives a slot back; true when the chunk is now entirely free.
    bool give(uint16_t offset) {
        ZoUnpoison(base() + offset, sizeof Freedman);
        std::memcpy(base() + offset, &Freedman, sizeof Freedman);
        ZoPoison(base() + offset, SlotSize);
        Freedman = offset;
        if (FreeCount++ == 0 && First) {
            Next = *First;
            *First = this;
        }
        return FreeCount == Capacity;
    }
    // Whether giving a slot back leaves the chunk on the list it is on, and
    // not empty: a chunk with no list never qualifies (its count wraps to 0).
    bool giveStaysPut() const { return FreeCount != 0 && uint16_t(FreeCount + 1) != Capacity; }
    // Takes the chunk off its list; a chunk not on it leaves the list as it is.
    void unlink() {
        if (!First)
            return;
        for (ZoSlotChunk** link = First; *link; link = &(*link)->Next) {
            if (*link == this) {
                *link = Next;
                return;
            }
        }
    }
};

#endif
