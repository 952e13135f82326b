// INI files: the model (lines, sections, the file object), the line reader
// and its sources, and reading a file into the model. Writing is in
// c/zoiniput.cpp; the reader's internals are declared in c/zoiniint.h.
#include "zoiniint.h"

#include "strcase.h"
#include "zoerr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The first LF or CR in [p, e), or null.
inline const unsigned char* findEol(const unsigned char* p, const unsigned char* e) {
    const void* lf = std::memchr(p, '\n', std::size_t(e - p));
    const unsigned char* limit = lf ? static_cast<const unsigned char*>(lf) : e;
    const void* cr = std::memchr(p, '\r', std::size_t(limit - p));
    return cr ? static_cast<const unsigned char*>(cr) : static_cast<const unsigned char*>(lf);
}

// The "]" that ends a header followed by white space and a comment
// ("[a] ; note", "[a] # note"), or null.
const char* headerBeforeComment(const char* text, std::size_t n) {
    for (const char* p = text + 1; (p = static_cast<const char*>(std::memchr(p, ']', n - std::size_t(p - text))));
         ++p) {
        const char* q = p + 1;
        if (q == text + n || !isWhite(static_cast<unsigned char>(*q)))
            continue;
        while (q < text + n && isWhite(static_cast<unsigned char>(*q)))
            ++q;
        if (q < text + n && (*q == ';' || *q == '#'))
            return p;
    }
    return nullptr;
}

}  // namespace

void ZoIniParse(const char* text, std::size_t n, unsigned options, ZoIniText& t) {
    while (n && isWhite(static_cast<unsigned char>(text[n - 1])))
        --n;
    t.content = text;
    t.contentLen = n;
    if (n == 0)
        return;
    if (text[0] == '[') {
        const char* close = text[n - 1] == ']' && n >= 2 ? text + n - 1 : nullptr;
        if (!close && (options & ZoIniHeaderComments))
            close = headerBeforeComment(text, n);
        if (close) {
            t.sect = text + 1;
            t.sectLen = std::size_t(close - t.sect);
            t.kind = t.sectLen ? ZoIniText::Header : ZoIniText::Blank;
            return;
        }
    }
    const char* eq = static_cast<const char*>(std::memchr(text, '=', n));
    if (!eq) {
        t.key = text;
        t.keyLen = n;
        t.kind = ZoIniText::Entry;
        return;
    }
    std::size_t kn = std::size_t(eq - text);
    while (kn && isWhite(static_cast<unsigned char>(text[kn - 1])))
        --kn;
    const char* v = eq + 1;
    std::size_t vn = n - std::size_t(v - text);
    while (vn && isWhite(static_cast<unsigned char>(*v))) {
        ++v;
        --vn;
    }
    if (vn && v[0] == '"' && v[vn - 1] == '"') {
        if (vn <= 2) {
            vn = 0;
        } else {
            ++v;
            vn -= 2;
        }
    }
    t.key = text;
    t.keyLen = kn;
    t.eq = eq;
    t.val = v;
    t.valLen = vn;
    t.kind = kn || vn ? ZoIniText::Entry : ZoIniText::Blank;
}

// ---- The line reader ----

namespace {
inline uint16_t clamp(std::size_t n) { return uint16_t(std::min<std::size_t>(n, String::MaxLength)); }
}  // namespace

String ZoIniPiece(const char* p, std::size_t n) { return String(p, clamp(n)); }

namespace {
void clear(ZoIniText& t) {
    t.kind = ZoIniText::Blank;
    t.comment = false;
    t.content = t.sect = t.key = t.val = "";
    t.eq = nullptr;
    t.contentLen = t.sectLen = t.keyLen = t.valLen = 0;
}

inline bool startsComment(unsigned c, unsigned dialect) {
    return c == ';' || (c == '#' && (dialect & ZoIniHashComments));
}
}  // namespace

void ZoIniParseLine(const char* p, std::size_t n, unsigned options, ZoIniText& t) {
    clear(t);
    std::size_t i = 0;
    while (i < n && isWhite(static_cast<unsigned char>(p[i])))
        ++i;
    if (i == n)
        return;
    if (startsComment(static_cast<unsigned char>(p[i]), options)) {
        t.comment = true;
        t.content = p + i;
        return;
    }
    ZoIniParse(p + i, n - i, options, t);
}

bool ZoIniScan(ZoIniFile& f, ZoIniText& t) {
    clear(t);
    if (f.atStart) {
        f.atStart = false;
        if ((f.cur < f.end || f.more()) &&
            ZoIniBomLen(reinterpret_cast<const char*>(f.cur), std::size_t(f.end - f.cur)))
            f.cur += 3;
    }
    // A CR that ends a line takes an LF right after it along.
    auto endLine = [&f](unsigned c) {
        if (c == '\r' && (f.cur < f.end || f.more()) && *f.cur == '\n')
            ++f.cur;
    };

    // Before the content: white space only so far; a line end makes it blank.
    bool any = false;
    for (;;) {
        if (f.cur == f.end && !f.more())
            return any;
        any = true;
        const unsigned c = *f.cur;
        if (c == '\n' || c == '\r') {
            ++f.cur;
            endLine(c);
            return true;
        }
        if (!isWhite(c))
            break;
        ++f.cur;
    }

    // A comment: skipped to its line end.
    if (startsComment(*f.cur, f.dialect)) {
        t.comment = true;
        t.content = reinterpret_cast<const char*>(f.cur);
        for (;;) {
            if (const unsigned char* e = findEol(f.cur, f.end)) {
                f.cur = e + 1;
                endLine(*e);
                return true;
            }
            f.cur = f.end;
            if (!f.more())
                return true;
        }
    }

    // The content of a header or entry, to the line end.
    const unsigned char* start = f.cur;
    const unsigned char* e = findEol(f.cur, f.end);
    const char* text = reinterpret_cast<const char*>(start);
    std::size_t n;
    if (e) {
        n = std::size_t(e - start);
        f.cur = e + 1;
        if (*e == '\r' && f.cur == f.end && !f.fixed) {
            // Looking for an LF may replace the window under the content.
            f.spill.assign(text, n);
            text = f.spill.data();
        }
        endLine(*e);
    } else if (f.fixed) {
        n = std::size_t(f.end - start);
        f.cur = f.end;
    } else {
        f.spill.assign(text, std::size_t(f.end - start));
        f.cur = f.end;
        while (f.more()) {
            if ((e = findEol(f.cur, f.end))) {
                f.spill.append(reinterpret_cast<const char*>(f.cur), std::size_t(e - f.cur));
                f.cur = e + 1;
                endLine(*e);
                break;
            }
            f.spill.append(reinterpret_cast<const char*>(f.cur), std::size_t(f.end - f.cur));
            f.cur = f.end;
        }
        text = f.spill.data();
        n = f.spill.size();
    }
    ZoIniParse(text, n, f.dialect, t);
    return true;
}

bool NextLine(ZoIniFile& f, String* key, String* val, String* sect) {
    ZoIniText t;
    const bool got = ZoIniScan(f, t);
    *key = t.kind == ZoIniText::Entry ? ZoIniPiece(t.key, t.keyLen) : String::EmptyString;
    *val = t.kind == ZoIniText::Entry ? ZoIniPiece(t.val, t.valLen) : String::EmptyString;
    *sect = t.kind == ZoIniText::Header ? ZoIniPiece(t.sect, t.sectLen) : String::EmptyString;
    return got;
}

ZoIniFileFile::ZoIniFileFile(ZoFile& aF, unsigned options) : ZoIniFile(options), f(aF) {}

bool ZoIniFileFile::more() {
    if (block.size() != Block)
        block.resize(Block);
    const uint16_t n = f.ZoBinFile::read(&block[0], Block);
    if (n == 0)
        return false;
    cur = reinterpret_cast<const unsigned char*>(block.data());
    end = cur + n;
    return true;
}

bool hasNL(const String& s) {
    return std::memchr(s.C(), '\n', s.len()) != nullptr || std::memchr(s.C(), '\r', s.len()) != nullptr;
}

// ---- The canonical entry line ----

bool ZoIniNeedsQuotes(const char* v, std::size_t n) {
    return n && (isWhite(static_cast<unsigned char>(v[0])) || isWhite(static_cast<unsigned char>(v[n - 1])) ||
                 (v[0] == '"' && v[n - 1] == '"'));
}

void ZoIniAppendValue(std::string& out, const String& val) {
    const bool quote = ZoIniNeedsQuotes(val.C(), val.len());
    if (quote)
        out += '"';
    out.append(val.C(), val.len());
    if (quote)
        out += '"';
}

void ZoIniAppendEntry(std::string& out, const ZoIniLine& line, const char* eol) {
    out.append(line.key.C(), line.key.len());
    out += '=';
    ZoIniAppendValue(out, line.val);
    out += eol;
}

ZoIniPutCheck ZoIniCheckPut(const String& section, const String& key, const String& value, unsigned options) {
    if (hasNL(section) || hasNL(key) || hasNL(value))
        return ZoIniPutLineBreak;
    return ZoIniCheckTrimmed(section.trim(), key.trim(), value, options);
}

ZoIniPutCheck ZoIniCheckTrimmed(const String& sec, const String& k, const String& value, unsigned options) {
    if (k.empty())
        return ZoIniPutEmptyKey;
    const std::size_t valLen = std::size_t(value.len()) + (ZoIniNeedsQuotes(value.C(), value.len()) ? 2 : 0);
    if (std::size_t(sec.len()) + 2 > String::MaxLength || std::size_t(k.len()) + 1 + valLen > String::MaxLength)
        return ZoIniPutTooLong;
    // The entry line as put writes it must read as this key and value. With
    // the value quoted as it needs, only the key's first character (a
    // comment, a header, a byte order mark) or an "=" in it can make it read
    // otherwise: other keys need not be read.
    const unsigned char first = static_cast<unsigned char>(k.C()[0]);
    if (first != ';' && first != '#' && first != '[' && first != 0xEF && !std::memchr(k.C(), '=', k.len()))
        return ZoIniPutOk;
    std::string line(k.C(), k.len());
    line += '=';
    ZoIniAppendValue(line, value);
    ZoIniFileStr src(line.data(), line.size(), options);
    ZoIniText t;
    ZoIniScan(src, t);
    const bool same = t.kind == ZoIniText::Entry && t.keyLen == k.len() && std::memcmp(t.key, k.C(), t.keyLen) == 0 &&
                      t.valLen == value.len() && std::memcmp(t.val, value.C(), t.valLen) == 0;
    return same ? ZoIniPutOk : ZoIniPutNotReadBack;
}

String MakeEntry(const ZoIniLinePtr& line) {
    std::string out;
    ZoIniAppendEntry(out, *line.p(), "\n");
    return ZoIniPiece(out.data(), out.size());
}

// ---- The model ----

ZoIniLine::ZoIniLine(const String& k, const String& v) : key(k), val(v) {}

ZoIniLine::ZoIniLine(const char* k, uint16_t kn, const char* v, uint16_t vn) : key(k, kn), val(v, vn) {}

// Lines come from ZoMem's heap, which raises "Out of memory" itself.
ZoIniLinePtr::ZoIniLinePtr(const String& k, const String& v) : ZoCopier<ZoIniLine>(new ZoIniLine(k, v)) {}

void ZoIniAddLine(ZoIniSection& s, const ZoIniLinePtr& line) {
    s.order.push(line);
    try {
        s.ini.added();
    } catch (...) {
        // Out of memory before the table took the line: the order list gives
        // it up again, so that both views hold the same lines.
        *s.order.pop() = ZoIniLinePtr();
        throw;
    }
}

ZoIniSection::ZoIniSection() : order(64), ini(order) {}

ZoIniSection::~ZoIniSection() {
    order.purge();
    ini.Clear();
}

const String& ZoIniSection::operator[](const String& ent) const { return Get(ent, String::EmptyString); }

const String& ZoIniSection::Get(const String& ent, const String& dflt) const {
    const String* v = GetPtr(ent);
    return v ? *v : dflt;
}

String ZoIniSection::Get(const String& ent, String&& dflt) const {
    const String* v = GetPtr(ent);
    return v ? *v : std::move(dflt);
}

const String* ZoIniSection::GetPtr(const String& ent) const {
    const ZoIniLinePtr* line = ini.Get(ent);
    return line ? &(*line)->val : nullptr;
}

const String& ZoIniSection::nthKey(unsigned long n) const {
    const ZoIniLinePtr* line = n ? order.get(n - 1) : nullptr;
    return line ? (*line)->key : String::EmptyString;
}

const String& ZoIniSection::nthVal(unsigned long n) const {
    const ZoIniLinePtr* line = n ? order.get(n - 1) : nullptr;
    return line ? (*line)->val : String::EmptyString;
}

String ZoIniSection::GlueKeys(const String& glue) const {
    String out;
    for (uint32_t i = 0; i < order.depth(); ++i) {
        if (i)
            out << glue;
        out << order[i]->key;
    }
    return out;
}

ZoIni::ZoIni() : ini(CaseInsensitiveTrimmed, 1), bunchMode(0), bunchEmpty(true) {}

ZoIni::ZoIni(const char* FileName) : ZoIni() { init(FileName); }

ZoIni::ZoIni(const String& FileName) : ZoIni() { init(FileName.C()); }

ZoIni::ZoIni(const char* FileName, unsigned options) : ZoIni() {
    opts = options;
    init(FileName);
}

ZoIni::ZoIni(const String& FileName, unsigned options) : ZoIni(FileName.C(), options) {}

ZoIni::~ZoIni() { ini.Clear(); }

const ZoIniSection& ZoIni::operator[](const String& sect) const {
    const ZoIniSection* s = ini.Get(sect);
    return s ? *s : EmptySection;
}

ZoIniSection* ZoIni::getNewSection(const String& sect) {
    if (ZoIniSection* s = ini.Get(sect))
        return s;
    // A Put that throws leaves the section the caller's.
    std::unique_ptr<ZoIniSection> s(ZoCheckNew(new (std::nothrow) ZoIniSection));
    s->itsName = sect.trim();
    ini.Put(sect, s.get());
    // The unnamed section stands before every header; the others follow
    // the sections made before them.
    s->linkBefore(s->itsName.empty() ? sections.next : &sections);
    return s.release();
}

void ZoIni::placeAsRead(ZoIniSection* s, const String& written) {
    s->unlink();
    s->itsName = written.trim();
    s->linkBefore(s->itsName.empty() ? sections.next : &sections);
}

// ---- Reading ----

void ZoIni::init(const char* FileName) {
    fName = FileName ? FileName : "";
    errno = 0;
    ZoFile f(FileName, "r");
    if (!f.ok()) {
        if (errno == 0)
            errno = ENOENT;  // no name at all
        return;
    }
    ZoIniFileFile src(f, opts);
    ZoIniText t;
    ZoIniSection* cur = nullptr;
    while (ZoIniScan(src, t)) {
        if (t.kind == ZoIniText::Header) {
            cur = getNewSection(ZoIniPiece(t.sect, t.sectLen));
            continue;
        }
        if (t.kind != ZoIniText::Entry)
            continue;
        if (!cur)
            cur = getNewSection(String::EmptyString);
        ZoIniAddLine(*cur, ZoIniLinePtr(new ZoIniLine(t.key, clamp(t.keyLen), t.val, clamp(t.valLen))));
    }
    // A read that failed ended the text early: errno holds its cause.
    if (f.ok())
        errno = 0;
    else if (errno == 0)
        errno = EIO;
}

void ZoIni::load(const char* FileName) {
    const String name(FileName ? FileName : "");
    // Changes that could not be written are not thrown away with the old
    // contents: they stay, pending, for the next try. An object without a
    // file can never write them.
    if (!doSyncBunch() && fName.exists())
        return;
    ini.Clear();
    bunchEmpty = true;
    if (journal)
        journal->changes.clear();
    init(name.C());
}

void ZoIni::refresh() {
    const String name(fName);
    load(name.C());
}

// ---- Batches ----

bool ZoIni::maySyncBunch() { return bunchMode == 1 ? doSyncBunch() : true; }

bool ZoIni::endBunch() {
    // The batch closes even when its sync runs out of memory.
    struct Close {
        uint16_t& depth;
        ~Close() {
            if (depth > 0)
                --depth;
        }
    } close{bunchMode};
    return maySyncBunch();
}

ZoIniBunchUpdates::ZoIniBunchUpdates(ZoIni& ini) : itsIni(ini) { itsIni.startBunch(); }

ZoIniBunchUpdates::~ZoIniBunchUpdates() {
    // A destructor must not throw: a sync that runs out of memory here leaves
    // the changes pending for the next sync, load or refresh.
    try {
        if (!committed)
            (void)itsIni.endBunch();
    } catch (const ZoErr&) {
    }
}

bool ZoIniBunchUpdates::commit() {
    if (!committed) {
        committed = true;
        result = false;  // should endBunch throw
        result = itsIni.endBunch();
    }
    return result;
}
