// Fuzz harness: INI writing. The input is a choice of options (the dialects
// and the style mode), a file text and a run of put, remove and sync
// operations. They are applied to three copies of the file: one change at a
// time (each written immediately), in a batch of immediate changes, and in an
// ordinary batch. The batch of immediate changes must write byte for byte
// what the immediate changes wrote; all three objects and all three files
// read back must hold what a model of the edits holds; and every line of the
// old text that no operation concerned must still stand in every file, in
// its old order, byte for byte; in the style mode a rewritten line keeps
// what stands before its value.
#include "ini_model.h"
#include "zoini.h"

#include <set>

namespace {

struct Op {
    int kind;  // 0, 1 put; 2 remove an entry; 3 remove a section; 4 sync the batches
    std::string sect, key, val;
};

// What the model holds: section -> lower-case key -> value.
using Values = std::map<std::string, std::map<std::string, std::string>>;

bool hasNL(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Whether the entry line of key and value reads back as that key and value:
// a key with "=" in it, or one that starts a comment or a header, does not,
// and put refuses it. A value with white space at an end, or with a double
// quote at both, is written between double quotes.
bool readsBack(const std::string& key, const std::string& val, unsigned options) {
    const bool quote =
        !val.empty() && (fzWhite(static_cast<unsigned char>(val.front())) ||
                         fzWhite(static_cast<unsigned char>(val.back())) || (val.front() == '"' && val.back() == '"'));
    const ModelLine r = modelReadLine(key + "=" + (quote ? "\"" + val + "\"" : val), options);
    return r.sect.empty() && r.key == key && r.val == val;
}

void checkObject(const ZoIni& ini, const Values& want, const char* what) {
    long nonEmpty = 0;
    for (long i = 1; i <= ini.count(); ++i)
        if (!ini.nthSect(i)->isEmpty())
            ++nonEmpty;
    long wantNonEmpty = 0;
    for (const auto& s : want) {
        if (s.second.empty())
            continue;
        ++wantNonEmpty;
        const ZoIniSection* sect = ini.GetPtr(toZo(s.first));
        if (fzDebug() && !sect)
            std::fprintf(stderr, "%s: no section [%s]\n", what, s.first.c_str());
        FZ_CHECK(sect);
        for (const auto& e : s.second) {
            const String* v = sect->GetPtr(toZo(e.first));
            if (fzDebug())
                std::fprintf(stderr, "%s [%s] [%s]: want [%s] got [%s]\n", what, s.first.c_str(), e.first.c_str(),
                             e.second.c_str(), v ? v->C() : "(none)");
            FZ_CHECK(v && fromZo(*v) == e.second);
        }
    }
    FZ_CHECK(nonEmpty == wantNonEmpty);
    for (long i = 1; i <= ini.count(); ++i) {
        const auto it = want.find(fromZo(*ini.nthName(i)));
        const long n = ini.nthSect(i)->count();
        FZ_CHECK(n == 0 || it != want.end());
        if (it == want.end())
            continue;
        // Every key the object holds is one the model holds.
        for (long k = 1; k <= n; ++k)
            FZ_CHECK(it->second.count(fzLower(fromZo(ini.nthSect(i)->nthKey(k)))));
    }
}

// Whether the lines kept appear in out, in order.
bool inOrder(const std::vector<std::string>& kept, const std::vector<std::string>& out) {
    std::size_t j = 0;
    for (const std::string& l : kept) {
        while (j < out.size() && out[j] != l)
            ++j;
        if (j == out.size())
            return false;
        ++j;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const unsigned options = in.byte() % 8;  // ZoIniHashComments, ZoIniHeaderComments, ZoIniKeepStyle
    const unsigned dialect = options & 3;
    std::string text;
    for (char c : in.bytes(255))
        if (c)
            text += c;
    std::vector<Op> ops;
    const char* names = "aAbB c[];#=\"\t";
    const char* vals = "ab \"=;#[]\t";
    while (in.more() && ops.size() < 16) {
        Op op;
        op.kind = in.byte() % 5;
        op.sect = in.text(names, 4);
        if (in.byte() % 16 == 0)
            op.sect.insert(in.byte() % (op.sect.size() + 1), 1, '\n');
        op.key = in.text(names, 3);
        if (in.byte() % 16 == 0)
            op.key.insert(in.byte() % (op.key.size() + 1), 1, '\n');
        op.val = in.text(vals, 4);
        if (in.byte() % 16 == 0)
            op.val.insert(in.byte() % (op.val.size() + 1), 1, '\r');
        ops.push_back(op);
    }

    // The model: the file as read, then each change.
    const ModelIni read = modelReadIni(text, dialect);
    Values model;
    for (const auto& s : read) {
        model[s.first];
        for (const auto& e : s.second.last)
            model[s.first][e.first] = e.second;
    }
    std::set<std::pair<std::string, std::string>> touched, removedKeys;
    std::set<std::string> removedSects;
    std::vector<bool> accepted;
    for (const Op& op : ops) {
        const std::string sec = modelSectName(op.sect);
        const std::string key = fzTrim(op.key);
        bool ok = true;
        if (op.kind <= 1) {
            ok = !hasNL(op.sect) && !hasNL(op.key) && !hasNL(op.val) && !key.empty() && readsBack(key, op.val, dialect);
            if (ok) {
                model[sec][fzLower(key)] = op.val;
                touched.insert({sec, fzLower(key)});
            }
        } else if (op.kind == 2) {
            ok = !hasNL(op.sect) && !hasNL(op.key) && !key.empty();
            if (ok) {
                auto it = model.find(sec);
                if (it != model.end())
                    it->second.erase(fzLower(key));
                touched.insert({sec, fzLower(key)});
                removedKeys.insert({sec, fzLower(key)});
            }
        } else if (op.kind == 3) {
            ok = !hasNL(op.sect) && !sec.empty();
            if (ok) {
                model.erase(sec);
                removedSects.insert(sec);
            }
        }
        accepted.push_back(ok);
    }
    const std::string pathA = fuzzDir() + "/now.ini", pathB = fuzzDir() + "/batch.ini",
                      pathC = fuzzDir() + "/edits.ini";
    for (const std::string& p : {pathA, pathB, pathC})
        fzWriteFile(p, text);
    {
        ZoIni a(pathA.c_str(), options);
        ZoIni b(pathB.c_str(), options);
        ZoIni c(pathC.c_str(), options);
        {
            ZoIniBunchUpdates batch(b);
            c.startEditBunch();
            for (std::size_t i = 0; i < ops.size(); ++i) {
                const Op& op = ops[i];
                const String sect = toZo(op.sect), key = toZo(op.key), val = toZo(op.val);
                if (fzDebug())
                    std::fprintf(stderr, "op %d [%s] [%s] [%s] accepted %d\n", op.kind, op.sect.c_str(), op.key.c_str(),
                                 op.val.c_str(), int(accepted[i]));
                if (op.kind == 4) {
                    FZ_CHECK(batch.sync());
                    FZ_CHECK(c.doSyncBunch());
                    FZ_CHECK(fzReadFile(pathC) == fzReadFile(pathA));
                    continue;
                }
                for (ZoIni* ini : {&a, &b, &c}) {
                    const bool r = op.kind <= 1   ? ini->put(sect, key, val)
                                   : op.kind == 2 ? ini->remove(sect, key)
                                                  : ini->remove(sect);
                    FZ_CHECK(r == accepted[i]);
                }
            }
            FZ_CHECK(b.bunchDepth() == 1);
            FZ_CHECK(c.endBunch());
        }
        FZ_CHECK(b.bunchDepth() == 0 && !b.changesPending());
        FZ_CHECK(c.bunchDepth() == 0 && !c.changesPending());
        checkObject(a, model, "immediate");
        checkObject(b, model, "batch");
        checkObject(c, model, "edits");
    }
    if (fzDebug())
        std::fprintf(stderr, "--- old:\n%s\n--- now:\n%s\n--- batch:\n%s\n---\n", text.c_str(),
                     fzReadFile(pathA).c_str(), fzReadFile(pathB).c_str());
    FZ_CHECK(fzReadFile(pathC) == fzReadFile(pathA));
    for (const std::string& p : {pathA, pathB})
        checkObject(ZoIni(p.c_str(), options), model, p.c_str());

    // The lines no operation concerned. (A removed section's block may hold
    // a comment that stands above the next header: the style mode keeps it,
    // so comments in removed sections are left out of the check.)
    std::map<std::string, std::map<std::string, int>> seen;
    {
        std::string cur;
        for (const std::string& l : modelSplitLines(text)) {
            const ModelLine r = modelReadLine(l, dialect);
            if (!r.sect.empty())
                cur = modelSectName(r.sect);
            else if (!r.blank())
                ++seen[cur][fzLower(r.key)];
        }
    }
    std::vector<std::string> kept;
    std::string cur;
    for (const std::string& l : modelSplitLines(text)) {
        const ModelLine r = modelReadLine(l, dialect);
        if (!r.sect.empty())
            cur = modelSectName(r.sect);
        if (removedSects.count(cur))
            continue;
        if (r.blank() || !r.sect.empty()) {
            if (!fzTrim(l).empty())
                kept.push_back(l);
            continue;
        }
        const std::string k = fzLower(r.key);
        if (!touched.count({cur, k}) && seen[cur][k] == 1)
            kept.push_back(l);
    }
    FZ_CHECK(inOrder(kept, modelSplitLines(fzReadFile(pathA))));
    FZ_CHECK(inOrder(kept, modelSplitLines(fzReadFile(pathB))));

    // The style mode: a line put rewrites, of a key that stood once and was
    // never removed, keeps all that stands before its value (indentation,
    // the key as spelled, the white space at "=").
    if (options & ZoIniKeepStyle) {
        std::vector<std::string> prefixes;
        cur.clear();
        for (const std::string& l : modelSplitLines(text)) {
            const ModelLine r = modelReadLine(l, dialect);
            if (!r.sect.empty())
                cur = modelSectName(r.sect);
            const std::size_t eq = l.find('=');
            if (r.blank() || !r.sect.empty() || eq == std::string::npos || removedSects.count(cur))
                continue;
            const std::string k = fzLower(r.key);
            if (touched.count({cur, k}) && !removedKeys.count({cur, k}) && seen[cur][k] == 1) {
                std::size_t v = eq + 1;
                while (v < l.size() && fzWhite(static_cast<unsigned char>(l[v])))
                    ++v;
                prefixes.push_back(l.substr(0, v));
            }
        }
        for (const std::string& path : {pathA, pathB}) {
            const std::vector<std::string> out = modelSplitLines(fzReadFile(path));
            for (const std::string& prefix : prefixes) {
                bool found = false;
                for (const std::string& l : out)
                    found = found || l.compare(0, prefix.size(), prefix) == 0;
                FZ_CHECK(found);
            }
        }
    }
    return 0;
}
