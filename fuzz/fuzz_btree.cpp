// Fuzz harness: the counted B-tree and the dictionaries against std::map:
// every operation, by key and by position, on a ZoDictS in each key mode
// and on a ZoBTreeI with 16-bit keys, and merging two of them.
#include "fuzz.h"
#include "zobtree.h"
#include "zodict.h"

#include <map>

namespace {

// Gives the form in which the model holds a key. Bit 2 of the mode trims, and bit 1 keeps the
// case: " Ab" becomes " ab" in mode 0, "ab" in mode 2 and "Ab" in mode 3.
std::string adjust(const std::string& k, int mode) {
    std::string r = (mode & 2) ? fzTrim(k) : k;
    return (mode & 1) ? r : fzLower(r);
}

// Walks the model in key order while counting positions from 1, so the order of the dictionary is
// checked along with its contents.
void checkDict(const ZoDictS& d, const std::map<std::string, std::string>& m) {
    FZ_CHECK(d.Count() == int32_t(m.size()) && d.IsEmpty() == m.empty());
    int32_t i = 0;
    for (const auto& e : m) {
        ++i;
        const String* k;
        const String* v;
        d.KeyValAt(i, k, v);
        FZ_CHECK(k && v && fromZo(*k) == e.first && fromZo(*v) == e.second);
        // These compare pointers, not texts: access by position and by key must reach the same
        // stored objects.
        FZ_CHECK(d.At(i) == v && d.KeyAt(i) == k);
        FZ_CHECK(d.Get(toZo(e.first)) == v);
    }
    // After the loop i equals the count, so all three positions lie outside and must give null.
    FZ_CHECK(!d.At(0) && !d.At(i + 1) && !d.KeyAt(-1));
}

void dictRun(FuzzInput& in) {
    const int mode = in.byte() % 4;
    ZoDictS d[2] = {ZoDictS(ZoDictionaryMode(mode)), ZoDictS(ZoDictionaryMode(mode))};
    std::map<std::string, std::string> m[2];
    const char* alphabet = "abcAB \t";
    while (in.more()) {
        const int w = in.byte() & 1;
        ZoDictS& t = d[w];
        auto& mm = m[w];
        const std::string key = in.text(alphabet, 4), ak = adjust(key, mode);
        const int op = in.byte() % 10;
        const int32_t pos = int32_t(in.byte() % (mm.size() + 2));
        if (op < 3) {
            const std::string val = in.text("xyz", 3);
            const bool isNew = !mm.count(ak);
            FZ_CHECK(t.Put(toZo(key), toZo(val)) == (isNew ? 1 : 0));
            mm[ak] = val;
        } else if (op == 3) {
            const std::string val = in.text("xyz", 2);
            const bool had = mm.count(ak);
            FZ_CHECK(t.Append(toZo(key), toZo(val), String("+")) == (had ? 0 : 1));
            mm[ak] = had ? mm[ak] + "+" + val : val;
        } else if (op == 4) {
            FZ_CHECK(t.Remove(toZo(key)) == (mm.erase(ak) ? 1 : 0));
        } else if (op == 5) {
            const bool inside = pos >= 1 && pos <= int32_t(mm.size());
            FZ_CHECK(t.RemoveAt(pos) == (inside ? 1 : 0));
            if (inside)
                mm.erase(std::next(mm.begin(), pos - 1));
        } else if (op == 6) {
            String* v = t.Extract(toZo(key));
            const auto it = mm.find(ak);
            FZ_CHECK(!v == (it == mm.end()));
            if (v) {
                FZ_CHECK(fromZo(*v) == it->second);
                delete v;
                mm.erase(it);
            }
        } else if (op == 7) {
            String k("junk"), v("junk");
            FZ_CHECK(t.Pop(&k, &v) == (mm.empty() ? 0 : 1));
            FZ_CHECK(fromZo(k) == (mm.empty() ? "" : mm.begin()->first));
            FZ_CHECK(fromZo(v) == (mm.empty() ? "" : mm.begin()->second));
            if (!mm.empty())
                mm.erase(mm.begin());
        } else if (op == 8) {
            // Merging: the other's entries are put into this one, replacing.
            t.MergeWith(d[1 - w]);
            for (const auto& e : m[1 - w])
                mm[e.first] = e.second;
        } else {
            const auto it = mm.find(ak);
            FZ_CHECK(fromZo(t[toZo(key)]) == (it == mm.end() ? "" : it->second));
            if (in.byte() % 8 == 0) {
                t.Clear();
                mm.clear();
            }
        }
        checkDict(d[0], m[0]);
        checkDict(d[1], m[1]);
    }
}

void intRun(FuzzInput& in) {
    ZoBTreeI<int, String> t(1);
    std::map<int16_t, std::string> m;
    while (in.more()) {
        const int op = in.byte() % 6;
        const int16_t key = int16_t(int(in.byte() % 64) - 32 + (in.byte() % 4 == 0 ? 30000 : 0));
        const int32_t pos = int32_t(in.byte() % (m.size() + 2));
        if (op < 2) {
            const std::string val = in.text("xyz", 3);
            FZ_CHECK(t.Put(key, toZo(val)) == (m.count(key) ? 0 : 1));
            m[key] = val;
        } else if (op == 2) {
            FZ_CHECK(t.Remove(key) == (m.erase(key) ? 1 : 0));
        } else if (op == 3) {
            String* v = t.ExtractAt(pos);
            const bool inside = pos >= 1 && pos <= int32_t(m.size());
            FZ_CHECK(!v == !inside);
            if (v) {
                const auto it = std::next(m.begin(), pos - 1);
                FZ_CHECK(fromZo(*v) == it->second);
                m.erase(it);
                delete v;
            }
        } else if (op == 4) {
            int16_t k = 7;
            String* v = nullptr;
            FZ_CHECK(t.Pop(&k, v) == (m.empty() ? 0 : 1));
            if (v) {
                FZ_CHECK(k == m.begin()->first && fromZo(*v) == m.begin()->second);
                m.erase(m.begin());
                delete v;
            }
        } else {
            const String* v = t.Get(key);
            const auto it = m.find(key);
            FZ_CHECK(!v == (it == m.end()) && (!v || fromZo(*v) == it->second));
        }
        FZ_CHECK(t.Count() == int32_t(m.size()));
        int32_t i = 0;
        for (const auto& e : m) {
            ++i;
            int16_t k;
            const String* v;
            static_cast<const ZoBTreeI<int, String>&>(t).KeyValAt(i, &k, v);
            FZ_CHECK(k == e.first && v && fromZo(*v) == e.second && t.KeyAt(i) == e.first);
        }
        FZ_CHECK(t.KeyAt(i + 1) == 0 && !t.At(i + 1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // An empty input reads as 0 and goes to intRun, whose loop then does not run.
    if (in.byte() % 3 == 0)
        intRun(in);
    else
        dictRun(in);
    return 0;
}
