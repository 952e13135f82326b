// First-in-first-out lists for client programs:
//   ZoFIFO1Base - intrusive singly linked list of ZoFIFO1Member objects: push
//                 at the tail, insert at the head, pop from the head, splice
//                 another list onto the tail.
//   ZoFIFOBase  - a list of untyped pointers on ZoFIFO1Base; it allocates one
//                 small member per item and disposes of the items it owns
//                 through the pure delItem, which a derived class supplies.
//   ZoFIFO2Base - intrusive doubly linked ring of ZoFIFO2Member objects whose
//                 list object is its own sentinel. Every member points at the
//                 count of the list it is in, so it can leave or move in
//                 constant time without naming that list, and deleting a
//                 member takes it out of its list.
// A list built with own = true deletes what it still holds when cleared or
// destroyed; what pop hands out belongs to the caller. No list takes locks.
#ifndef ZOUT_ZOFIFO_H
#define ZOUT_ZOFIFO_H

#include "zonocopy.h"

#include <cstdint>

class ZO_API ZoFIFO1Member {
public:
    ZoFIFO1Member() : next(nullptr) {}
    // A copy is in no list; assignment keeps the target's link.
    ZoFIFO1Member(const ZoFIFO1Member&) : next(nullptr) {}
    ZoFIFO1Member& operator=(const ZoFIFO1Member&) { return *this; }
    virtual ~ZoFIFO1Member();

    ZoFIFO1Member* next;  // following element, null at the tail
};

class ZO_API ZoFIFO1Base : private ZoNoCopy {
public:
    explicit ZoFIFO1Base(bool own);
    ~ZoFIFO1Base();

    // A member belongs to one list at a time; null is ignored.
    void push(ZoFIFO1Member* x);
    void insert(ZoFIFO1Member* x);
    // Removes and returns the head, null when empty; its next is left as it was.
    ZoFIFO1Member* pop();
    // Moves all of fifo's elements to this list's tail, leaving fifo empty.
    // Appending a list to itself does nothing.
    void append(ZoFIFO1Base& fifo);
    void clear();
    uint32_t count() const { return itsCount; }

protected:
    friend class ZoFIFO1IteratorBase;

    ZoFIFO1Member* itsFirst;
    ZoFIFO1Member* itsLast;
    uint32_t itsCount;
    bool itsOwn;
};

// Starts on the first element (x); next() moves on and returns the new one,
// null after the last.
class ZO_API ZoFIFO1IteratorBase {
public:
    explicit ZoFIFO1IteratorBase(ZoFIFO1Base& fifo) : x(fifo.itsFirst) {}
    ZoFIFO1Member* next() {
        if (x)
            x = x->next;
        return x;
    }

    ZoFIFO1Member* x;  // current element, null past the end
};

class ZO_API ZoFIFOBase : public ZoFIFO1Base {
public:
    class ZO_API ZoFIFOMember : public ZoFIFO1Member {
    public:
        ~ZoFIFOMember() override;
        void* data = nullptr;
    };

    explicit ZoFIFOBase(bool own);

    // Add x at the tail or the head; "Out of memory" leaves the list unchanged.
    void push(void* x);
    void insert(void* x);
    // Removes the head and hands its item to the caller; null when empty.
    void* pop();
    void* head() const;
    void* tail() const;
    // Pops every item, handing each to delItem when the list owns its items.
    void clear();

protected:
    // The destructor cannot reach delItem any more: it releases the member
    // objects and leaves the items alone. A derived class whose list owns its
    // items calls clear() in its own destructor.
    ~ZoFIFOBase();

    // Disposes of an item that an owning list discards.
    virtual void delItem(void* item) = 0;
};

class ZO_API ZoFIFOIteratorBase : public ZoFIFO1IteratorBase {
public:
    explicit ZoFIFOIteratorBase(ZoFIFOBase& fifo) : ZoFIFO1IteratorBase(fifo) {}
    // The current item, null past the end.
    void* current() const { return x ? static_cast<ZoFIFOBase::ZoFIFOMember*>(x)->data : nullptr; }
    void* next() {
        ZoFIFO1IteratorBase::next();
        return current();
    }
};

// A member in no list is a ring of one with a null countPtr.
class ZO_API ZoFIFO2Member {
public:
    ZoFIFO2Member() : next(this), prev(this), countPtr(nullptr) {}
    // A copy is in no list; assignment keeps the target's place.
    ZoFIFO2Member(const ZoFIFO2Member&) : next(this), prev(this), countPtr(nullptr) {}
    ZoFIFO2Member& operator=(const ZoFIFO2Member&) { return *this; }
    // Leaves its list, which then counts one element less.
    virtual ~ZoFIFO2Member();

    // Takes this member out of its list; nothing for a member in no list.
    void unlink();
    // Moves this member out of its list to just before x, into x's list.
    // Placing a member before itself leaves it where it is.
    void insertBefore(ZoFIFO2Member* x);

    ZoFIFO2Member* next;
    ZoFIFO2Member* prev;
    uint32_t* countPtr;  // count of the list this member is in; null for none
};

// The list object is the sentinel of its ring: empty when its next is itself.
class ZO_API ZoFIFO2Base : protected ZoFIFO2Member {
public:
    explicit ZoFIFO2Base(bool own);
    ZoFIFO2Base(const ZoFIFO2Base&) = delete;
    ZoFIFO2Base& operator=(const ZoFIFO2Base&) = delete;
    ~ZoFIFO2Base() override;

    // Members are taken out of whatever list they are in first; null is ignored.
    void push(ZoFIFO2Member* x);
    void insert(ZoFIFO2Member* x);
    ZoFIFO2Member* pop();
    ZoFIFO2Member* popLast();
    ZoFIFO2Member* head() const { return next == sentinel() ? nullptr : next; }
    ZoFIFO2Member* tail() const { return prev == sentinel() ? nullptr : prev; }
    // Moves all of fifo's members to this list's tail, leaving fifo empty.
    // Appending a list to itself does nothing.
    void append(ZoFIFO2Base& fifo);
    // Takes x out of whatever list it is in.
    void remove(ZoFIFO2Member* x);
    // Moves x to this list's tail, out of whatever list it was in.
    void toEnd(ZoFIFO2Member* x);
    void clear();
    uint32_t count() const { return itsCount; }

protected:
    const ZoFIFO2Member* sentinel() const { return this; }
    ZoFIFO2Member* sentinel() { return this; }

    uint32_t itsCount;
    bool itsOwn;
};

#endif
