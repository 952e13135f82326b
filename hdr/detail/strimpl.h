// Internal to the library's headers; not an interface of its own. What the
// inline code of String and of the containers keyed by String needs of the
// buffer storage (c/chunkset.h checks at build time that its chunk header
// matches), and the byte order of two texts in one place.
#ifndef ZOUT_STRIMPL_H
#define ZOUT_STRIMPL_H

#include "../zonocopy.h"
#include "zoasan.h"

#include <cstdint>
#include <cstring>

namespace ZoStrImpl {
// The longest string, for the storage and for String alike.
constexpr uint16_t MaxLen = 64490;

// Where the slot size lies in the header of the chunk that holds a buffer,
// offset bytes before it; the empty buffer's header reads as size 0.
constexpr unsigned SlotSizeAt = 2;

inline uint16_t slotSize(const unsigned char* buf, uint16_t offset) {
    uint16_t slot;
    std::memcpy(&slot, buf - offset + SlotSizeAt, sizeof slot);
    return slot;
}

// The most characters the buffer holds: its slot size less the zero.
inline uint16_t room(const unsigned char* buf, uint16_t offset) {
    const uint16_t slot = slotSize(buf, offset);
    return slot ? uint16_t(slot - 1) : 0;
}

// Whether the buffer holds len characters and the zero after them (never
// for the empty buffer, whose slot size reads as 0).
inline bool holds(const unsigned char* buf, uint16_t offset, uint32_t len) { return len < slotSize(buf, offset); }

// Called whenever a string's length changes in place to len: in a build with
// AddressSanitizer, opens the len characters and the zero to it and poisons
// the rest of the slot's room, as the pool (c/zoslots.h) does with what it
// does not hand out. The empty buffer and the set-aside text have no room.
inline void fit(const unsigned char* buf, uint16_t offset, uint16_t len) {
#ifdef ZOUT_POISON_SLOTS
    if (const uint16_t r = room(buf, offset)) {
        ZoAsan::poison(buf, std::size_t(r) + 1);
        ZoAsan::unpoison(buf, std::size_t(len) + 1);
    }
#else
    (void)buf;
    (void)offset;
    (void)len;
#endif
}

// Writes c and the terminating zero after it with one store.
inline void putCharAndZero(unsigned char* at, char c) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint16_t two = static_cast<unsigned char>(c);
#else
    const uint16_t two = uint16_t(static_cast<unsigned char>(c) << 8);
#endif
    std::memcpy(at, &two, 2);
}

// byteOrder below of byte runs whose first eight bytes are equal (str.cpp,
// where String::compare does the same from the first byte).
ZO_API int byteOrderPast8(const unsigned char* a, uint16_t aLen, const unsigned char* b, uint16_t bLen);

// Byte order with a proper prefix first, as String::compare gives it: at the
// first differing byte, a's byte less b's; otherwise 0 for equal lengths, -1
// when a is shorter, 1 when it is longer. Texts mostly differ within their
// first bytes, so up to sixteen are compared inline; longer common
// beginnings go on in str.cpp.
inline int byteOrder(const unsigned char* a, uint16_t aLen, const unsigned char* b, uint16_t bLen) {
    const uint16_t n = aLen < bLen ? aLen : bLen;
    uint16_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n >= 8) {  // eight bytes at once; the lowest differing bit is in the first differing byte
        uint64_t u, v;
        std::memcpy(&u, a, 8);
        std::memcpy(&v, b, 8);
        if (u == v) {
            if (n > 16)
                return byteOrderPast8(a, aLen, b, bLen);
            // The last eight, overlapping bytes already found equal.
            i = uint16_t(n - 8);
            std::memcpy(&u, a + i, 8);
            std::memcpy(&v, b + i, 8);
            if (u == v)
                return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
        }
        i = uint16_t(i + __builtin_ctzll(u ^ v) / 8);
        return int(a[i]) - int(b[i]);
    }
#endif
    const uint16_t m = n < 8 ? n : 8;
    for (; i < m; ++i)
        if (a[i] != b[i])
            return int(a[i]) - int(b[i]);
    if (n > m)
        return byteOrderPast8(a, aLen, b, bLen);
    return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}
}  // namespace ZoStrImpl

#endif
