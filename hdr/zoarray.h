// ZoArrayBase and ZoArray<T>: a small raw array on the general heap. The base
// owns the pointer and count; the template supplies allocation and release.
#ifndef ZOUT_ZOARRAY_H
#define ZOUT_ZOARRAY_H

#include "zonocopy.h"

#include <cstdint>
#include <new>

class ZO_API ZoArrayBase : private ZoNoCopy {
public:
    ZoArrayBase() : d(nullptr), nn(0) {}

    void aloc(uint16_t n);  // releases, then allocates n elements; "Out of memory" on failure
    void del();

protected:
    virtual ~ZoArrayBase() = default;
    virtual void _ZoArrayDoDel() = 0;
    virtual void _ZoArrayDoAloc() = 0;

    void* d;
    uint16_t nn;
};

template <class T> class ZoArray : public ZoArrayBase {
public:
    explicit ZoArray(uint16_t n) { aloc(n); }
    ~ZoArray() override { del(); }

    operator T*() { return p(); }
    operator const T*() const { return p(); }
    T& operator[](uint16_t i) { return p()[i]; }
    const T& operator[](uint16_t i) const { return p()[i]; }
    T& operator[](int i) { return p()[i]; }
    const T& operator[](int i) const { return p()[i]; }

    uint16_t count() const { return nn; }
    T* p() { return static_cast<T*>(d); }
    const T* p() const { return static_cast<const T*>(d); }

protected:
    void _ZoArrayDoDel() override { delete[] p(); }
    void _ZoArrayDoAloc() override { d = new (std::nothrow) T[nn]; }
};

#endif
