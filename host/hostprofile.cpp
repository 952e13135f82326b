// Platform layer: private profile files over POSIX files; a write is one
// locked change of the file (hostsave.h). See hostprofile.h, and
// docs/internals.md for the platform layer's files that hold more than
// system calls.
//
// The file's text is read whole and walked line by line in place; a write
// edits that one text where the change lies and commits it. Running out of
// memory is a failure of the call, never an exception.
#include "hostprofile.h"

#include "hostfd.h"
#include "hostfile.h"
#include "hostsave.h"
#include "hosttext.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

// White space inside a line, as the INI reader has it (a CR or LF ends the line).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The bytes [b, e) of a text.
struct Span {
    const char* b = nullptr;
    const char* e = nullptr;
    std::size_t size() const { return std::size_t(e - b); }
    bool empty() const { return b == e; }
};

Span trimmed(Span s) {
    while (s.b < s.e && isBlank(*s.b))
        ++s.b;
    while (s.e > s.b && isBlank(s.e[-1]))
        --s.e;
    return s;
}

Span spanOf(const char* s) { return {s, s + std::strlen(s)}; }

bool sameName(Span a, const char* b) {
    const Span t = trimmed(spanOf(b));
    return a.size() == t.size() && hostMemICmp(a.b, t.b, a.size()) == 0;
}

// One line of the text, by offsets, and what it is.
struct Line {
    std::size_t begin = 0;  // its first byte
    std::size_t body = 0;   // its line end (or the end of the text)
    std::size_t end = 0;    // after its line end
    enum Kind { Other, Section, Entry } kind = Other;
    Span name;              // the section's or the key's, trimmed
    std::size_t value = 0;  // an entry's: just after its first "="
};

// The lines of a text in order: a line ends at LF, at CR or at CR LF; the
// last one may have no line end. A UTF-8 byte order mark that opens the text
// is not part of its first line.
class Lines {
public:
    explicit Lines(const std::string& t) : text(t), at(t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0) {}
    bool next(Line* l) {
        const char* s = text.data();
        const std::size_t n = text.size();
        if (at >= n)
            return false;
        l->begin = at;
        while (at < n && !isLineEnd(s[at]))
            ++at;
        l->body = at;
        if (at < n)
            at += s[at] == '\r' && at + 1 < n && s[at + 1] == '\n' ? 2 : 1;
        l->end = at;
        classify(l);
        return true;
    }

private:
    // "[name]" is a header, whatever follows the "]"; a line whose first
    // other character is ";" a comment; one with a "=" an entry.
    void classify(Line* l) const {
        const char* s = text.data();
        const Span t = trimmed({s + l->begin, s + l->body});
        l->kind = Line::Other;
        if (t.empty() || *t.b == ';')
            return;
        if (*t.b == '[') {
            const char* close = static_cast<const char*>(std::memchr(t.b, ']', t.size()));
            if (close) {
                l->kind = Line::Section;
                l->name = trimmed({t.b + 1, close});
            }
            return;
        }
        const char* eq = static_cast<const char*>(std::memchr(t.b, '=', t.size()));
        if (eq) {
            l->kind = Line::Entry;
            l->name = trimmed({t.b, eq});
            l->value = std::size_t(eq + 1 - s);
        }
    }

    const std::string& text;
    std::size_t at;
};

// What a text holds of one section: the first section of that name and,
// in it, the first entry of key.
struct Place {
    bool section = false;
    Line header;
    std::size_t blockEnd = 0;  // after the section's last line
    Line last;                 // its last entry, or its header when it has none
    bool entry = false;
    Line key;
};

Place find(const std::string& text, const char* section, const char* key) {
    Place p;
    Lines lines(text);
    Line l;
    while (lines.next(&l)) {
        if (!p.section) {
            if (l.kind == Line::Section && sameName(l.name, section)) {
                p.section = true;
                p.header = p.last = l;
                p.blockEnd = l.end;
            }
            continue;
        }
        if (l.kind == Line::Section)
            break;
        p.blockEnd = l.end;
        if (l.kind != Line::Entry)
            continue;
        p.last = l;
        if (!p.entry && key && sameName(l.name, key)) {
            p.entry = true;
            p.key = l;
        }
    }
    return p;
}

// The text of file; empty when it is missing or cannot be read (or the name
// cannot be mapped).
void load(const char* file, std::string* text) {
    std::string path;
    bool missing;
    if (file && hostFindName(file, &path) && hostReadAll(path, text, &missing))
        return;
    text->clear();
}

// A list of names in size bytes at buf: each followed by a zero, the list by
// a second zero. A name that does not fit is cut and ends the list.
class NameList {
public:
    NameList(char* aBuf, std::size_t aSize) : buf(aBuf), size(aSize) {}
    // Empty names, and names holding a NUL (no caller can ask for those), are
    // left out.
    void add(Span name) {
        const std::size_t n = name.size();
        if (full || n == 0 || std::memchr(name.b, 0, n))
            return;
        if (size < 2 || pos + n + 2 > size) {
            if (pos + 2 < size)
                std::memcpy(buf + pos, name.b, size - 2 - pos);
            full = true;
            return;
        }
        std::memcpy(buf + pos, name.b, n);
        pos += n;
        buf[pos++] = 0;
    }
    // The count written before the last zero.
    std::size_t finish() {
        if (size < 2) {
            if (size)
                buf[0] = 0;
            return 0;
        }
        if (full) {
            buf[size - 2] = 0;
            buf[size - 1] = 0;
            return size - 2;
        }
        buf[pos] = 0;
        if (pos == 0)
            buf[1] = 0;
        return pos;
    }

private:
    char* buf;
    std::size_t size;
    std::size_t pos = 0;
    bool full = false;
};

std::size_t putText(Span s, char* buf, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buf, s.b, n);
    buf[n] = 0;
    return n;
}

long getProfile(const char* section, const char* key, const char* def, char* buf, std::size_t size, const char* file) {
    std::string text;
    load(file, &text);
    if (!section || !key) {
        // The names of every section, or of the entries of the first
        // section called section.
        NameList names(buf, size);
        Lines lines(text);
        Line l;
        bool mine = false;
        while (lines.next(&l)) {
            if (l.kind == Line::Section) {
                if (!section)
                    names.add(l.name);
                else if (mine)
                    break;
                else
                    mine = sameName(l.name, section);
            } else if (mine && l.kind == Line::Entry) {
                names.add(l.name);
            }
        }
        return long(names.finish());
    }
    const Place p = find(text, section, key);
    if (!p.entry)
        return long(putText(spanOf(def ? def : ""), buf, size));
    const char* s = text.data();
    return long(putText(trimmed({s + p.key.value, s + p.key.body}), buf, size));
}

bool hasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }
bool hasOuterBlank(const char* s) { return s && *s && (isBlank(s[0]) || isBlank(s[std::strlen(s) - 1])); }

// Texts that would not read back as written: a line break anywhere, a "]"
// in a section name, a key that holds "=" or would read as a section or a
// comment, a value with white space at either end (reading takes it off).
bool writable(const char* section, const char* key, const char* value) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || hasOuterBlank(value))
        return false;
    if (std::strchr(section, ']') || trimmed(spanOf(section)).empty())
        return false;
    if (key) {
        const Span k = trimmed(spanOf(key));
        if (k.empty() || std::strchr(key, '=') || *k.b == '[' || *k.b == ';')
            return false;
    }
    return true;
}

// The line end that follows line l of text; for a line without one, the
// text's first line end (CR LF when it has none).
std::string lineEndOf(const std::string& text, const Line& l) {
    if (l.end > l.body)
        return text.substr(l.body, l.end - l.body);
    Lines lines(text);
    Line first;
    while (lines.next(&first))
        if (first.end > first.body)
            return text.substr(first.body, first.end - first.body);
    return "\r\n";
}

// Cuts the lines [from, to) out of text. When the line before them ends
// with a CR and a LF follows them, the cut keeps that last LF: the CR and
// the LF must not meet and read as one line end.
void cut(std::string* text, std::size_t from, std::size_t to) {
    if (from > 0 && (*text)[from - 1] == '\r' && to < text->size() && (*text)[to] == '\n')
        --to;
    text->erase(from, to - from);
}

// Makes the change in text; false when there is nothing to write.
bool edit(std::string* text, const char* section, const char* key, const char* value) {
    const Place p = find(*text, section, key);
    if (!key) {
        if (!p.section)
            return false;
        cut(text, p.header.begin, p.blockEnd);
        return true;
    }
    if (!value) {
        if (!p.entry)
            return false;
        cut(text, p.key.begin, p.key.end);
        return true;
    }
    if (p.entry) {
        text->replace(p.key.value, p.key.body - p.key.value, value);
        return true;
    }
    // A new line ends as the line before it does, so that it never joins a
    // line end of another kind; after a last line without one, the text's
    // own line end is added first.
    std::string add;
    std::size_t at;
    if (p.section) {
        // After the section's last entry (its header when it has none):
        // comments and blank lines that follow stay before the next section.
        const std::string eol = lineEndOf(*text, p.last);
        if (p.last.end == p.last.body)
            add = eol;
        add += std::string(key) + "=" + value + eol;
        at = p.last.end;
    } else {
        Line last;
        bool any = false;
        Lines lines(*text);
        while (lines.next(&last))
            any = true;
        const std::string eol = any ? lineEndOf(*text, last) : "\r\n";
        if (any && last.end == last.body)
            add = eol;
        if (any && !trimmed({text->data() + last.begin, text->data() + last.body}).empty())
            add += eol;
        add += "[" + std::string(section) + "]" + eol + key + "=" + value + eol;
        at = text->size();
    }
    text->insert(at, add);
    return true;
}

bool writeProfile(const char* section, const char* key, const char* value, const char* file) {
    HostChange* change = file ? hostBeginChange(file) : nullptr;
    if (!change)
        return false;
    bool ok = false;
    try {
        std::string text;
        ok = hostChangeRead(change, &text) &&
             (!edit(&text, section, key, value) || hostChangeCommit(change, text.data(), text.size()));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
    hostEndChange(change);
    return ok;
}

}  // namespace

long hostGetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, std::size_t size,
                                 const char* file) {
    if (!buf)
        return 0;
    try {
        return getProfile(section, key, def, buf, size, file);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
}

bool hostWritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section && !key && !value)
        return true;
    if (!section || !writable(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    return writeProfile(section, key, value, file);
}
