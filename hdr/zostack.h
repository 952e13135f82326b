// ZoStackBase and ZoStack<T>: the library's growable array. Elements of one
// fixed size sit in blocks of at most MaxBlkSize bytes reached through a block
// table; the stack grows and shrinks at its end, and can also be read,
// overwritten and cut in the middle. Indexes count from 0.
//
// The base works on untyped slots and leaves making, assigning and releasing
// elements to three hooks (aloc, free, copy); ZoStack<T> supplies them for T
// (default construction, assignment, delete[]).
//
// Layout: element n lives in block n / blkSize at position n % blkSize, and
// every block but the last is full. Growth doubles the capacity until it fills
// one block, then adds whole blocks; only blocks whose element count changes
// are re-allocated, so the addresses of elements in full blocks stay valid.
//
// ZoStack<T> iterates (range-for) over its elements from index 0 up.
//
// Slots at or above the depth keep whatever they last held (the default value
// from aloc, or a value left by pop or remove) until they are overwritten or
// their block is released: lowering the depth destroys nothing.
//
// Beside each block's address the table keeps its origin: the address element
// 0 would have if the block reached back to index 0, so that element n is at
// origin[n / blkSize] + n * size0 (an integer sum, one table load).
//
// The base remembers one block of the layout as the current block (after a
// layout change the one holding the top); ZoStack<T>'s push and pop reach a
// slot in it without the block table and its division, and a push or pop that
// leaves it makes the block it enters current. The typed paths store the
// current block themselves after an out-of-line step, so a loop of pushes or
// pops can keep it in registers. Reads never move it, so const access stays
// free of writes.
#ifndef ZOUT_ZOSTACK_H
#define ZOUT_ZOSTACK_H

#include "zonocopy.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

class ZO_API ZoStackBase : private ZoNoCopy {
public:
    static constexpr uint16_t MaxBlkSize = 65000;  // greatest number of bytes in one block

    // No storage is allocated until the first push. A sizeofT of 0 throws
    // "ZoStack: Invalid element size 0".
    ZoStackBase(unsigned long approxLen, unsigned int sizeofT);

    // The capacity of the first allocation: approxLen, or one full block when
    // approxLen is 0 or more than a block holds. Changes no storage.
    void setLen0(unsigned long approxLen);
    // Releases every block (destroying its elements) and the block table.
    void destroy();

    // Address of element n; null when n is at or beyond the depth.
    void* get(unsigned long n) const { return n < dpth ? slot(uint32_t(n)) : nullptr; }
    // As get, but throws "ZoStack: Invalid index <n>" instead of giving null.
    void* operator[](unsigned long n) const;

    // Makes room for one more element and returns its slot, now counted in the
    // depth; the slot's value is untouched, the caller assigns into it.
    void* doPush();
    // The top element's slot, after it has left the stack; null when empty.
    // The value stays in the slot until it is overwritten or released.
    void* pop();
    // Lowers the depth by n (to 0 at most); destroys nothing.
    void pop(unsigned long n) { dpth = n < dpth ? dpth - uint32_t(n) : 0; }
    void* top() const { return dpth ? slot(dpth - 1) : nullptr; }

    // Removes n elements from index from on, moving the ones behind them down
    // one at a time through copy; the top n slots keep their old values.
    void remove(unsigned long from, unsigned long n);
    // Sets the capacity, never below the depth; 0 on an empty stack releases all.
    void resize(unsigned long newSize);
    void shrink() { resize(dpth); }

    // Empties the stack. With the same first length as before the storage is
    // kept for reuse; with another one it is released.
    void purge(unsigned long approxLen);
    // Empties the stack and releases its storage, so no old value lives on in a
    // slot; the next push allocates the first length again.
    void purge();

    bool IsEmpty() const { return dpth == 0; }
    uint32_t depth() const { return dpth; }
    uint32_t getDepth() const { return dpth; }

    // Grows the capacity by x's capacity, then copies x's elements onto the
    // top in order. x may be this stack: its contents are then doubled.
    // x must hold elements of the same type; another element size throws
    // "ZoStack: Cannot append elements of another size" before anything changes.
    void append(const ZoStackBase& x);
    // Releases everything, then appends x. Copying a stack from itself keeps it.
    void copyFrom(const ZoStackBase& x);

protected:
    // The destructor cannot reach the hooks of a derived class any more, so it
    // releases only the block table: a class with hooks calls destroy() in its
    // own destructor.
    ~ZoStackBase();

    // One block of n elements, each in its default state; null when there is
    // no memory.
    virtual void* aloc(unsigned int n) = 0;
    // Releases a block made by aloc, destroying its elements.
    virtual void free(void* ptr) = 0;
    // Assigns the n elements from `from` on to the n elements from `to` on, in
    // ascending order.
    virtual void copy(void* from, void* to, unsigned int n) = 0;

    // Address of slot n (n below the capacity). Dividing by blkSize goes
    // through a precomputed reciprocal: exact for every 32-bit n.
    void* slot(uint32_t n) const { return fromOrigin(origin[quotient(n, itsRecip)], n, size0); }
    static void* fromOrigin(const void* o, uint32_t n, std::size_t elemSize) {
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(o) + uintptr_t(n) * elemSize);
    }
    static uint64_t reciprocal(uint32_t d) { return ((uint64_t(1) << 48) + d - 1) / d; }
    static uint32_t quotient(uint32_t n, uint64_t recip) {
        __extension__ typedef unsigned __int128 Wide;  // __extension__: no pedantic warning
        return uint32_t((static_cast<Wide>(n) * recip) >> 48);
    }

    // Raises the capacity by the growth rule so that one more element fits.
    // keep may point at an element of this stack; the result points at the
    // same element after the growth (it moves if its block is re-allocated).
    const void* grow(const void* keep);
    [[noreturn]] static void badIndex(unsigned long n);
    struct Relayout;  // resize's phases (zostack.cpp)

    // A block of the layout: slots base .. base + len - 1, slot n at
    // fromOrigin(origin, n, size0). Small enough to come back from a call in
    // two registers.
    struct Span {
        void* origin;
        uint32_t base;
        uint32_t len;
    };
    // The block holding slot n (below the capacity).
    Span spanOf(uint32_t n) const;
    // Makes the block holding slot n current. Stored member by member, so
    // that the compiler knows every field afterwards.
    void enterBlock(uint32_t n) {
        const Span s = spanOf(n);
        cur.origin = s.origin;
        cur.base = s.base;
        cur.len = s.len;
    }

    void** blk;         // block table, one entry per block; null without storage
    uint32_t dpth;      // elements in use
    uint32_t size;      // slots for which blocks are allocated
    uint32_t size0;     // bytes in one element
    uint16_t len0;      // capacity of the first allocation
    uint16_t blkSize;   // elements in a full block
    uint64_t itsRecip;  // reciprocal(blkSize)
    void** origin;      // per block, the origin (see the top); it follows blk's entries
    Span cur;           // the current block (len 0: none); moved by layout changes
                        // and the typed push and pop
};

template <class T> class ZoStack : public ZoStackBase {
public:
    explicit ZoStack(unsigned long approxLen = 0) : ZoStackBase(approxLen, sizeof(T)) {}
    // Releases the storage while this class's hooks are still in force.
    ~ZoStack() { destroy(); }

    T& operator[](unsigned long n) {
        if (n >= dpth)
            badIndex(n);
        return *at(uint32_t(n));
    }
    const T& operator[](unsigned long n) const {
        if (n >= dpth)
            badIndex(n);
        return *at(uint32_t(n));
    }
    T* get(unsigned long n) { return n < dpth ? at(uint32_t(n)) : nullptr; }
    const T* get(unsigned long n) const { return n < dpth ? at(uint32_t(n)) : nullptr; }

    // Assigns x to a new top slot. x may be an element of this stack. When the
    // assignment throws, the depth stays as it was.
    void push(const T& x) {
        const uint32_t d = dpth;
        const void* const o = cur.origin;
        if (d - cur.base >= cur.len)
            return pushIntoBlock(x);
        *inBlock(o, d) = x;
        dpth = d + 1;
    }

    using ZoStackBase::pop;
    T* pop() {
        // On an empty stack n wraps, and n - cur.base to at least cur.len:
        // the block never reaches it.
        const uint32_t n = dpth - 1;
        const void* const o = cur.origin;
        if (n - cur.base >= cur.len)
            return popIntoBlock(n);
        dpth = n;
        return inBlock(o, n);
    }
    T* top() { return dpth ? at(dpth - 1) : nullptr; }
    const T* top() const { return dpth ? at(dpth - 1) : nullptr; }

    void append(const ZoStack<T>& x) { ZoStackBase::append(x); }
    void copyFrom(const ZoStack<T>& x) { ZoStackBase::copyFrom(x); }

    // The elements from index 0 to the top, in place. A push that grows the
    // stack may move elements of the last block: it ends the walk.
    template <class Elem> class Iter {
    public:
        using value_type = T;
        using reference = Elem&;
        using pointer = Elem*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        Iter() = default;
        Iter(const ZoStack* s, uint32_t i) : stack(s), index(i) {}
        Elem& operator*() const { return *stack->at(index); }
        Elem* operator->() const { return stack->at(index); }
        Iter& operator++() {
            ++index;
            return *this;
        }
        Iter operator++(int) {
            Iter was = *this;
            ++index;
            return was;
        }
        bool operator==(const Iter& other) const { return index == other.index; }
        bool operator!=(const Iter& other) const { return index != other.index; }

    private:
        const ZoStack* stack = nullptr;
        uint32_t index = 0;
    };
    using iterator = Iter<T>;
    using const_iterator = Iter<const T>;
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, dpth); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, dpth); }

protected:
    void* aloc(unsigned int n) override { return new (std::nothrow) T[n]; }
    void free(void* ptr) override { delete[] static_cast<T*>(ptr); }
    void copy(void* from, void* to, unsigned int n) override {
        const T* f = static_cast<const T*>(from);
        T* t = static_cast<T*>(to);
        for (unsigned int i = 0; i < n; ++i)
            t[i] = f[i];
    }

private:
    // The paths that leave the current block: each loads what it needs again
    // after entering the new block, so the fast paths keep theirs in registers.
    void pushIntoBlock(const T& x) {
        const T* src = &x;
        const uint32_t d = dpth;
        if (d >= size)
            src = static_cast<const T*>(grow(src));
        enterBlock(d);
        *inBlock(cur.origin, d) = *src;
        dpth = d + 1;
    }
    // n wrapped: the stack is empty.
    T* popIntoBlock(uint32_t n) {
        if (n == UINT32_MAX)
            return nullptr;
        enterBlock(n);
        dpth = n;
        return inBlock(cur.origin, n);
    }
    static T* inBlock(const void* origin, uint32_t n) { return static_cast<T*>(fromOrigin(origin, n, sizeof(T))); }

    // The base's blkSize, known here at compile time.
    static constexpr uint32_t BlkSize = sizeof(T) > MaxBlkSize ? 1 : MaxBlkSize / sizeof(T);

    T* at(uint32_t n) const { return inBlock(origin[n / BlkSize], n); }
};

#endif
