// The three first-in-first-out lists: ZoFIFO1Base, ZoFIFOBase, ZoFIFO2Base.
#include "zofifo.h"

#include "zoerr.h"

#include <new>

ZoFIFO1Member::~ZoFIFO1Member() {}

ZoFIFO1Base::ZoFIFO1Base(bool own) : itsFirst(nullptr), itsLast(nullptr), itsCount(0), itsOwn(own) {}

ZoFIFO1Base::~ZoFIFO1Base() { clear(); }

// The link lives in the member itself, so a member can be in only one such list at a time.
void ZoFIFO1Base::push(ZoFIFO1Member* x) {
    if (!x)
        return;
    x->next = nullptr;
    if (itsFirst)
        itsLast->next = x;
    else
        itsFirst = x;
    itsLast = x;
    ++itsCount;
}

void ZoFIFO1Base::insert(ZoFIFO1Member* x) {
    if (!x)
        return;
    x->next = itsFirst;
    itsFirst = x;
    if (!itsLast)
        itsLast = x;
    ++itsCount;
}

ZoFIFO1Member* ZoFIFO1Base::pop() {
    ZoFIFO1Member* x = itsFirst;
    if (!x)
        return nullptr;
    itsFirst = x->next;
    // Without this, itsLast would still point to the popped member, and a later insert() into the
    // empty list would take it for the tail.
    if (!itsFirst)
        itsLast = nullptr;
    --itsCount;
    return x;
}

// Moves the whole chain by relinking its ends, whatever its length: lists of 2 and 3 become 5 and
// 0. From then on this list's itsOwn decides whether clear() deletes the moved members.
void ZoFIFO1Base::append(ZoFIFO1Base& fifo) {
    if (&fifo == this || !fifo.itsFirst)
        return;
    if (itsFirst)
        itsLast->next = fifo.itsFirst;
    else
        itsFirst = fifo.itsFirst;
    itsLast = fifo.itsLast;
    itsCount += fifo.itsCount;
    fifo.itsFirst = fifo.itsLast = nullptr;
    fifo.itsCount = 0;
}

void ZoFIFO1Base::clear() {
    while (ZoFIFO1Member* x = pop())
        if (itsOwn)
            delete x;
}

ZoFIFOBase::ZoFIFOMember::~ZoFIFOMember() = default;

ZoFIFOBase::ZoFIFOBase(bool own) : ZoFIFO1Base(own) {}

// Frees the wrappers but does not pass their items to delItem, so a list that owns its items must
// be cleared before this destructor runs. The qualified pop returns the wrapper, where this
// class's own pop would return the item.
ZoFIFOBase::~ZoFIFOBase() {
    while (ZoFIFO1Member* m = ZoFIFO1Base::pop())
        delete m;
}

void ZoFIFOBase::push(void* x) {
    ZoFIFOMember* m = ZoCheckNew(new (std::nothrow) ZoFIFOMember);
    m->data = x;
    ZoFIFO1Base::push(m);
}

void ZoFIFOBase::insert(void* x) {
    ZoFIFOMember* m = ZoCheckNew(new (std::nothrow) ZoFIFOMember);
    m->data = x;
    ZoFIFO1Base::insert(m);
}

// Null means either an empty list or a stored null item.
void* ZoFIFOBase::pop() {
    ZoFIFO1Member* m = ZoFIFO1Base::pop();
    if (!m)
        return nullptr;
    void* item = static_cast<ZoFIFOMember*>(m)->data;
    delete m;
    return item;
}

void* ZoFIFOBase::head() const { return itsFirst ? static_cast<ZoFIFOMember*>(itsFirst)->data : nullptr; }

void* ZoFIFOBase::tail() const { return itsLast ? static_cast<ZoFIFOMember*>(itsLast)->data : nullptr; }

void ZoFIFOBase::clear() {
    // Tests itsFirst instead of the popped item, because a stored null would otherwise end the
    // loop early.
    while (itsFirst) {
        void* item = pop();
        if (itsOwn)
            delItem(item);
    }
}

ZoFIFO2Member::~ZoFIFO2Member() { unlink(); }

// Leaves the member linked to itself with no counter, so a second call changes nothing and the
// count drops once.
void ZoFIFO2Member::unlink() {
    prev->next = next;
    next->prev = prev;
    next = prev = this;
    if (countPtr) {
        --*countPtr;
        countPtr = nullptr;
    }
}

void ZoFIFO2Member::insertBefore(ZoFIFO2Member* x) {
    if (!x || x == this)
        return;
    // Must come before x->prev is read. If this member already stands just before x, the old
    // x->prev would be this member, and it would end up linked to itself.
    unlink();
    ZoFIFO2Member* before = x->prev;
    next = x;
    prev = before;
    before->next = this;
    x->prev = this;
    if (x->countPtr) {
        countPtr = x->countPtr;
        ++*countPtr;
    }
}

// The list is itself the sentinel of the ring. Its countPtr lets insertBefore pass the counter on
// to a member placed next to it.
ZoFIFO2Base::ZoFIFO2Base(bool own) : itsCount(0), itsOwn(own) { countPtr = &itsCount; }

ZoFIFO2Base::~ZoFIFO2Base() {
    clear();
    countPtr = nullptr;  // the sentinel's own unlink must not touch itsCount
}

void ZoFIFO2Base::push(ZoFIFO2Member* x) {
    if (x)
        x->insertBefore(sentinel());
}

// In an empty list next is the sentinel, so the member becomes both first and last. A member that
// is already first stays put.
void ZoFIFO2Base::insert(ZoFIFO2Member* x) {
    if (x)
        x->insertBefore(next);
}

ZoFIFO2Member* ZoFIFO2Base::pop() {
    ZoFIFO2Member* x = head();
    if (x)
        x->unlink();
    return x;
}

ZoFIFO2Member* ZoFIFO2Base::popLast() {
    ZoFIFO2Member* x = tail();
    if (x)
        x->unlink();
    return x;
}

void ZoFIFO2Base::append(ZoFIFO2Base& fifo) {
    if (&fifo == this || fifo.next == fifo.sentinel())
        return;
    ZoFIFO2Member* first = fifo.next;
    ZoFIFO2Member* last = fifo.prev;
    // Each member must count against this list, or its later unlink would lower the wrong counter.
    // The walk runs before the splice, while the chain still ends at fifo's sentinel.
    for (ZoFIFO2Member* m = first; m != fifo.sentinel(); m = m->next)
        m->countPtr = &itsCount;
    prev->next = first;
    first->prev = prev;
    last->next = sentinel();
    prev = last;
    itsCount += fifo.itsCount;
    fifo.next = fifo.prev = fifo.sentinel();
    fifo.itsCount = 0;
}

// Takes x out of whichever list holds it and does not delete it, even when the list owns its
// members.
void ZoFIFO2Base::remove(ZoFIFO2Member* x) {
    if (x)
        x->unlink();
}

void ZoFIFO2Base::toEnd(ZoFIFO2Member* x) {
    if (x)
        x->insertBefore(sentinel());
}

// pop() unlinks x and lowers the count first, so the unlink in the member's destructor has nothing
// left to do.
void ZoFIFO2Base::clear() {
    while (ZoFIFO2Member* x = pop())
        if (itsOwn)
            delete x;
}
