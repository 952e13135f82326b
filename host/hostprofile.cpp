// Platform layer: private profile files over POSIX files; a write is one
// locked change of the file (hostsave.h). See hostprofile.h.
#include "hostprofile.h"

#include "hostfd.h"
#include "hostfile.h"
#include "hostsave.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

bool sameName(const std::string& a, const char* b) {
    std::string t = trimmed(b);
    if (a.size() != t.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(t[i]))
            return false;
    return true;
}

// One line of the file with its line ending, and what it is.
struct Line {
    std::string text;  // with its ending
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;  // the section's or the key's, trimmed
};

struct Profile {
    std::vector<Line> lines;
    std::string eol = "\r\n";  // the file's own line ending, CR LF for a new one

    // Index of the header of the first section called name, or -1.
    long section(const char* name) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && sameName(lines[i].name, name))
                return long(i);
        return -1;
    }
    // One past the last line of the section whose header is at index at.
    std::size_t sectionEnd(std::size_t at) const {
        std::size_t i = at + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }
    long entry(std::size_t at, const char* key) const {
        for (std::size_t i = at + 1, end = sectionEnd(at); i < end; ++i)
            if (lines[i].kind == Line::Entry && sameName(lines[i].name, key))
                return long(i);
        return -1;
    }
    std::string value(std::size_t at) const {
        const std::string& t = lines[at].text;
        return trimmed(t.substr(t.find('=') + 1));
    }
};

Line classify(std::string text) {
    Line line;
    std::string t = trimmed(text);
    if (!t.empty() && t[0] == '[') {
        std::size_t close = t.find(']');
        if (close != std::string::npos) {
            line.kind = Line::Section;
            line.name = trimmed(t.substr(1, close - 1));
        }
    } else if (!t.empty() && t[0] != ';') {
        std::size_t eq = t.find('=');
        if (eq != std::string::npos) {
            line.kind = Line::Entry;
            line.name = trimmed(t.substr(0, eq));
        }
    }
    line.text = std::move(text);
    return line;
}

void parse(const std::string& text, Profile* p) {
    std::size_t at = 0;
    bool eolSeen = false;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        if (!eolSeen && nl != std::string::npos) {
            p->eol = nl > at && text[nl - 1] == '\r' ? "\r\n" : "\n";
            eolSeen = true;
        }
        p->lines.push_back(classify(text.substr(at, end - at)));
        at = end;
    }
}

// The profile in file; an empty one when the file does not exist. False when
// it exists but cannot be read (or the name cannot be mapped).
bool load(const char* file, Profile* p) {
    std::string path, text;
    bool missing;
    if (!file || !hostFindName(file, &path))
        return false;
    if (!hostReadAll(path, &text, &missing))
        return missing;
    parse(text, p);
    return true;
}

// Writes names as a list of zero-terminated names ended by a second zero.
std::size_t putList(const std::vector<std::string>& names, char* buf, std::size_t size) {
    if (size < 2) {
        if (size)
            buf[0] = 0;
        return 0;
    }
    std::size_t pos = 0;
    for (const std::string& n : names) {
        if (n.empty())
            continue;
        if (pos + n.size() + 2 > size) {
            if (pos < size - 2)
                std::memcpy(buf + pos, n.data(), size - 2 - pos);
            buf[size - 2] = 0;
            buf[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buf + pos, n.data(), n.size());
        pos += n.size();
        buf[pos++] = 0;
    }
    buf[pos] = 0;
    if (pos == 0)
        buf[1] = 0;
    return pos;
}

std::size_t putText(const std::string& s, char* buf, std::size_t size) {
    if (size == 0)
        return 0;
    std::size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return n;
}

bool hasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Texts that would not read back as written: a line break anywhere, a "]"
// in a section name, a key that holds "=" or would read as a section or a
// comment.
bool writable(const char* section, const char* key, const char* value) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return false;
    if (section && (std::strchr(section, ']') || trimmed(section).empty()))
        return false;
    if (key) {
        std::string k = trimmed(key);
        if (k.empty() || std::strchr(key, '=') || k[0] == '[' || k[0] == ';')
            return false;
    }
    return true;
}

}  // namespace

std::size_t hostGetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                        std::size_t size, const char* file) {
    if (!buf)
        return 0;
    Profile p;
    bool loaded = load(file, &p);
    if (!section) {
        std::vector<std::string> names;
        for (const Line& l : p.lines)
            if (l.kind == Line::Section)
                names.push_back(l.name);
        return putList(names, buf, size);
    }
    long at = loaded ? p.section(section) : -1;
    if (!key) {
        std::vector<std::string> names;
        if (at >= 0)
            for (std::size_t i = std::size_t(at) + 1, end = p.sectionEnd(std::size_t(at)); i < end; ++i)
                if (p.lines[i].kind == Line::Entry)
                    names.push_back(p.lines[i].name);
        return putList(names, buf, size);
    }
    long e = at >= 0 ? p.entry(std::size_t(at), key) : -1;
    return putText(e >= 0 ? p.value(std::size_t(e)) : std::string(def ? def : ""), buf, size);
}

bool hostWritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section && !key && !value)
        return true;
    if (!section || !writable(section, key, value))
        return false;
    HostChange* change = file ? hostBeginChange(file) : nullptr;
    if (!change)
        return false;
    std::string old;
    if (!hostChangeRead(change, &old)) {
        hostEndChange(change);
        return false;
    }
    Profile p;
    parse(old, &p);
    long at = p.section(section);
    if (!key) {
        if (at >= 0)
            p.lines.erase(p.lines.begin() + at, p.lines.begin() + long(p.sectionEnd(std::size_t(at))));
    } else {
        long e = at >= 0 ? p.entry(std::size_t(at), key) : -1;
        if (!value) {
            if (e >= 0)
                p.lines.erase(p.lines.begin() + e);
        } else if (e >= 0) {
            std::string& t = p.lines[std::size_t(e)].text;
            std::size_t eq = t.find('=');
            std::size_t body = t.find_last_not_of("\r\n");
            std::string ending = body == std::string::npos ? std::string() : t.substr(body + 1);
            t = t.substr(0, eq + 1) + value + ending;
        } else {
            if (!p.lines.empty() && p.lines.back().text.back() != '\n')
                p.lines.back().text += p.eol;
            std::string entry = std::string(key) + "=" + value + p.eol;
            if (at < 0) {
                if (!p.lines.empty() && !trimmed(p.lines.back().text).empty())
                    p.lines.push_back(classify(p.eol));
                p.lines.push_back(classify("[" + std::string(section) + "]" + p.eol));
                p.lines.push_back(classify(entry));
            } else {
                // After the section's last entry (its header when it has
                // none): comments and blank lines that follow stay before the
                // next section.
                std::size_t end = p.sectionEnd(std::size_t(at));
                while (end > std::size_t(at) + 1 && p.lines[end - 1].kind != Line::Entry)
                    --end;
                if (p.lines[end - 1].text.back() != '\n')
                    p.lines[end - 1].text += p.eol;
                p.lines.insert(p.lines.begin() + long(end), classify(entry));
            }
        }
    }
    std::string text;
    for (const Line& l : p.lines)
        text += l.text;
    bool ok = hostChangeCommit(change, text.data(), text.size());
    hostEndChange(change);
    return ok;
}
