// INI files: the changes (put, remove), the batches and their sync, and
// bringing memory in line with the file a sync wrote.
//
// A change is checked, written to the file unless a batch is open, and only
// then made in memory. Every write goes through the platform's locked,
// atomic replacement (hostsave.h): under the file's lock the whole file is
// read as bytes, edited, and replaced, so changes that other processes made
// meanwhile survive and a failed write leaves the old file.
//
// The writers work on the file's own bytes, of any length, with 64-bit
// offsets. Lines a change does not concern are copied byte for byte, their
// own line ends (LF, CR or CR LF) included. A line a change rewrites keeps
// its line end; a line it inserts takes the file's (that of its first line
// with one, else the library's for new text). A CR and an LF that were two
// line ends never come to stand side by side, where they would read as one.
// Offsets name the first byte of a line: p0 of the line just read, p1 of the
// one after it.
//
// The immediate changes edit the text as lines (EditText). A batch records
// its changes (ZoIniJournal); its sync reads the file again under the lock
// and applies them there: a batch of immediate changes one by one, as the
// immediate writers do, any other batch as one edit of its net changes
// (BatchEdit). Memory then takes what the written text reads as
// (ZoIni::mergeText), keeping every line object that stays.
#include "zoiniint.h"

#include "hostsave.h"
#include "strcase.h"
#include "zoerr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <unordered_map>

namespace {

inline bool isEol(char c) { return c == '\n' || c == '\r'; }

// n bytes at p less the white space at either end.
void trim(const char*& p, std::size_t& n) {
    while (n && isWhite(static_cast<unsigned char>(*p))) {
        ++p;
        --n;
    }
    while (n && isWhite(static_cast<unsigned char>(p[n - 1])))
        --n;
}

// Whether the text at p, trimmed, is name (a trimmed text) in any case.
bool sameName(const char* p, std::size_t n, const String& name) {
    trim(p, n);
    return ZoIniSameKey(p, n, name);
}

// n bytes at p as a trimmed, lower-case name.
std::string lowName(const char* p, std::size_t n) {
    trim(p, n);
    std::string s(p, n);
    for (char& c : s)
        c = lowerAscii(c);
    return s;
}
std::string lowName(const String& name) { return lowName(name.C(), name.len()); }

// The line end of the text's first line that has one; the library's line end
// for new text when none has.
const char* fileEol(const std::string& text) {
    const char* p = text.data();
    const char* e = p + text.size();
    const void* lf = std::memchr(p, '\n', text.size());
    const char* limit = lf ? static_cast<const char*>(lf) : e;
    if (const void* cr = std::memchr(p, '\r', std::size_t(limit - p))) {
        const char* c = static_cast<const char*>(cr);
        return c + 1 < e && c[1] == '\n' ? "\r\n" : "\r";
    }
    return lf ? "\n" : ZoLineEndText();
}

// Appends n bytes at p to out. A CR that ends out and an LF that begins the
// piece were two line ends in the text (the reader takes a CR LF it meets as
// one): an LF between them keeps them two, the first becoming CR LF.
void add(std::string& out, const char* p, std::size_t n) {
    if (n && *p == '\n' && !out.empty() && out.back() == '\r')
        out += '\n';
    out.append(p, n);
}
void add(std::string& out, const char* s) { add(out, s, std::strlen(s)); }
void add(std::string& out, const std::string& s) { add(out, s.data(), s.size()); }

// New lines inserted after a last line without a line end start on their own.
void endOpenLine(std::string& out, std::size_t start, const char* eol) {
    if (out.size() > start && !isEol(out.back()))
        add(out, eol);
}

// Whether s is empty (from start on) or its last line is a blank line.
bool endsWithBlank(const std::string& s, std::size_t start) {
    std::size_t n = s.size();
    if (n <= start)
        return true;
    if (!isEol(s[n - 1]))
        return false;
    n -= n >= 2 && s[n - 2] == '\r' && s[n - 1] == '\n' ? 2 : 1;
    return n <= start || isEol(s[n - 1]);
}

// The lines of a text with the offsets of each. The text stays alive and
// unchanged meanwhile, so the pieces of a line stay valid after it is read.
struct Lines {
    Lines(const std::string& s, unsigned options)
        : text(s), src(s.data(), s.size(), options), start(ZoIniBomLen(s.data(), s.size())), p0(start), p1(start) {}
    bool next() {
        if (!ZoIniScan(src, t))
            return false;
        p0 = p1;
        p1 = src.pos();
        return true;
    }
    bool isHeader() const { return t.kind == ZoIniText::Header; }
    bool isEntry() const { return t.kind == ZoIniText::Entry; }
    bool isKey() const { return isEntry() && t.keyLen; }
    // Where the line's own line end begins (p1 when it has none).
    uint64_t bodyEnd() const {
        uint64_t e = p1;
        if (e > p0 && text[e - 1] == '\n')
            --e;
        if (e > p0 && text[e - 1] == '\r')
            --e;
        return e;
    }

    const std::string& text;
    ZoIniFileStr src;
    ZoIniText t;
    const uint64_t start;  // after a byte order mark
    uint64_t p0, p1;
};

// One line as it reads: its bytes, the part before its line end, and how
// it reads. Null when there is none.
struct LineAt {
    const char* p = nullptr;
    std::size_t body = 0;  // the bytes before the line end
    std::size_t n = 0;     // all of them
    ZoIniText t;
    explicit operator bool() const { return p != nullptr; }
    LineAt() = default;
    explicit LineAt(const Lines& l)
        : p(l.text.data() + l.p0), body(std::size_t(l.bodyEnd() - l.p0)), n(std::size_t(l.p1 - l.p0)), t(l.t) {}
    LineAt(const char* bytes, std::size_t bodyLen, std::size_t len, unsigned options)
        : p(bytes), body(bodyLen), n(len) {
        ZoIniParseLine(p, body, options, t);
    }
};

// How the style mode writes the new entries of a section: like its last
// entry, the indentation copied and " = " when that has white space at "=".
struct NewStyle {
    std::string indent;
    bool spaced = false;
    NewStyle() = default;
    explicit NewStyle(const LineAt& e) {
        if (!e)
            return;
        indent.assign(e.p, std::size_t(e.t.content - e.p));
        const char* eq = e.t.eq;
        spaced = eq && ((eq > e.t.key + e.t.keyLen) ||
                        (eq + 1 < e.t.content + e.t.contentLen && isWhite(static_cast<unsigned char>(eq[1]))));
    }
};

std::string newEntry(const ZoIniLine& line, const NewStyle& style, const std::string& eol) {
    std::string out = style.indent;
    out.append(line.key.C(), line.key.len());
    out += style.spaced ? " = " : "=";
    ZoIniAppendValue(out, line.val);
    return out += eol;
}

std::string header(const String& name, const std::string& eol) {
    std::string out = "[";
    out.append(name.C(), name.len());
    out += ']';
    return out += eol;
}

// Whether body (a line without its line end) reads as line's key and value.
bool readsAs(const std::string& body, const ZoIniLine& line, unsigned options) {
    ZoIniText t;
    ZoIniParseLine(body.data(), body.size(), options, t);
    return t.kind == ZoIniText::Entry && sameName(t.key, t.keyLen, line.key) && t.valLen == line.val.len() &&
           std::memcmp(t.val, line.val.C(), t.valLen) == 0;
}

// The entry line e rewritten with line's value, its own line end kept. The
// style mode keeps all of it but the value (the key as spelled in the file
// too), unless the line would then read otherwise; else it is canonical,
// with line's key or (fileKey) the key as the file spells it.
std::string rewritten(const LineAt& e, const ZoIniLine& line, unsigned options, bool fileKey = false) {
    std::string out;
    if (options & ZoIniKeepStyle) {
        const char* contentEnd = e.t.content + e.t.contentLen;
        const char* v = contentEnd;
        if (e.t.eq) {
            v = e.t.eq + 1;
            while (v < contentEnd && isWhite(static_cast<unsigned char>(*v)))
                ++v;
            // Of an empty value, the white space after "=" is the white
            // space at "=" ("k = " becomes "k = x", not "k =x ").
            if (v == contentEnd) {
                while (v < e.p + e.body && isWhite(static_cast<unsigned char>(*v)))
                    ++v;
                contentEnd = v;
            }
        }
        out.assign(e.p, std::size_t(v - e.p));
        if (!e.t.eq)
            out += '=';
        ZoIniAppendValue(out, line.val);
        out.append(contentEnd, std::size_t(e.p + e.body - contentEnd));
        if (!readsAs(out, line, options))
            out.clear();
    }
    if (out.empty()) {
        if (fileKey)
            out.append(e.t.key, e.t.keyLen);
        else
            out.append(line.key.C(), line.key.len());
        out += '=';
        ZoIniAppendValue(out, line.val);
    }
    out.append(e.p + e.body, e.n - e.body);
    return out;
}

// ---- The immediate edits ----

// A text as its lines, for changes made one after another by the immediate
// writers' rules without reading it again: the lines stand in blocks, the
// lines before the first header, then each header with the lines up to the
// next, so that a change looks at its section's blocks alone. A line's bytes
// lie in the text or in the lines written by changes.
class EditText {
public:
    EditText(const std::string& text, unsigned options) : src(text), opts(options) {
        Lines l(text, options);
        bom.assign(text, 0, std::size_t(l.start));
        names.emplace(std::string(), 0);
        blocks.emplace_back();
        while (l.next()) {
            if (l.isHeader()) {
                blocks.emplace_back();
                blocks.back().sect = id(l.t.sect, l.t.sectLen);
                blocks.back().readSect = id(l.t.sect, std::min<std::size_t>(l.t.sectLen, String::MaxLength));
            }
            blocks.back().lines.push_back(lineOf(LineAt(l)));
        }
    }

    // put's change; false when keepSame is set and the text gives the key
    // that value already.
    bool put(const String& sec, const ZoIniLine& line, bool keepSame) {
        const String lowSec = sec.lower();
        const uint32_t target = find(lowSec);
        // The unnamed section begins at the start of the text.
        bool mySect = lowSec.empty();
        bool readSect = keepSame && mySect;
        At pos = mySect ? At{0, 0} : At{};
        // The key's last line in the section, in whichever block (the one
        // reading takes), and the section's last entry.
        At at, sectLast, readAt;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const Block& blk = blocks[b];
            if (b > 0) {
                mySect = blk.sect == target;
                if (mySect)
                    pos = {b, 1};
                if (keepSame)
                    readSect = blk.readSect == target;
            }
            if (!mySect && !readSect)
                continue;
            for (std::size_t i = b > 0 ? 1 : 0; i < blk.lines.size(); ++i) {
                const Line& ln = blk.lines[i];
                if (ln.kind != Key)
                    continue;
                const bool isKey = sameName(ln.p + ln.keyOff, ln.keyLen, line.key);
                if (mySect) {
                    if (isKey)
                        at = {b, i};
                    sectLast = {b, i};
                    pos = {b, i + 1};  // after the last entry, ahead of trailing comments
                }
                if (readSect && isKey)
                    readAt = {b, i};
            }
        }
        if (readAt) {
            const LineAt read = lineAt(readAt);
            const std::size_t vn = std::min<std::size_t>(read.t.valLen, String::MaxLength);
            if (vn == line.val.len() && std::memcmp(read.t.val, line.val.C(), vn) == 0)
                return false;
        }
        const bool style = opts & ZoIniKeepStyle;
        const std::string eol = fileEol();
        if (at) {
            replace(at, rewritten(lineAt(at), line, opts));
        } else if (pos) {
            if (pos.i > 0)
                endOpen({pos.b, pos.i - 1}, eol);
            std::string entry =
                newEntry(line, style ? NewStyle(lineAt(sectLast ? sectLast : fileLast())) : NewStyle(), eol);
            const At next = pos.i < blocks[pos.b].lines.size() ? pos : At{pos.b + 1, 0};
            if (next.b < blocks.size() && next.i < blocks[next.b].lines.size())
                separate(entry, blocks[next.b].lines[next.i]);
            std::vector<Line>& lines = blocks[pos.b].lines;
            lines.insert(lines.begin() + std::ptrdiff_t(pos.i), lineOf(std::move(entry)));
            moved();
        } else {
            const NewStyle newStyle = style ? NewStyle(lineAt(fileLast())) : NewStyle();
            if (const At last = lastLine()) {
                Line& ln = blocks[last.b].lines[last.i];
                if (ln.n == ln.body) {
                    endOpen(last, eol);
                } else {
                    std::string blank = eol;
                    separate(ln, blank);
                    blocks.back().lines.push_back(lineOf(std::move(blank)));
                }
            }
            moved();
            blocks.emplace_back();
            blocks.back().sect = blocks.back().readSect = id(lowSec.C(), lowSec.len());
            blocks.back().lines.push_back(lineOf(header(sec, eol)));
            blocks.back().lines.push_back(lineOf(newEntry(line, newStyle, eol)));
        }
        return true;
    }

    // Cuts every line of the key in every block of the section (sec empty:
    // the first block, before any header, too).
    bool removeEntry(const String& sec, const String& lowEnt) {
        const uint32_t target = find(sec.lower());
        bool removed = false;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].sect != target)
                continue;
            std::vector<Line>& lines = blocks[b].lines;
            std::vector<Line> kept;
            bool cut = false;
            for (Line& ln : lines) {
                if (ln.kind == Key && sameName(ln.p + ln.keyOff, ln.keyLen, lowEnt)) {
                    cut = removed = true;
                    moved();
                    continue;
                }
                if (cut && !kept.empty())
                    separate(kept.back(), ln);
                kept.push_back(ln);
                cut = false;
            }
            lines.swap(kept);
        }
        return removed;
    }

    // Cuts every block of the section, from its header to the next header of
    // another section or the end; what stands in front of the header stays.
    // In the style mode the comment lines directly above that next header
    // stay too.
    bool removeSection(const String& sec) {
        const uint32_t target = find(sec.lower());
        bool removed = false;
        std::vector<Block> kept;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (b == 0 || blocks[b].sect != target) {
                kept.push_back(std::move(blocks[b]));
                continue;
            }
            removed = true;
            moved();
            const bool lastOfRun = b + 1 < blocks.size() && blocks[b + 1].sect != target;
            if ((opts & ZoIniKeepStyle) && lastOfRun) {
                const std::vector<Line>& lines = blocks[b].lines;
                std::size_t first = lines.size();
                while (first > 1 && lines[first - 1].kind == Comment)
                    --first;
                kept.back().lines.insert(kept.back().lines.end(), lines.begin() + std::ptrdiff_t(first), lines.end());
            }
        }
        blocks.swap(kept);
        return removed;
    }

    // The text as the changes left it, in out. When they replaced one line
    // of it alone, text (the text this was made from) is changed in place
    // and moves into out: its bytes are not copied once more.
    void write(std::string& text, std::string& out) const {
        if (single) {
            text.replace(singleAt, singleLen, *single);
            out.swap(text);
            return;
        }
        std::size_t n = bom.size();
        for (const Block& b : blocks)
            for (const Line& ln : b.lines)
                n += ln.n;
        out.reserve(n);
        out = bom;
        for (const Block& b : blocks)
            for (const Line& ln : b.lines)
                out.append(ln.p, ln.n);
    }

private:
    enum Kind : uint8_t { Other, Comment, Header, Key };
    struct Line {
        const char* p;
        std::size_t body, n;
        std::size_t keyOff, keyLen;  // Key: where its key stands in the line
        Kind kind;
    };
    struct Block {
        uint32_t sect = 0, readSect = 0;  // the header's name, and the name as read (cut)
        std::vector<Line> lines;          // the header first, but in the first block
    };
    // A line: its block and its place there; null when b is None.
    struct At {
        std::size_t b = None, i = 0;
        explicit operator bool() const { return b != None; }
    };
    static constexpr std::size_t None = SIZE_MAX;

    uint32_t find(const String& low) const {
        const auto it = names.find(std::string(low.C(), low.len()));
        return it == names.end() ? UINT32_MAX : it->second;
    }
    uint32_t id(const char* p, std::size_t n) {
        return names.emplace(lowName(p, n), uint32_t(names.size())).first->second;
    }

    Line lineOf(const LineAt& l) const {
        Line ln{l.p, l.body, l.n, 0, 0, Other};
        if (l.t.kind == ZoIniText::Header)
            ln.kind = Header;
        else if (l.t.comment)
            ln.kind = Comment;
        else if (l.t.kind == ZoIniText::Entry && l.t.keyLen) {
            ln.kind = Key;
            ln.keyOff = std::size_t(l.t.key - l.p);
            ln.keyLen = l.t.keyLen;
        }
        return ln;
    }
    // A line a change writes.
    Line lineOf(std::string bytes) {
        own.push_back(std::move(bytes));
        const std::string& s = own.back();
        std::size_t body = s.size();
        if (body && s[body - 1] == '\n')
            --body;
        if (body && s[body - 1] == '\r')
            --body;
        return lineOf(LineAt(s.data(), body, s.size(), opts));
    }
    LineAt lineAt(At a) const {
        if (!a)
            return LineAt();
        const Line& ln = blocks[a.b].lines[a.i];
        return LineAt(ln.p, ln.body, ln.n, opts);
    }
    void replace(At a, std::string bytes) {
        Line& ln = blocks[a.b].lines[a.i];
        const bool inText = ln.p >= src.data() && ln.p < src.data() + src.size();
        const std::size_t at = std::size_t(ln.p - src.data()), n = ln.n;
        ln = lineOf(std::move(bytes));
        moved();
        if (edits == 1 && inText) {
            single = &own.back();
            singleAt = at;
            singleLen = n;
        }
    }
    // Any change of the lines.
    void moved() {
        ++edits;
        single = nullptr;
    }

    // A last line without a line end gets eol before new lines follow it.
    void endOpen(At a, const std::string& eol) {
        const Line& ln = blocks[a.b].lines[a.i];
        if (ln.n == ln.body && ln.n > 0)
            replace(a, std::string(ln.p, ln.n) + eol);
    }
    // A CR that ends one line and an LF that begins the next were two line
    // ends: an LF after the CR keeps them two (as add() does).
    void separate(Line& before, const Line& after) {
        if (before.n && before.p[before.n - 1] == '\r' && after.n && after.p[0] == '\n') {
            before = lineOf(std::string(before.p, before.n) + '\n');
            moved();
        }
    }
    static void separate(std::string& before, const Line& after) {
        if (!before.empty() && before.back() == '\r' && after.n && after.p[0] == '\n')
            before += '\n';
    }
    void separate(Line& before, std::string& after) {
        if (before.n && before.p[before.n - 1] == '\r' && !after.empty() && after[0] == '\n') {
            before = lineOf(std::string(before.p, before.n) + '\n');
            moved();
        }
    }

    At lastLine() const {
        for (std::size_t b = blocks.size(); b-- > 0;)
            if (!blocks[b].lines.empty())
                return {b, blocks[b].lines.size() - 1};
        return {};
    }
    // The file's last entry, for the style of new lines.
    At fileLast() const {
        for (std::size_t b = blocks.size(); b-- > 0;)
            for (std::size_t i = blocks[b].lines.size(); i-- > 0;)
                if (blocks[b].lines[i].kind == Key)
                    return {b, i};
        return {};
    }
    // The line end of the first line that has one; the library's for new
    // text when none has.
    std::string fileEol() const {
        for (const Block& b : blocks)
            for (const Line& ln : b.lines)
                if (ln.n > ln.body)
                    return std::string(ln.p + ln.body, ln.n - ln.body);
        return ZoLineEndText();
    }

    const std::string& src;
    unsigned opts;
    std::string bom;
    std::vector<Block> blocks;
    std::unordered_map<std::string, uint32_t> names;  // trimmed lower-case section names, numbered
    std::deque<std::string> own;                      // the bytes of lines written by changes
    std::size_t edits = 0;                            // changes of the lines so far
    const std::string* single = nullptr;              // the one line that replaced one of the text's,
    std::size_t singleAt = 0, singleLen = 0;          // where that stood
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
// and says whether there is anything to write; false when the file could not
// be locked, read or written, with errno from the step that failed (the
// platform keeps it across unlocking). done(text) then gets the text the file
// holds, still under the lock. Running out of memory raises "Out of memory".
template <class Edit, class Done> bool changeFile(const String& name, Edit edit, Done done) {
    FileChange change(name);
    std::string text, out;
    try {
        if (!change.read(text))
            return false;
        if (!edit(text, out))
            out.swap(text);
        else if (!change.commit(out))
            return false;
        done(out);
    } catch (const std::bad_alloc&) {
        ZoCheckNew(static_cast<void*>(nullptr));  // raises "Out of memory"
    }
    return true;
}

template <class Edit> bool changeFile(const String& name, Edit edit) {
    return changeFile(name, edit, [](const std::string&) {});
}

// One change by the immediate writers' rules; false when the text stays.
bool editChange(EditText& text, const ZoIniChange& c) {
    switch (c.kind) {
    case ZoIniChange::Put:
    case ZoIniChange::PutChanged:
        return text.put(c.sect, *c.line.p(), c.kind == ZoIniChange::PutChanged);
    case ZoIniChange::RemoveEntry:
        return text.removeEntry(c.sect, c.line->key);
    case ZoIniChange::RemoveSection:
        return text.removeSection(c.sect);
    }
    return false;
}

// n changes one by one on one copy of the text; false when none changed it.
bool editInOrder(std::string& text, std::string& out, const ZoIniChange* changes, std::size_t n, unsigned options) {
    EditText edit(text, options);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i)
        any = editChange(edit, changes[i]) || any;
    if (any)
        edit.write(text, out);
    return any;
}

// ---- The batched sync ----

// The net effect of a batch on one section: whether it was removed (before
// any of the puts that follow), and each key's last change.
struct NetSection {
    struct Key {
        const ZoIniLine* put;       // the line put, or null for a key removed
        mutable bool seen = false;  // met in the text by the sync
    };
    String name;  // trimmed, lower case
    bool removed = false;
    std::unordered_map<std::string, Key> keys;  // by lower-case key
    bool hasPuts() const {
        for (const auto& k : keys)
            if (k.second.put)
                return true;
        return false;
    }
};
using Net = std::map<std::string, NetSection>;  // by trimmed, lower-case name

Net netOf(const std::vector<ZoIniChange>& changes) {
    Net net;
    NetSection* last = nullptr;
    const String* lastName = nullptr;
    for (const ZoIniChange& c : changes) {
        // Changes come in runs of one section.
        if (!lastName || *lastName != c.sect) {
            const String low = c.sect.lower();
            last = &net[std::string(low.C(), low.len())];
            last->name = low;
            lastName = &c.sect;
        }
        NetSection& s = *last;
        const std::string key = lowName(c.line->key);
        switch (c.kind) {
        case ZoIniChange::Put:
        case ZoIniChange::PutChanged:
            s.keys[key] = {c.line.p()};
            break;
        case ZoIniChange::RemoveEntry:
            s.keys[key] = {nullptr};
            break;
        case ZoIniChange::RemoveSection:
            s.removed = true;
            s.keys.clear();
            break;
        }
    }
    return net;
}

// The batch's puts that the text did not show, sorted by lower-case key.
std::vector<const ZoIniLine*> unmatchedPuts(const NetSection& s) {
    std::vector<std::pair<const std::string*, const ZoIniLine*>> byKey;
    for (const auto& k : s.keys)
        if (k.second.put && !k.second.seen)
            byKey.emplace_back(&k.first, k.second.put);
    std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<const ZoIniLine*> lines;
    lines.reserve(byKey.size());
    for (const auto& k : byKey)
        lines.push_back(k.second);
    return lines;
}

// Applies the net changes of a batch to the text as it stands now: keys put
// are rewritten where they stand (the first line of a repeated key, the
// others dropped) or inserted, sorted, after the last header or entry of the
// section's last block; keys and sections removed are dropped; new sections
// are appended, sorted by name. Every other line stays byte for byte.
class BatchEdit {
public:
    BatchEdit(const std::string& aText, const Net& aNet, unsigned options)
        : text(aText), net(aNet), opts(options), eol(fileEol(aText)), l(aText, options) {}

    // false when the text stays as it is.
    bool run(std::string& out) {
        copyLines();
        insertKeys(out);
        appendSections(out);
        return out != text;
    }

private:
    // Per section of the batch: where new keys go in the first pass's
    // output, and the style they copy.
    struct Place {
        uint64_t at = UINT64_MAX;
        LineAt last;
    };

    const NetSection* find(const std::string& name) const {
        const auto it = net.find(name);
        return it == net.end() ? nullptr : &it->second;
    }
    NewStyle styleAfter(const LineAt& last) const {
        return (opts & ZoIniKeepStyle) ? NewStyle(last ? last : fileLast) : NewStyle();
    }

    // First pass: every line copied, rewritten or dropped; where each
    // section of the batch ends.
    void copyLines() {
        places[std::string()].at = l.start;
        pass.reserve(text.size() + 256);
        pass.assign(text, 0, std::size_t(l.start));
        std::string curName;
        const NetSection* cur = find(curName);
        bool curRemoved = false;
        Place* place = &places[curName];
        uint64_t comments = UINT64_MAX;  // comment lines of a removed section, kept when a header follows
        std::string key;
        while (l.next()) {
            if (l.isHeader()) {
                std::string name = lowName(l.t.sect, l.t.sectLen);
                if (name != curName) {
                    // In the style mode, comments directly above the header
                    // of another section belong to it.
                    if (curRemoved && (opts & ZoIniKeepStyle) && comments != UINT64_MAX)
                        add(pass, text.data() + comments, std::size_t(l.p0 - comments));
                    curName.swap(name);
                    cur = find(curName);
                    curRemoved = cur && cur->removed;
                    place = cur && !curRemoved ? &places[curName] : nullptr;
                }
            }
            if (curRemoved) {
                if (!l.t.comment)
                    comments = UINT64_MAX;
                else if (comments == UINT64_MAX)
                    comments = l.p0;
                continue;
            }
            bool copy = true;
            if (l.isKey()) {
                fileLast = LineAt(l);
                if (cur) {
                    key = lowName(l.t.key, l.t.keyLen);
                    const auto it = cur->keys.find(key);
                    if (it != cur->keys.end()) {
                        bool& seen = it->second.seen;
                        const ZoIniLine* put = it->second.put;
                        copy = false;
                        if (put && !seen) {
                            const std::size_t vn = std::min<std::size_t>(l.t.valLen, String::MaxLength);
                            copy = put->val.len() == vn && std::memcmp(put->val.C(), l.t.val, vn) == 0;
                            if (!copy)
                                add(pass, rewritten(LineAt(l), *put, opts, true));
                        }
                        seen = true;
                    }
                }
            }
            if (copy)
                add(pass, text.data() + l.p0, std::size_t(l.p1 - l.p0));
            if (cur && l.t.kind != ZoIniText::Blank) {
                place->at = pass.size();
                if (l.isKey())
                    place->last = LineAt(l);
            }
        }
    }

    // Second pass: the keys the text lacks, sorted, after the last header or
    // entry of each section's last block.
    void insertKeys(std::string& out) {
        std::vector<std::pair<uint64_t, const std::string*>> inserts;
        for (const auto& p : places)
            if (p.second.at != UINT64_MAX) {
                const NetSection* s = find(p.first);
                if (s && !s->removed && s->hasPuts())
                    inserts.push_back({p.second.at, &p.first});
            }
        std::sort(inserts.begin(), inserts.end());
        out.reserve(pass.size() + 256);
        uint64_t from = 0;
        for (const auto& ins : inserts) {
            const Place& p = places[*ins.second];
            const std::vector<const ZoIniLine*> lines = unmatchedPuts(*find(*ins.second));
            if (lines.empty())
                continue;
            add(out, pass.data() + from, std::size_t(ins.first - from));
            from = ins.first;
            endOpenLine(out, std::size_t(l.start), eol);
            const NewStyle st = styleAfter(p.last);
            for (const ZoIniLine* line : lines)
                add(out, newEntry(*line, st, eol));
        }
        add(out, pass.data() + from, std::size_t(pass.size() - from));
    }

    // New sections at the end, by name, each after a blank line.
    void appendSections(std::string& out) const {
        for (const auto& s : net) {
            const auto p = places.find(s.first);
            if (p != places.end() && p->second.at != UINT64_MAX && !s.second.removed)
                continue;  // in the text
            const std::vector<const ZoIniLine*> lines = unmatchedPuts(s.second);
            if (lines.empty())
                continue;
            if (!endsWithBlank(out, std::size_t(l.start)))
                add(out, eol);
            add(out, header(s.second.name, eol));
            const NewStyle st = styleAfter(LineAt());
            for (const ZoIniLine* line : lines)
                add(out, newEntry(*line, st, eol));
        }
    }

    const std::string& text;
    const Net& net;
    const unsigned opts;
    const char* const eol;
    Lines l;
    std::map<std::string, Place> places;
    LineAt fileLast;   // the text's last entry
    std::string pass;  // the first pass's output
};

bool refused() {
    errno = EINVAL;
    return false;
}

}  // namespace

// ---- The changes ----

bool ZoIni::put(const String& section, const String& entry, const String& value) {
    return putLine(section, entry, value, false);
}

bool ZoIni::putChanged(const String& section, const String& entry, const String& value) {
    return putLine(section, entry, value, true);
}

bool ZoIni::change(int kind, const String& sect, const ZoIniLinePtr& line) {
    const ZoIniChange c{ZoIniChange::Kind(kind), sect, line};
    if (bunchMode == 0)
        return changeFile(fName,
                          [&](std::string& text, std::string& out) { return editInOrder(text, out, &c, 1, opts); });
    bunchEmpty = false;
    try {
        journal->changes.push_back(c);
    } catch (const std::bad_alloc&) {
        ZoCheckNew(static_cast<void*>(nullptr));
    }
    return true;
}

bool ZoIni::putLine(const String& section, const String& entry, const String& value, bool keepSame) {
    // Line breaks first: trimming would take away one at an end.
    if (hasNL(section) || hasNL(entry) || hasNL(value))
        return refused();
    const String sec = section.trim();
    const ZoIniLinePtr line(entry.trim(), value);
    if (ZoIniCheckTrimmed(sec, line->key, value, opts) != ZoIniPutOk)
        return refused();
    if (!change(keepSame ? ZoIniChange::PutChanged : ZoIniChange::Put, sec, line))
        return false;
    // A batch's journal keeps a line of its own, which later changes of
    // memory leave alone.
    ZoIniSection* s = getNewSection(sec);
    if (ZoIniLinePtr* old = s->ini.Get(line->key)) {
        (*old)->val = value;
        // The line written at once in the plain style spells the key as put.
        if (bunchMode == 0 && !keepSame && !(opts & ZoIniKeepStyle))
            (*old)->key = line->key;
    } else
        ZoIniAddLine(*s, bunchMode > 0 ? ZoIniLinePtr(line->key, value) : line);
    return true;
}

bool ZoIni::remove(const String& section, const String& entry) {
    // Line breaks first: trimming would take away one at an end.
    if (hasNL(section) || hasNL(entry))
        return refused();
    const String sec = section.trim();
    const ZoIniLinePtr key(entry.trim(), String::EmptyString);
    const String& ent = key->key;
    if (ent.empty())
        return refused();
    if (!change(ZoIniChange::RemoveEntry, sec, key))
        return false;
    if (ZoIniSection* s = ini.Get(sec)) {
        if (!s->ini.Get(ent))
            return true;
        for (uint32_t i = s->order.depth(); i-- > 0;) {
            if (!ZoIniSameKey(ent.C(), ent.len(), s->order[i]->key))
                continue;
            s->order.remove(i, 1);
            // The slot left above the top still shares a line: empty it.
            s->order.push(ZoIniLinePtr());
            s->order.pop();
        }
        s->ini.rebuild();
    }
    return true;
}

bool ZoIni::remove(const String& section) {
    if (hasNL(section))
        return refused();
    const String sec = section.trim();
    if (sec.empty())
        return refused();
    if (!change(ZoIniChange::RemoveSection, sec, ZoIniLinePtr(String::EmptyString, String::EmptyString)))
        return false;
    ini.Remove(sec);
    return true;
}

// ---- Batches ----

void ZoIni::startBunch() { openBunch(false); }

void ZoIni::startEditBunch() { openBunch(true); }

void ZoIni::openBunch(bool editing) {
    if (!journal)
        journal.reset(ZoCheckNew(new (std::nothrow) ZoIniJournal));
    // The outermost start decides; a batch still pending keeps its kind.
    if (bunchMode == 0 && bunchEmpty)
        journal->editing = editing;
    ++bunchMode;
}

bool ZoIni::doSyncBunch() {
    if (bunchEmpty)
        return true;
    const std::vector<ZoIniChange>& changes = journal->changes;
    const bool editing = journal->editing;
    auto edit = [&](std::string& text, std::string& out) {
        if (editing)
            return editInOrder(text, out, changes.data(), changes.size(), opts);
        const Net net = netOf(changes);
        return BatchEdit(text, net, opts).run(out);
    };
    // A sync that fails keeps the changes pending for the next one.
    if (!changeFile(fName, edit, [this](const std::string& text) { mergeText(text.data(), text.size()); }))
        return false;
    journal->changes.clear();
    bunchEmpty = true;
    return true;
}

// ---- Memory after a sync ----

namespace {

// A key and a value as read, cut as reading cuts them, against a line.
bool sameLine(const ZoIniText& t, const ZoIniLine& line) {
    const std::size_t kn = std::min<std::size_t>(t.keyLen, String::MaxLength);
    const std::size_t vn = std::min<std::size_t>(t.valLen, String::MaxLength);
    return vn == line.val.len() && std::memcmp(t.val, line.val.C(), vn) == 0 && ZoIniSameKey(t.key, kn, line.key);
}

}  // namespace

void ZoIni::mergeText(const char* text, std::size_t n) {
    // First pass: which sections the text has, and whether each holds the
    // lines memory holds, in the same order.
    struct Seen {
        uint32_t next = 0;  // the lines of order matched so far
        bool differs = false;
    };
    std::unordered_map<const ZoIniSection*, Seen> seen;
    bool anyDiffers = false;
    {
        ZoIniFileStr src(text, n, opts);
        ZoIniText t;
        ZoIniSection* cur = nullptr;
        Seen* curSeen = nullptr;
        while (ZoIniScan(src, t)) {
            if (t.kind == ZoIniText::Header) {
                const String name = ZoIniPiece(t.sect, t.sectLen);
                cur = getNewSection(name);
                if (!seen.count(cur))
                    placeAsRead(cur, name);  // the walk in file order, names as the file has them
                curSeen = &seen[cur];
                continue;
            }
            if (t.kind != ZoIniText::Entry)
                continue;
            if (!cur) {
                cur = getNewSection(String::EmptyString);
                placeAsRead(cur, String::EmptyString);
                curSeen = &seen[cur];
            }
            if (curSeen->differs)
                continue;
            if (curSeen->next < cur->order.depth() && sameLine(t, *cur->order[curSeen->next])) {
                ++curSeen->next;
            } else {
                curSeen->differs = anyDiffers = true;
            }
        }
    }
    // Sections the text does not have go.
    for (int32_t i = ini.Count(); i >= 1; --i) {
        const ZoIniSection* s = ini.At(i);
        const auto it = seen.find(s);
        if (it == seen.end()) {
            ini.Remove(*ini.KeyAt(i));
        } else if (it->second.next != s->order.depth()) {
            it->second.differs = anyDiffers = true;
        }
    }
    if (!anyDiffers)
        return;

    // Second pass: each section that differs takes the text's lines in its
    // order, reusing its own line of each key (by occurrence) and so keeping
    // references to their values valid.
    std::unordered_map<const ZoIniSection*, std::vector<ZoIniLinePtr>> fresh;
    ZoIniFileStr src(text, n, opts);
    ZoIniText t;
    ZoIniSection* cur = nullptr;
    while (ZoIniScan(src, t)) {
        if (t.kind == ZoIniText::Header) {
            cur = ini.Get(ZoIniPiece(t.sect, t.sectLen));
            continue;
        }
        if (t.kind != ZoIniText::Entry)
            continue;
        if (!cur)
            cur = ini.Get(String::EmptyString);
        if (seen[cur].differs)
            fresh[cur].push_back(
                ZoIniLinePtr(new ZoIniLine(t.key, uint16_t(std::min<std::size_t>(t.keyLen, String::MaxLength)), t.val,
                                           uint16_t(std::min<std::size_t>(t.valLen, String::MaxLength)))));
    }
    for (auto& f : fresh) {
        ZoIniSection& s = *const_cast<ZoIniSection*>(f.first);
        std::unordered_map<std::string, std::vector<ZoIniLinePtr>> old;
        for (uint32_t i = s.order.depth(); i-- > 0;) {
            const ZoIniLinePtr& line = s.order[i];
            old[lowName(line->key)].push_back(line);
        }
        s.order.purge();
        s.ini.Clear();
        for (ZoIniLinePtr& line : f.second) {
            auto it = old.find(lowName(line->key));
            if (it != old.end() && !it->second.empty()) {
                ZoIniLinePtr mine = it->second.back();
                it->second.pop_back();
                mine->key = line->key;
                mine->val = line->val;
                line = mine;
            }
            ZoIniAddLine(s, line);
        }
    }
}
