// A model of the INI grammar for the INI harnesses: how one line reads, and
// what a whole text gives (sections by trimmed, lower-case name; each with
// its entries in file order and the value a lookup finds for each key).
// Options are the dialect flags of zoini.h (1 "#" comments, 2 comments after
// headers).
#ifndef ZOUT_INI_MODEL_H
#define ZOUT_INI_MODEL_H

#include "fuzz.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct ModelLine {
    std::string key, val, sect;
    bool blank() const { return key.empty() && val.empty() && sect.empty(); }
};

constexpr unsigned ModelHash = 1, ModelHeaderComments = 2;

// One line without its line end.
inline ModelLine modelReadLine(const std::string& line, unsigned options = 0) {
    ModelLine r;
    std::string content = fzLtrim(line);
    if (content.empty() || content[0] == ';' || (content[0] == '#' && (options & ModelHash)))
        return r;
    content = fzRtrim(content);
    if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
        r.sect = content.substr(1, content.size() - 2);
        return r;
    }
    if (content.front() == '[' && (options & ModelHeaderComments)) {
        // "[name]", white space, then ";" or "#": the first "]" that has them.
        for (std::size_t i = 1; i < content.size(); ++i) {
            if (content[i] != ']')
                continue;
            std::size_t j = i + 1;
            while (j < content.size() && fzWhite(static_cast<unsigned char>(content[j])))
                ++j;
            if (j > i + 1 && j < content.size() && (content[j] == ';' || content[j] == '#')) {
                r.sect = content.substr(1, i - 1);
                return r;
            }
        }
    }
    const std::size_t eq = content.find('=');
    if (eq == std::string::npos) {
        r.key = content;
        return r;
    }
    r.key = fzRtrim(content.substr(0, eq));
    r.val = fzLtrim(content.substr(eq + 1));
    if (!r.val.empty() && r.val.front() == '"' && r.val.back() == '"')
        r.val = r.val.size() <= 2 ? std::string() : r.val.substr(1, r.val.size() - 2);
    return r;
}

// The lines of a text held in memory: each ends at LF or CR, the last may
// end without one; a CR LF pair is one line end. A UTF-8 byte order mark at
// the start belongs to no line.
inline std::vector<std::string> modelSplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    bool open = false;
    for (std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(cur);
            cur.clear();
            open = false;
        } else {
            cur += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(cur);
    return lines;
}

struct ModelSection {
    std::vector<std::pair<std::string, std::string>> order;  // key as written, value
    std::map<std::string, std::string> last;                 // lower-case key -> value found
};
using ModelIni = std::map<std::string, ModelSection>;  // trimmed lower-case name -> section

inline std::string modelSectName(const std::string& s) { return fzLower(fzTrim(s)); }

inline ModelIni modelReadIni(const std::string& text, unsigned options = 0) {
    ModelIni ini;
    ModelSection* cur = nullptr;
    for (const std::string& l : modelSplitLines(text)) {
        ModelLine r = modelReadLine(l, options);
        if (!r.sect.empty())
            cur = &ini[modelSectName(r.sect)];
        if (r.key.empty() && r.val.empty())
            continue;
        if (!cur)
            cur = &ini[""];
        cur->order.emplace_back(r.key, r.val);
        cur->last[fzLower(r.key)] = r.val;
    }
    return ini;
}

#endif
