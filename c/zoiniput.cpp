// INI files: the changes (put, remove) and the batched sync.
//
// A change is checked, written to the file unless a batch is open, and only
// then made in memory. Every write goes through the platform's locked,
// atomic replacement (hostsave.h): under the file's lock the whole file is
// read as bytes, edited, and replaced, so changes that other processes made
// meanwhile survive and a failed write leaves the old file.
//
// The writers work on the file's own bytes, of any length, with 64-bit
// offsets. Lines a change does not concern are copied byte for byte, their
// own line ends (LF, CR or CR LF) included; lines the library writes end with
// CR LF. Offsets name the first byte of a line: p0 of the line just read, p1
// of the one after it.
#include "zoiniint.h"

#include "hostsave.h"
#include "zoerr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

const char Eol[] = "\r\n";

inline bool isEol(char c) { return c == '\n' || c == '\r'; }
inline bool isWhite(unsigned char c) { return c == 32 || unsigned(c - 9) < 5u; }
inline char lowerAscii(char c) { return unsigned(c - 'A') < 26u ? char(c + ('a' - 'A')) : c; }

// Whether the text at p, trimmed, is low (a trimmed, lower-case text) in any case.
bool sameName(const char* p, std::size_t n, const String& low) {
    while (n && isWhite(static_cast<unsigned char>(*p))) {
        ++p;
        --n;
    }
    while (n && isWhite(static_cast<unsigned char>(p[n - 1])))
        --n;
    if (n != low.len())
        return false;
    const char* l = low.C();
    for (std::size_t i = 0; i < n; ++i)
        if (lowerAscii(p[i]) != l[i])
            return false;
    return true;
}

// New lines inserted after a last line without a line end start on their own.
void endOpenLine(std::string& out) {
    if (!out.empty() && !isEol(out.back()))
        out += Eol;
}

// Whether s is empty or its last line is a blank line (a line end alone).
bool endsWithBlank(const std::string& s) {
    std::size_t n = s.size();
    if (n == 0)
        return true;
    if (!isEol(s[n - 1]))
        return false;
    n -= n >= 2 && s[n - 2] == '\r' && s[n - 1] == '\n' ? 2 : 1;
    return n == 0 || isEol(s[n - 1]);
}

// The lines of a text with the offsets of each.
struct Lines {
    explicit Lines(const std::string& s) : src(s.data(), s.size()) {}
    bool next() {
        if (!ZoIniScan(src, t))
            return false;
        p0 = p1;
        p1 = src.pos();
        return true;
    }
    bool isHeader() const { return t.kind == ZoIniText::Header; }
    bool isEntry() const { return t.kind == ZoIniText::Entry; }

    ZoIniFileStr src;
    ZoIniText t;
    uint64_t p0 = 0;
    uint64_t p1 = 0;
};

// One change of the file under its lock; ends (unlocks) with its scope.
class FileChange {
public:
    // An object without a file name fails here, with ENOENT.
    explicit FileChange(const String& name) : c(hostBeginChange(name.C())) {}
    ~FileChange() { hostEndChange(c); }
    FileChange(const FileChange&) = delete;
    FileChange& operator=(const FileChange&) = delete;

    bool read(std::string& text) { return c && hostChangeRead(c, &text); }
    bool commit(const std::string& text) { return hostChangeCommit(c, text.data(), text.size()); }

private:
    HostChange* c;
};

// Reads the file under its lock and hands its text to edit, which fills out
// (or edits the text in place and swaps it into out) and says whether there
// is anything to write; false when the file could not be locked, read or
// written, with errno from the step that failed (the platform keeps it
// across unlocking).
template <class Edit> bool changeFile(const String& name, Edit edit) {
    FileChange change(name);
    std::string text, out;
    if (!change.read(text))
        return false;
    return !edit(text, out) || change.commit(out);
}

// ---- The immediate edits ----

// The text with line's entry put into section sec; false, with nothing to
// write, when keepSame is set and reading the text gives the key that value
// already. A line rewritten where it stands is replaced inside text, which
// then moves into out: the file's bytes are not copied once more.
bool editPut(std::string& text, std::string& out, const String& sec, const ZoIniLine& line, bool keepSame) {
    const String lowSec = sec.lower();
    // The unnamed section begins at the start of the text.
    bool mySect = lowSec.empty();
    uint64_t pos = mySect ? 0 : UINT64_MAX;
    // The key's last line in the section, in whichever block: the one reading takes.
    uint64_t at0 = UINT64_MAX, at1 = 0;
    // The section as reading finds it, its name cut to what a String holds:
    // there the key's last line gives the value a load of the text would.
    // (Keys need no cut: one that long is never put.)
    bool readSect = keepSame && mySect;
    const char* readVal = nullptr;
    std::size_t readLen = 0;
    Lines l(text);
    while (l.next()) {
        if (l.isHeader()) {
            mySect = sameName(l.t.sect, l.t.sectLen, lowSec);
            if (mySect)
                pos = l.p1;
            if (keepSame)
                readSect = sameName(l.t.sect, std::min<std::size_t>(l.t.sectLen, String::MaxLength), lowSec);
            continue;
        }
        if (!l.isEntry() || !l.t.keyLen)
            continue;
        if (!mySect && !readSect)
            continue;
        const bool isKey = sameName(l.t.key, l.t.keyLen, line.lcase);
        if (mySect) {
            if (isKey) {
                at0 = l.p0;
                at1 = l.p1;
            }
            pos = l.p1;  // after the last entry, ahead of trailing comments
        }
        if (readSect && isKey) {
            readVal = l.t.val;
            readLen = std::min<std::size_t>(l.t.valLen, String::MaxLength);
        }
    }
    if (readVal && readLen == line.val.len() && std::memcmp(readVal, line.val.C(), readLen) == 0)
        return false;
    if (at0 != UINT64_MAX) {
        std::string entry;
        ZoIniAppendEntry(entry, line, Eol);
        text.replace(at0, at1 - at0, entry);
        out.swap(text);
    } else if (pos != UINT64_MAX) {
        out.reserve(text.size() + line.key.len() + line.val.len() + 8);
        out.assign(text, 0, pos);
        endOpenLine(out);
        ZoIniAppendEntry(out, line, Eol);
        out.append(text, pos, std::string::npos);
    } else {
        out = text;
        if (!out.empty())
            out += Eol;
        out += '[';
        out.append(sec.C(), sec.len());
        out += ']';
        out += Eol;
        ZoIniAppendEntry(out, line, Eol);
    }
    return true;
}

bool editRemoveEntry(const std::string& text, std::string& out, const String& sec, const String& lowEnt) {
    const String lowSec = sec.lower();
    bool mySect = false;
    bool removed = false;
    uint64_t pos = 0;  // the first byte not yet copied
    Lines l(text);
    while (l.next()) {
        if (l.isHeader()) {
            mySect = sameName(l.t.sect, l.t.sectLen, lowSec);
        } else if (mySect && l.isEntry() && l.t.keyLen && sameName(l.t.key, l.t.keyLen, lowEnt)) {
            out.append(text, pos, l.p0 - pos);
            pos = l.p1;
            removed = true;
        }
    }
    if (removed)
        out.append(text, pos, std::string::npos);
    return removed;
}

// Cuts every block of the section, from its header to the next header of
// another section or the end; what stands in front of the header stays.
bool editRemoveSection(const std::string& text, std::string& out, const String& sec) {
    const String lowSec = sec.lower();
    bool mySect = false;
    bool removed = false;
    uint64_t pos = 0;
    Lines l(text);
    while (l.next()) {
        if (!l.isHeader())
            continue;
        const bool now = sameName(l.t.sect, l.t.sectLen, lowSec);
        if (now == mySect)
            continue;
        mySect = now;
        if (mySect) {
            out.append(text, pos, l.p0 - pos);
            removed = true;
        } else {
            pos = l.p0;
        }
    }
    if (removed && !mySect)
        out.append(text, pos, std::string::npos);
    return removed;
}

// ---- The batched sync ----

// The lines of a section that the file lacks (not marked in this round),
// in the dictionary's order, written at the end of out and marked.
void appendUnmatched(std::string& out, const ZoIniSection& s, uint32_t round) {
    for (int32_t i = 1, n = s.ini.Count(); i <= n; ++i) {
        const ZoIniLine& line = **s.ini.At(i);
        if (line.mark != round) {
            ZoIniAppendEntry(out, line, Eol);
            line.mark = round;
        }
    }
}

bool hasUnmatched(const ZoIniSection& s, uint32_t round) {
    for (int32_t i = 1, n = s.ini.Count(); i <= n; ++i)
        if ((*s.ini.At(i))->mark != round)
            return true;
    return false;
}

// Makes the text agree with the sections in memory, keeping the layout of
// what memory still holds; false when the text already does. A line of
// memory that the file holds is marked with this sync's round when it is
// matched, so a later line of the same key finds it taken, and what is left
// unmarked at the end is what the file lacks.
bool editSync(const std::string& text, std::string& out, const ZoDict<ZoIniSection>& sections, uint32_t round) {
    // First pass: the lines memory still holds; where each section ends.
    ZoDict<uint64_t> sectEnd(CaseInsensitiveTrimmed, 1, 1);
    sectEnd.Put(String::EmptyString, uint64_t(0));
    String curName;
    const ZoIniSection* cur = sections.Get(curName);
    std::string out1;
    out1.reserve(text.size());
    Lines l(text);
    while (l.next()) {
        bool copyLine = false;
        if (l.isHeader()) {
            String name = ZoIniPiece(l.t.sect, l.t.sectLen).trim();
            name.lowerself();
            if (name != curName) {
                curName = name;
                cur = sections.Get(curName);
            }
        }
        if (!cur) {
            // Gone from memory: the section with its header and comments,
            // and entries before the first header without an unnamed section.
            copyLine = curName.empty() && !l.isEntry();
        } else if (!l.isEntry()) {
            copyLine = true;
        } else {
            // A key matched once is taken: a repeated key keeps its first line only.
            String key = ZoIniPiece(l.t.key, l.t.keyLen);
            key.lowerself();
            const ZoIniLinePtr* mem = cur->ini.Get(key);
            if (mem && (*mem)->mark != round) {
                const ZoIniLine& line = **mem;
                line.mark = round;
                const std::size_t vn = std::min<std::size_t>(l.t.valLen, String::MaxLength);  // as read
                if (line.val.len() == vn && std::memcmp(line.val.C(), l.t.val, vn) == 0)
                    copyLine = true;
                else
                    ZoIniAppendEntry(out1, line, Eol);
            }
        }
        if (copyLine)
            out1.append(text, l.p0, l.p1 - l.p0);
        if (cur && l.t.kind != ZoIniText::Blank)
            sectEnd.Put(curName, uint64_t(out1.size()));
    }

    // Second pass: the keys the file lacks, sorted, after the last header or
    // entry of each section's last block.
    ZoBTree<uint64_t, String> sortedSectEnd(1, 1);
    for (int32_t i = 1, n = sectEnd.Count(); i <= n; ++i) {
        const String* name;
        const uint64_t* at;
        sectEnd.KeyValAt(i, name, at);
        const ZoIniSection* s = sections.Get(*name);
        if (s && hasUnmatched(*s, round))
            sortedSectEnd.Put(*at, *name);
    }
    out.reserve(out1.size());
    uint64_t p = 0;
    for (int32_t i = 1, n = sortedSectEnd.Count(); i <= n; ++i) {
        const uint64_t* at;
        const String* name;
        sortedSectEnd.KeyValAt(i, at, name);
        out.append(out1, p, *at - p);
        p = *at;
        endOpenLine(out);
        appendUnmatched(out, *sections.Get(*name), round);
    }
    out.append(out1, p, std::string::npos);

    // New sections at the end, by name, each after a blank line.
    for (int32_t i = 1, n = sections.Count(); i <= n; ++i) {
        const String* name;
        const ZoIniSection* s;
        sections.KeyValAt(i, name, s);
        if (!hasUnmatched(*s, round))
            continue;
        if (!endsWithBlank(out))
            out += Eol;
        out += '[';
        out.append(name->C(), name->len());
        out += ']';
        out += Eol;
        appendUnmatched(out, *s, round);
    }
    return out != text;
}

bool refused() {
    errno = EINVAL;
    return false;
}

}  // namespace

bool ZoIni::put(const String& section, const String& entry, const String& value) {
    return putLine(section, entry, value, false);
}

bool ZoIni::putChanged(const String& section, const String& entry, const String& value) {
    return putLine(section, entry, value, true);
}

bool ZoIni::putLine(const String& section, const String& entry, const String& value, bool keepSame) {
    const String sec = section.trim();
    const ZoIniLinePtr line(entry.trim(), value);
    if (hasNL(sec) || hasNL(line->key) || hasNL(value) || line->key.empty() || !ZoIniLinesFit(sec, line->key, value) ||
        !ZoIniEntryReadsBack(line->key, value))
        return refused();
    if (bunchMode > 0) {
        bunchEmpty = false;
    } else {
        auto edit = [&](std::string& text, std::string& out) { return editPut(text, out, sec, *line.p(), keepSame); };
        if (!changeFile(fName, edit))
            return false;
    }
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
        return refused();
    if (bunchMode > 0) {
        bunchEmpty = false;
    } else {
        auto edit = [&](const std::string& text, std::string& out) { return editRemoveEntry(text, out, sec, lowEnt); };
        if (!changeFile(fName, edit))
            return false;
    }
    if (ZoIniSection* s = ini.Get(sec)) {
        s->ini.Remove(lowEnt);
        for (uint32_t i = s->order.depth(); i-- > 0;) {
            if (s->order[i]->lcase != lowEnt)
                continue;
            s->order.remove(i, 1);
            // The slot left above the top still shares a line: empty it.
            s->order.push(ZoIniLinePtr());
            s->order.pop();
        }
    }
    return true;
}

bool ZoIni::remove(const String& section) {
    const String sec = section.trim();
    if (hasNL(sec) || sec.empty())
        return refused();
    if (bunchMode > 0) {
        bunchEmpty = false;
    } else {
        auto edit = [&](const std::string& text, std::string& out) { return editRemoveSection(text, out, sec); };
        if (!changeFile(fName, edit))
            return false;
    }
    ini.Remove(sec);
    return true;
}

bool ZoIni::doSyncBunch() {
    if (bunchEmpty)
        return true;
    // Each sync marks the lines it matches with a round of its own; a round
    // number used again after the count wraps must find no old marks.
    if (++syncRound == 0) {
        for (int32_t i = 1, n = ini.Count(); i <= n; ++i)
            for (int32_t j = 1, m = ini.At(i)->ini.Count(); j <= m; ++j)
                (*ini.At(i)->ini.At(j))->mark = 0;
        syncRound = 1;
    }
    auto edit = [this](const std::string& text, std::string& out) { return editSync(text, out, ini, syncRound); };
    // A sync that fails keeps the changes pending for the next one.
    if (!changeFile(fName, edit))
        return false;
    bunchEmpty = true;
    return true;
}
