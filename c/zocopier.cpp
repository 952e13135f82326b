// Copy counters and the counted handle.
//
// A handle takes its new object before it lets go of the old one, so that
// assigning from a handle that lives inside the old object (h = h->next) never
// reads a handle that the release has just destroyed.
#include "zocopier.h"

ZoCopyCounterBase::~ZoCopyCounterBase() {}

void ZoCopyCounter::_ZoCopyCounterCopy() { ++cnt; }

void ZoCopyCounter::_ZoCopyCounterDel() {
    if (--cnt == 0)
        delete this;
}

int ZoCopyCounter::_ZoCopyCounterHasCopies() { return cnt > 1; }

void ZoCopyCounterMT::_ZoCopyCounterCopy() {
    mutex.lock(false);
    ++cnt;
    mutex.unlock();
}

void ZoCopyCounterMT::_ZoCopyCounterDel() {
    mutex.lock(false);
    const bool last = --cnt == 0;
    mutex.unlock();
    // A count of 0 means no handle is left through which another thread could
    // reach this object, so the mutex is free and may die with it.
    if (last)
        delete this;
}

int ZoCopyCounterMT::_ZoCopyCounterHasCopies() {
    ZoLock hold(mutex, false);
    return cnt > 1;
}

ZoCopierBase::ZoCopierBase(ZoCopyCounterBase* c) : cop(c) {
    if (cop)
        cop->_ZoCopyCounterCopy();
}

ZoCopierBase::ZoCopierBase(const ZoCopierBase& x) : cop(x.cop) {
    if (cop)
        cop->_ZoCopyCounterCopy();
}

ZoCopierBase::~ZoCopierBase() {
    ZoCopyCounterBase* old = cop;
    cop = nullptr;
    if (old)
        old->_ZoCopyCounterDel();
}

void ZoCopierBase::operator=(const ZoCopierBase& x) { *this = x.cop; }

void ZoCopierBase::operator=(ZoCopyCounterBase* c) {
    if (c == cop)
        return;
    if (c)
        c->_ZoCopyCounterCopy();
    ZoCopyCounterBase* old = cop;
    cop = c;
    if (old)
        old->_ZoCopyCounterDel();
}

bool ZoCopierBase::hasCopies() const { return cop && cop->_ZoCopyCounterHasCopies(); }
