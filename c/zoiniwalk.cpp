// Walking an INI file in memory in file order: the sections in the order of
// their first headers (kept by ZoIni::getNewSection and the sections' own
// destructors, c/zoini.cpp and hdr/zoini.h) and the keys of a section in the
// order of its lines, each key once.
#include "zoini.h"

#include <unordered_set>

ZoIniSection::iterator::iterator(const ZoIniSection& s, std::shared_ptr<const std::vector<const ZoIniLine*>> p)
    : sect(&s), picked(std::move(p)), n(picked ? uint32_t(picked->size()) : uint32_t(s.order.depth())) {}

ZoIniSection::iterator ZoIniSection::begin() const {
    // Without a key that stands twice, the order list is the walk itself.
    if (order.depth() == uint32_t(ini.Count()))
        return iterator(*this, nullptr);
    auto picked = std::make_shared<std::vector<const ZoIniLine*>>();
    std::unordered_set<const ZoIniLine*> seen;
    for (const ZoIniLinePtr& line : order) {
        const ZoIniLinePtr* read = ini.Get(line->key);
        if (read && seen.insert(read->p()).second)
            picked->push_back(read->p());
    }
    return iterator(*this, std::move(picked));
}
