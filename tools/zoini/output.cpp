// The formats of zoini's --format and the text rules they rest on; see
// output.h.
#include "output.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// White space as INI lines know it.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string q(std::string_view s) { return "'" + std::string(s) + "'"; }

// "key 'k' in section 's'", or "key 'k'" before the first header.
std::string entryName(std::string_view section, std::string_view key) {
    return "key " + q(key) + (section.empty() ? std::string() : " in section " + q(section));
}

// key=value, as the library writes an entry: a value with white space at
// either end between double quotes.
class PlainPrinter : public Printer {
public:
    void entry(std::string_view, std::string_view, std::string_view key, std::string_view,
               std::string_view v) override {
        const bool quote = !v.empty() && (blank(v.front()) || blank(v.back()));
        std::string line(key);
        line += '=';
        if (quote)
            line += '"';
        line += v;
        if (quote)
            line += '"';
        line += '\n';
        out(line);
    }
};

// [section] key = value
class LinesPrinter : public Printer {
public:
    void entry(std::string_view section, std::string_view, std::string_view key, std::string_view,
               std::string_view value) override {
        std::string line = "[";
        line.append(section).append("] ").append(key).append(" = ").append(value) += '\n';
        out(line);
    }
};

// The entries by section and key, in the order of each one's first line,
// named as written there, with the value of the key's last line.
class GroupingPrinter : public Printer {
public:
    void entry(std::string_view section, std::string_view lowSection, std::string_view key, std::string_view lowKey,
               std::string_view value) override {
        Sect& s = sect(section, lowSection);
        auto found = s.at.find(std::string(lowKey));
        if (found != s.at.end()) {
            s.keys[found->second].value = value;
            return;
        }
        s.at.emplace(lowKey, s.keys.size());
        s.keys.push_back(Key{std::string(key), std::string(value)});
    }
    void section(std::string_view section, std::string_view lowSection) override { sect(section, lowSection); }

protected:
    struct Key {
        std::string name, value;
    };
    struct Sect {
        std::string name, low;
        std::vector<Key> keys;
        std::unordered_map<std::string, std::size_t> at;
    };
    std::vector<Sect> sects;

private:
    Sect& sect(std::string_view section, std::string_view lowSection) {
        auto found = at.find(std::string(lowSection));
        if (found != at.end())
            return sects[found->second];
        at.emplace(lowSection, sects.size());
        sects.push_back(Sect{std::string(section), std::string(lowSection), {}, {}});
        return sects.back();
    }
    std::unordered_map<std::string, std::size_t> at;
};

// NAME='value' lines that a shell's eval takes as assignments and nothing
// else: names mapped to shell names, values in single quotes.
class ShPrinter : public GroupingPrinter {
public:
    explicit ShPrinter(bool wholeFile) : whole(wholeFile) {}
    void finish() override {
        std::unordered_map<std::string, std::string> named;  // variable: the entry it came from
        std::string text;
        for (const Sect& s : sects) {
            for (const Key& k : s.keys) {
                const std::string what = entryName(s.name, k.name);
                if (k.name.empty())
                    throw Inexpressible{"an empty key" + (s.name.empty() ? std::string() : " in section " + q(s.name)) +
                                        " names no shell variable"};
                if (k.value.find('\0') != std::string::npos)
                    throw Inexpressible{"the value of " + what + " holds a zero byte, which a shell variable cannot"};
                const std::string var = shellName(whole && !s.name.empty() ? s.name + "_" + k.name : k.name);
                auto taken = named.emplace(var, what);
                if (!taken.second)
                    throw Inexpressible{taken.first->second + " and " + what + " both name the shell variable " + var};
                text.append(var).append("=").append(shellQuoted(k.value)) += '\n';
            }
        }
        out(text);
    }

private:
    bool whole;
};

// One object of sections, each an object of keys, printed as the entries
// come: each section must come in one block, each key once in it. The text
// goes out in pieces of about 64 KB.
class JsonStreamPrinter : public Printer {
public:
    void entry(std::string_view section, std::string_view lowSection, std::string_view key, std::string_view,
               std::string_view value) override {
        open(section, lowSection);
        const std::string name = jsonString(key);
        unique(keyNames, name, key, [this](std::string_view k) { return entryName(cur, k); });
        text.append(keyNames.size() > 1 ? ",\n    " : "\n    ").append(name).append(": ").append(jsonString(value));
        if (text.size() > 65536) {
            out(text);
            text.clear();
        }
    }
    void section(std::string_view section, std::string_view lowSection) override { open(section, lowSection); }
    void finish() override {
        if (any)
            text.append(keyNames.empty() ? "}" : "\n  }");
        text.append(any ? "\n}\n" : "}\n");
        out(text);
        text.clear();
    }

private:
    // Opens the section's object, closing the one before.
    void open(std::string_view section, std::string_view lowSection) {
        if (any && lowSection == curLow)
            return;
        if (any)
            text.append(keyNames.empty() ? "}," : "\n  },");
        const std::string name = jsonString(section);
        unique(sectNames, name, section, [](std::string_view s) { return "section " + q(s); });
        text.append("\n  ").append(name).append(": {");
        cur = section;
        curLow = lowSection;
        keyNames.clear();
        any = true;
    }
    // Two names that are one once their bytes that are not UTF-8 are replaced;
    // what() says which, and only then is that text made.
    template <class What> static void unique(std::unordered_map<std::string, std::string>& names,
                                             const std::string& json, std::string_view name, What what) {
        auto taken = names.emplace(json, std::string(name));
        if (!taken.second)
            throw Inexpressible{what(taken.first->second) + " and " + what(name) + " are one name " + json +
                                " in JSON"};
    }

    std::string text = "{", cur, curLow;
    bool any = false;
    std::unordered_map<std::string, std::string> sectNames, keyNames;  // JSON name: the name as read
};

// The same of entries in any order: grouped first.
class JsonPrinter : public GroupingPrinter {
public:
    void finish() override {
        JsonStreamPrinter json;
        for (const Sect& s : sects) {
            json.section(s.name, s.low);
            for (const Key& k : s.keys)
                json.entry(s.name, s.low, k.name, std::string_view(), k.value);
        }
        json.finish();
    }
};

// The length of the UTF-8 sequence at s[i], 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    unsigned min;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    unsigned code = c & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (d & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

bool parseFormat(const std::string& name, Format* f) {
    if (name == "lines")
        *f = Format::Lines;
    else if (name == "sh")
        *f = Format::Sh;
    else if (name == "json")
        *f = Format::Json;
    else
        return false;
    return true;
}

std::unique_ptr<Printer> makePrinter(Format f, bool wholeFile, bool inOrder) {
    switch (f) {
    case Format::Lines:
        return std::unique_ptr<Printer>(new LinesPrinter);
    case Format::Sh:
        return std::unique_ptr<Printer>(new ShPrinter(wholeFile));
    case Format::Json:
        if (inOrder)
            return std::unique_ptr<Printer>(new JsonStreamPrinter);
        return std::unique_ptr<Printer>(new JsonPrinter);
    case Format::Plain:
        break;
    }
    return std::unique_ptr<Printer>(new PlainPrinter);
}

void out(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }

std::string shellQuoted(std::string_view s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

std::string jsonString(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string r = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = utf8Length(s, i);
        if (n == 0) {
            r += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            r += '\\';
            r += char(c);
        } else if (c == '\t') {
            r += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            r += "\\u00";
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r.append(s.substr(i, n));
        }
        i += n;
    }
    return r + "\"";
}

std::string shellName(std::string_view name) {
    std::string r;
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
        r += '_';
    for (char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        r += word ? c : '_';
    }
    return r;
}

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return r;
}
