// Fuzz harness: the profile functions (ZoGetFromIni, ZoSetIntoIni,
// ZoGetKeysFromIni) on an arbitrary file text and arbitrary names and
// values. A model reads the text as the profile functions document it
// (lines end at LF, CR or CR LF; the first section and the first key of a
// name count). Every read must give what the model reads; a set the model
// says cannot read back must be refused with the file byte for byte as it
// was; an accepted one must read back, add at most the lines it needs, and
// leave every other key of the file, and the order of every section's keys,
// as they were.
#include "ini_model.h"
#include "zout.h"

#include <fstream>

namespace {

bool profileWhite(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string profileTrim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && profileWhite(s[b]))
        ++b;
    while (e > b && profileWhite(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// What the model reads: each section's entries (first block, first key of
// a name), with the keys in file order.
struct Section {
    std::string name;                                          // as written, trimmed
    std::vector<std::pair<std::string, std::string>> entries;  // key as written, value
    std::vector<std::string> keys;                             // every entry line's key, repeated ones too
};

std::vector<Section> readProfile(const std::string& text) {
    std::vector<Section> out;
    Section* cur = nullptr;  // null before the first header and in later blocks of a name
    for (const std::string& line : modelSplitLines(text)) {
        const std::string t = profileTrim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            const std::size_t close = t.find(']');
            if (close == std::string::npos)
                continue;
            const std::string name = profileTrim(t.substr(1, close - 1));
            cur = nullptr;
            bool seen = false;
            for (const Section& s : out)
                seen = seen || fzLower(s.name) == fzLower(name);
            if (!seen) {
                out.push_back({name, {}, {}});
                cur = &out.back();
            }
            continue;
        }
        const std::size_t eq = t.find('=');
        if (!cur || eq == std::string::npos)
            continue;
        const std::string key = profileTrim(t.substr(0, eq));
        cur->keys.push_back(key);
        bool seen = false;
        for (const auto& e : cur->entries)
            seen = seen || fzLower(e.first) == fzLower(key);
        if (!seen)
            cur->entries.push_back({key, profileTrim(t.substr(eq + 1))});
    }
    return out;
}

// A text as the library's callers pass it: a C string, cut at a NUL.
std::string asCString(const std::string& s) { return s.substr(0, s.find('\0')); }

const Section* findSection(const std::vector<Section>& p, const std::string& name) {
    const std::string want = fzLower(profileTrim(asCString(name)));
    for (const Section& s : p)
        if (fzLower(s.name) == want)
            return &s;
    return nullptr;
}

const std::string* findValue(const std::vector<Section>& p, const std::string& sect, const std::string& key) {
    const Section* s = findSection(p, sect);
    const std::string want = fzLower(profileTrim(asCString(key)));
    if (s)
        for (const auto& e : s->entries)
            if (fzLower(e.first) == want)
                return &e.second;
    return nullptr;
}

// The key list ZoGetKeysFromIni gives: names that can be asked for.
std::string keyList(const std::vector<Section>& p, const std::string& sect, const std::string& delim) {
    const Section* s = findSection(p, sect);
    std::string out;
    bool first = true;
    if (s)
        for (const std::string& k : s->keys) {
            if (k.empty() || k.find('\0') != std::string::npos)
                continue;
            out += (first ? "" : delim) + k;
            first = false;
        }
    return out;
}

bool hasAny(const std::string& s, const char* chars, std::size_t n) {
    return s.find_first_of(std::string(chars, n)) != std::string::npos;
}

// Whether a set of these texts reads back, as the model reads it.
bool readsBack(const std::string& sect, const std::string& key, const std::string& val) {
    for (const std::string* s : {&sect, &key, &val})
        if (hasAny(*s, "\r\n\0", 3))
            return false;
    const std::string k = profileTrim(key);
    if (sect.find(']') != std::string::npos || profileTrim(sect).empty())
        return false;
    if (k.empty() || key.find('=') != std::string::npos || k[0] == '[' || k[0] == ';')
        return false;
    return val.empty() || (!profileWhite(val.front()) && !profileWhite(val.back()));
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

const char* const Missing = "\x01missing";

// Up to max characters from the k characters at alphabet (which may hold a NUL).
std::string pick(FuzzInput& in, const char* alphabet, std::size_t k, std::size_t max) {
    const std::size_t len = in.byte() % (max + 1);
    std::string s;
    for (std::size_t i = 0; i < len && in.more(); ++i)
        s += alphabet[in.byte() % k];
    return s;
}

// Every read the model knows gives what the model reads.
void checkReads(const String& file, const std::vector<Section>& p) {
    for (const Section& s : p) {
        if (s.name.find('\0') != std::string::npos)
            continue;
        if (fzDebug())
            std::fprintf(stderr, "keys of [%s]: [%s] want [%s]\n", s.name.c_str(),
                         fromZo(ZoGetKeysFromIni(file, toZo(s.name), ",")).c_str(), keyList(p, s.name, ",").c_str());
        FZ_CHECK(fromZo(ZoGetKeysFromIni(file, toZo(s.name), ",")) == keyList(p, s.name, ","));
        for (const auto& e : s.entries) {
            if (e.first.find('\0') != std::string::npos)
                continue;
            const std::string* want = findValue(p, s.name, e.first);
            FZ_CHECK(want);
            FZ_CHECK(fromZo(ZoGetFromIni(file, toZo(s.name), toZo(e.first), Missing)) == *want);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string path = fuzzDir() + "/p.ini";
    const String file = toZo(path);
    std::string text = in.bytes(255);
    fzWriteFile(path, text);
    static const char names[] = "aAb [];=\"\t\v\r\n\0";
    static const char vals[] = "ab \"=;[]\t\r\n\0";
    checkReads(file, readProfile(text));
    for (int op = 0; op < 12 && in.more(); ++op) {
        const int kind = in.byte() % 4;
        std::string sect = pick(in, names, sizeof names - 1, 4);
        std::string key = pick(in, names, sizeof names - 1, 3);
        std::string val = pick(in, vals, sizeof vals - 1, 4);
        if (kind == 3)
            sect = key = val = std::string();
        // Names may also come from the file, in another case and with blanks.
        const std::vector<Section> before = readProfile(text);
        const bool fromFile = in.byte() % 2;
        if (fromFile && !before.empty()) {
            const Section& s = before[in.byte() % before.size()];
            sect = (in.byte() % 2 ? " " : "") + fzUpper(s.name);
            if (!s.entries.empty() && in.byte() % 2)
                key = fzUpper(s.entries[in.byte() % s.entries.size()].first) + (in.byte() % 2 ? "\t" : "");
        }
        if (kind == 2) {
            const std::string* want = findValue(before, sect, key);
            FZ_CHECK(fromZo(ZoGetFromIni(file, toZo(sect), toZo(key), Missing)) == (want ? *want : Missing));
            FZ_CHECK(fromZo(ZoGetKeysFromIni(file, toZo(sect), " | ")) == keyList(before, sect, " | "));
            continue;
        }
        if (kind == 3)
            continue;
        if (fzDebug())
            std::fprintf(stderr, "set [%s] [%s] [%s]\n", sect.c_str(), key.c_str(), val.c_str());
        const bool ok = readsBack(sect, key, val);
        FZ_CHECK(ZoSetIntoIni(file, toZo(sect), toZo(key), toZo(val)) == (ok ? 1 : 0));
        FZ_CHECK(!exists(path + ".lock"));
        const std::string now = fzReadFile(path);
        if (!ok) {
            FZ_CHECK(now == text);
            continue;
        }
        // The key reads back; every other key and every key list is as it
        // was, but for the new key at the end of its section's list.
        const std::vector<Section> after = readProfile(now);
        const std::string* got = findValue(after, sect, key);
        FZ_CHECK(got && *got == val);
        FZ_CHECK(fromZo(ZoGetFromIni(file, toZo(sect), toZo(key), Missing)) == val);
        const Section* had = findSection(before, sect);
        const bool newKey = !findValue(before, sect, key);
        FZ_CHECK(after.size() == before.size() + (had ? 0 : 1));
        for (std::size_t i = 0; i < before.size(); ++i) {
            FZ_CHECK(after[i].name == before[i].name);
            std::vector<std::pair<std::string, std::string>> want = before[i].entries;
            if (&before[i] == had) {
                for (auto& e : want)
                    if (fzLower(e.first) == fzLower(profileTrim(key)))
                        e.second = val;
                if (newKey)
                    want.push_back({profileTrim(key), val});
            }
            FZ_CHECK(after[i].entries == want);
            std::vector<std::string> keys = before[i].keys;
            if (&before[i] == had && newKey)
                keys.push_back(profileTrim(key));
            FZ_CHECK(after[i].keys == keys);
        }
        // Only the lines the change needs: none for a value replaced, the
        // entry for a new key, and the header (after a blank line) for a new
        // section.
        const std::size_t lines0 = modelSplitLines(text).size(), lines1 = modelSplitLines(now).size();
        if (!newKey)
            FZ_CHECK(lines1 == lines0);
        else if (had)
            FZ_CHECK(lines1 == lines0 + 1);
        else
            FZ_CHECK(lines1 >= lines0 + 2 && lines1 <= lines0 + 3);
        text = now;
    }
    checkReads(file, readProfile(text));
    return 0;
}
