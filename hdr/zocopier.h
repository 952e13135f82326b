// Intrusive reference counting: an object shared by several holders deletes
// itself when the last one lets go.
//   ZoCopyCounterBase - abstract counted object: cnt and three pure hooks.
//   ZoCopyCounter     - for objects used by one thread at a time.
//   ZoCopyCounterMT   - the count changes under its own mutex, so handles of
//                       one object may be copied and dropped in many threads.
//   ZoCopierBase      - the handle: one pointer, counted while attached.
//   ZoCopier<T>       - the typed handle for a T derived from a counter.
// Every object that a handle may release must have been made with new. An
// object no handle ever referred to keeps count 0 and is its creator's.
#ifndef ZOUT_ZOCOPIER_H
#define ZOUT_ZOCOPIER_H

#include "zosema.h"

#include <cstdint>

class ZO_API ZoCopyCounterBase {
public:
    ZoCopyCounterBase() : cnt(0) {}
    // A copy is a new object that no handle refers to yet, and assignment
    // copies no count: handles count objects, not values.
    ZoCopyCounterBase(const ZoCopyCounterBase&) : cnt(0) {}
    ZoCopyCounterBase& operator=(const ZoCopyCounterBase&) { return *this; }
    virtual ~ZoCopyCounterBase();

    // One more handle refers to the object.
    virtual void _ZoCopyCounterCopy() = 0;
    // One handle lets go; the last one deletes the object.
    virtual void _ZoCopyCounterDel() = 0;
    // Whether more than one handle refers to the object.
    virtual int _ZoCopyCounterHasCopies() = 0;

protected:
    uint32_t cnt;  // handles that refer to this object
};

class ZO_API ZoCopyCounter : public ZoCopyCounterBase {
public:
    void _ZoCopyCounterCopy() override;
    void _ZoCopyCounterDel() override;
    int _ZoCopyCounterHasCopies() override;
};

class ZO_API ZoCopyCounterMT : public ZoCopyCounterBase {
public:
    ZoCopyCounterMT() = default;
    ZoCopyCounterMT(const ZoCopyCounterMT& x) : ZoCopyCounterBase(x) {}
    ZoCopyCounterMT& operator=(const ZoCopyCounterMT& x) {
        ZoCopyCounterBase::operator=(x);
        return *this;
    }

    void _ZoCopyCounterCopy() override;
    void _ZoCopyCounterDel() override;
    int _ZoCopyCounterHasCopies() override;

protected:
    ZoMutex mutex;  // guards cnt
};

// A handle is empty (null) or refers to one counted object. Copying a handle
// shares the object; it never copies it. One handle object must not be
// assigned by two threads at once.
class ZO_API ZoCopierBase {
public:
    ZoCopierBase() : cop(nullptr) {}
    ZoCopierBase(ZoCopyCounterBase* c);
    ZoCopierBase(const ZoCopierBase& x);
    ~ZoCopierBase();

    // Attach to x's object, releasing the old one; nothing when it is the same.
    void operator=(const ZoCopierBase& x);
    void operator=(ZoCopyCounterBase* c);

    bool hasCopies() const;

protected:
    ZoCopyCounterBase* cop;
};

template <class T> class ZoCopier : public ZoCopierBase {
public:
    ZoCopier() {}
    ZoCopier(T* t) : ZoCopierBase(t) {}
    ZoCopier(const ZoCopier<T>& x) : ZoCopierBase(x) {}

    operator T*() const { return static_cast<T*>(cop); }
    T* operator->() { return static_cast<T*>(cop); }
    const T* operator->() const { return static_cast<const T*>(cop); }
    T* p() { return static_cast<T*>(cop); }
    const T* p() const { return static_cast<const T*>(cop); }

    void operator=(T* t) { ZoCopierBase::operator=(t); }
    void operator=(const ZoCopier<T>& x) { ZoCopierBase::operator=(x); }
};

#endif
