// ZoStackBase: block layout, growth and the re-allocation of changed blocks.
//
// resize builds the new layout beside the old one (new table, new blocks with
// their elements copied) and installs it only when everything exists, so a
// failed allocation or a throwing element leaves the stack as it was. One
// allocation holds the table: the blocks' addresses, then their origins.
#include "zostack.h"

#include "zoerr.h"

#include <algorithm>
#include <cstdint>

namespace {
// Number of blocks that hold count slots.
inline uint32_t blocksFor(uint32_t count, uint32_t blkSize) { return count / blkSize + (count % blkSize != 0); }
}  // namespace

ZoStackBase::ZoStackBase(unsigned long approxLen, unsigned int sizeofT)
    : blk(nullptr), dpth(0), size(0), size0(sizeofT), len0(0), blkSize(0), itsRecip(0),
      origin(nullptr), cur{nullptr, 0, 0} {
    if (sizeofT == 0)
        ZoThrow("ZoStack: Invalid element size 0");
    const unsigned int perBlock = MaxBlkSize / sizeofT;
    blkSize = uint16_t(perBlock ? perBlock : 1);
    itsRecip = reciprocal(blkSize);
    setLen0(approxLen);
}

ZoStackBase::~ZoStackBase() {
    // Blocks still present here belong to a class that did not release them;
    // its hooks are gone, so only the table can be given back.
    delete[] blk;
}

void ZoStackBase::setLen0(unsigned long approxLen) {
    len0 = (approxLen == 0 || approxLen > blkSize) ? blkSize : uint16_t(approxLen);
}

void ZoStackBase::destroy() {
    void** table = blk;
    const uint32_t blocks = blocksFor(size, blkSize);
    blk = nullptr;
    size = dpth = 0;
    origin = nullptr;
    cur = Span{nullptr, 0, 0};
    if (!table)
        return;
    for (uint32_t i = 0; i < blocks; ++i)
        if (table[i])
            free(table[i]);
    delete[] table;
}

void* ZoStackBase::operator[](unsigned long n) const {
    void* p = get(n);
    if (!p)
        badIndex(n);
    return p;
}

void ZoStackBase::badIndex(unsigned long n) { ZoThrow(String("ZoStack: Invalid index ") + String(n)); }

void* ZoStackBase::doPush() {
    if (dpth >= size)
        grow(nullptr);
    return slot(dpth++);
}

void* ZoStackBase::pop() { return dpth ? slot(--dpth) : nullptr; }

ZoStackBase::Span ZoStackBase::spanOf(uint32_t n) const {
    const uint32_t b = quotient(n, itsRecip);
    const uint32_t base = b * blkSize;
    return Span{origin[b], base, std::min<uint32_t>(size - base, blkSize)};
}

const void* ZoStackBase::grow(const void* keep) {
    uint64_t want;
    if (size == 0)
        want = len0;
    else if (size < blkSize)
        want = std::min<uint64_t>(uint64_t(size) * 2, blkSize);
    else
        want = (uint64_t(size / blkSize) + 1) * blkSize;
    want = std::min<uint64_t>(want, UINT32_MAX);
    if (want <= dpth)
        ZoThrow("Out of memory");  // the depth is at its 32-bit limit

    // Only the last block can move; remember which element keep names in it.
    uint32_t keepIndex = UINT32_MAX;
    if (keep && size) {
        const uint32_t last = blocksFor(size, blkSize) - 1;
        const uint32_t before = last * blkSize;
        const uintptr_t start = reinterpret_cast<uintptr_t>(blk[last]);
        const uintptr_t at = reinterpret_cast<uintptr_t>(keep);
        if (at >= start && at < start + uintptr_t(size - before) * size0)
            keepIndex = before + uint32_t((at - start) / size0);
    }
    resize(want);
    return keepIndex == UINT32_MAX ? keep : slot(keepIndex);
}

void ZoStackBase::remove(unsigned long from, unsigned long n) {
    if (from >= dpth || n == 0)
        return;
    if (n > dpth - from)
        n = dpth - from;
    const uint32_t gap = uint32_t(n);
    for (uint32_t j = uint32_t(from) + gap; j < dpth; ++j)
        copy(slot(j), slot(j - gap), 1);
    dpth -= gap;
}

// A change of capacity in three phases over the old layout and the new one:
// build makes the new table and the blocks whose element count changes, with
// the elements copied (on a failure it frees what it made and rethrows, the
// stack as it was); install puts the new layout in place; release frees what
// only the old layout used.
struct ZoStackBase::Relayout {
    ZoStackBase& s;
    const uint32_t newSize, oldSize, oldBlkNo, newBlkNo, minBlkNo;
    // The first block whose element count may change: the old last block, or
    // block 0 of a stack without storage. Every block after it is new.
    const uint32_t first;
    void** table;
    void* firstOld = nullptr;
    void* firstNew = nullptr;
    void** oldTable = nullptr;

    Relayout(ZoStackBase& stack, uint32_t request)
        : s(stack), newSize(request), oldSize(s.size), oldBlkNo(blocksFor(oldSize, s.blkSize)),
          newBlkNo(blocksFor(newSize, s.blkSize)), minBlkNo(std::min(oldBlkNo, newBlkNo)),
          first(minBlkNo ? minBlkNo - 1 : 0), table(s.blk) {}

    void build() {
        if (oldBlkNo != newBlkNo) {
            table = ZoCheckNew(new (std::nothrow) void*[2 * std::size_t(newBlkNo)]);
            std::copy(s.blk, s.blk + minBlkNo, table);
            std::fill(table + minBlkNo, table + newBlkNo, nullptr);
        }

        firstOld = first < oldBlkNo ? s.blk[first] : nullptr;
        uint32_t i = first;
        try {
            for (; i < newBlkNo; ++i) {
                const uint32_t before = i * s.blkSize;
                uint32_t oldCount = 0;
                if (i < oldBlkNo && s.blk[i])
                    oldCount = i == oldBlkNo - 1 ? oldSize - before : s.blkSize;
                const uint32_t newCount = i == newBlkNo - 1 ? newSize - before : s.blkSize;
                if (oldCount == newCount)
                    continue;
                void* block = ZoCheckNew(s.aloc(newCount));
                if (i == first)
                    firstNew = block;
                else
                    table[i] = block;
                const uint32_t used = s.dpth > before ? std::min<uint32_t>(s.dpth - before, s.blkSize) : 0;
                if (used)
                    s.copy(s.blk[i], block, used);
            }
        } catch (...) {
            if (firstNew)
                s.free(firstNew);
            if (table != s.blk) {
                for (uint32_t j = first + 1; j < newBlkNo; ++j)
                    if (table[j])
                        s.free(table[j]);
                delete[] table;
            }
            throw;
        }
    }

    void install() {
        oldTable = s.blk;
        if (firstNew)
            table[first] = firstNew;
        s.blk = table;
        s.size = newSize;
        s.origin = table + newBlkNo;
        for (uint32_t j = 0; j < newBlkNo; ++j)
            s.origin[j] =
                reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(table[j]) - uintptr_t(j) * s.blkSize * s.size0);
        s.cur = s.spanOf(s.dpth < s.size ? s.dpth : s.dpth - 1);
    }

    void release() {
        if (oldTable != table) {
            for (uint32_t j = minBlkNo; j < oldBlkNo; ++j)
                if (oldTable[j])
                    s.free(oldTable[j]);
        }
        if (firstNew && firstOld)
            s.free(firstOld);
        if (oldTable != table)
            delete[] oldTable;
    }
};

void ZoStackBase::resize(unsigned long request) {
    if (request < dpth)
        request = dpth;
    if (request == size)
        return;
    if (request == 0) {
        destroy();
        return;
    }
    if (request > UINT32_MAX)
        ZoThrow("Out of memory");

    Relayout r(*this, uint32_t(request));
    r.build();
    r.install();
    r.release();
}

void ZoStackBase::purge(unsigned long approxLen) {
    const uint16_t before = len0;
    setLen0(approxLen);
    if (len0 == before) {
        dpth = 0;
        return;
    }
    destroy();
    setLen0(approxLen);
}

void ZoStackBase::purge() { destroy(); }

void ZoStackBase::append(const ZoStackBase& x) {
    if (x.size0 != size0)
        ZoThrow("ZoStack: Cannot append elements of another size");
    const uint64_t want = uint64_t(size) + x.size;
    if (want > UINT32_MAX)
        ZoThrow("Out of memory");
    resize(want);
    const uint32_t n = x.dpth;  // read after the resize: a self-append doubles
    for (uint32_t i = 0; i < n; ++i) {
        copy(x.slot(i), slot(dpth), 1);
        ++dpth;
    }
}

void ZoStackBase::copyFrom(const ZoStackBase& x) {
    if (&x == this)
        return;
    destroy();
    append(x);
}
