// INI files: the changes (put, remove) and the batched sync. Each change is
// checked, written to the file unless a batch is open, and only then made in
// memory.
#include "zoiniint.h"

#include "zoerr.h"

namespace {

// The writers of the file text; they come with the file replacement.
bool writePut(const String&, const String&, const ZoIniLine&) { return false; }
bool writeRemoveEntry(const String&, const String&, const String&) { return false; }
bool writeRemoveSection(const String&, const String&) { return false; }

}  // namespace

bool ZoIni::put(const String& section, const String& entry, const String& value) {
    const String sec = section.trim();
    const ZoIniLinePtr line(entry.trim(), value);
    if (hasNL(sec) || hasNL(line->key) || hasNL(value) || line->key.empty() || !ZoIniEntryFits(line->key, value))
        return false;
    if (bunchMode > 0)
        bunchEmpty = false;
    else if (!writePut(fName, sec, *line.p()))
        return false;
    ZoIniSection* s = getNewSection(sec);
    if (ZoIniLinePtr* old = s->ini.Get(line->lcase))
        (*old)->val = value;
    else
        ZoIniAddLine(*s, line);
    return true;
}

bool ZoIni::remove(const String& section, const String& entry) {
    const String sec = section.trim();
    const String lowEnt = entry.trim().lower();
    if (hasNL(sec) || hasNL(lowEnt) || sec.empty() || lowEnt.empty())
        return false;
    if (bunchMode > 0)
        bunchEmpty = false;
    else if (!writeRemoveEntry(fName, sec, lowEnt))
        return false;
    if (ZoIniSection* s = ini.Get(sec)) {
        s->ini.Remove(lowEnt);
        for (uint32_t i = s->order.depth(); i-- > 0;) {
            if (s->order[i]->lcase != lowEnt)
                continue;
            s->order.remove(i, 1);
            // The slot left above the top still shares the last line: empty it.
            s->order.push(ZoIniLinePtr());
            s->order.pop();
        }
    }
    return true;
}

bool ZoIni::remove(const String& section) {
    const String sec = section.trim();
    if (hasNL(sec) || sec.empty())
        return false;
    if (bunchMode > 0)
        bunchEmpty = false;
    else if (!writeRemoveSection(fName, sec))
        return false;
    ini.Remove(sec);
    return true;
}

bool ZoIni::doSyncBunch() { return bunchEmpty; }
