// The table by which a section finds its lines by key (ZoIniDict, hdr/zoini.h):
// linear probing over a power-of-two table at most four fifths full, each
// slot a position in the section's order list with hash bits above it.
// Keys hash and compare with A-Z taken as a-z, eight bytes at a time.
#include "zoiniint.h"

#include "strcase.h"
#include "zoerr.h"

#include <cstring>
#include <new>

namespace {

using ZoStrCase::load8;
using ZoStrCase::lower8;

uint64_t hashKey(const char* p, std::size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (std::size_t i = 0; i < n; i += 8) {
        h = (h ^ lower8(load8(p + i, n - i))) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

// The hash bits a slot keeps above its position: the high half of the hash
// with its top bit set, so that no filled slot reads as empty (0).
inline uint32_t tagOf(uint64_t h, uint32_t mask) { return (uint32_t(h >> 32) | 0x80000000u) & ~mask; }

// The largest table: its positions leave room for a bit of hash.
constexpr uint32_t MaxSize = 1u << 30;

}  // namespace

ZoIniDict::~ZoIniDict() { delete[] slots; }

uint32_t* ZoIniDict::slotOf(const char* key, std::size_t n, uint64_t h) const {
    const uint32_t tag = tagOf(h, mask);
    for (uint32_t i = uint32_t(h) & mask;; i = (i + 1) & mask) {
        const uint32_t s = slots[i];
        if (s == 0)
            return &slots[i];
        if ((s & ~mask) == tag) {
            const ZoIniLinePtr* line = order->get(s & mask);
            if (line && (*line)->key.len() == n && ZoStrCase::sameFolded(key, (*line)->key.C(), n))
                return &slots[i];
        }
    }
}

const ZoIniLinePtr* ZoIniDict::find(const char* key, std::size_t n) const {
    if (!slots)
        return nullptr;
    const uint32_t s = *slotOf(key, n, hashKey(key, n));
    return s ? order->get(s & mask) : nullptr;
}

void ZoIniDict::enter(uint32_t pos) {
    const String& key = (*order->get(pos))->key;
    const uint64_t h = hashKey(key.C(), key.len());
    uint32_t& s = *slotOf(key.C(), key.len(), h);
    if (s == 0)
        ++keys;
    s = tagOf(h, mask) | pos;
}

void ZoIniDict::grow(uint32_t lines) {
    uint32_t size = 4;
    while (uint64_t(size) * 4 < uint64_t(lines) * 5) {
        if (size == MaxSize)
            ZoCheckNew(static_cast<void*>(nullptr));  // raises "Out of memory"
        size <<= 1;
    }
    uint32_t* table = ZoCheckNew(new (std::nothrow) uint32_t[size]);
    delete[] slots;
    slots = table;
    mask = size - 1;
    refill();
}

void ZoIniDict::refill() {
    std::memset(slots, 0, sizeof *slots * (std::size_t(mask) + 1));
    keys = 0;
    const uint32_t lines = uint32_t(order->depth());
    for (uint32_t pos = 0; pos < lines; ++pos)
        enter(pos);
}

inline bool ZoIniDict::holds(uint32_t lines) const { return slots && uint64_t(lines) * 5 <= (uint64_t(mask) + 1) * 4; }

void ZoIniDict::added() {
    const uint32_t lines = uint32_t(order->depth());
    if (!holds(lines))
        grow(lines);
    else
        enter(lines - 1);
}

void ZoIniDict::rebuild() {
    const uint32_t lines = uint32_t(order->depth());
    if (lines == 0)
        Clear();
    else if (holds(lines))
        refill();  // after lines left the list, as removals do: no memory needed
    else
        grow(lines);
}

void ZoIniDict::Clear() {
    delete[] slots;
    slots = nullptr;
    mask = keys = 0;
}
