// Fuzz harness: StringList parsing, gathering, sorting, merging and moving
// links against a std::vector<std::string> model.
#include "fuzz.h"
#include "strlist.h"

#include <algorithm>
#include <vector>

namespace {

using Items = std::vector<std::string>;

// An empty delimiter splits at runs of bytes up to 32 and never yields an empty item. Any other
// delimiter keeps empty items, except after a final delimiter: "a,,b," at "," gives "a", "" and
// "b", because i then equals the text size and the loop ends.
Items parse(const std::string& text, const std::string& delim) {
    Items r;
    if (delim.empty()) {
        std::size_t i = 0;
        for (;;) {
            // Without the cast, a byte such as \xe9 could be negative where char is signed and
            // would pass for white space.
            while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
                ++i;
            if (i == text.size())
                break;
            std::size_t j = i;
            while (j < text.size() && static_cast<unsigned char>(text[j]) > 32)
                ++j;
            r.push_back(text.substr(i, j - i));
            i = j;
        }
        return r;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t k = text.find(delim, i);
        if (k == std::string::npos) {
            r.push_back(text.substr(i));
            break;
        }
        r.push_back(text.substr(i, k - i));
        i = k + delim.size();
    }
    return r;
}

// Popping empties a list, so a copy is drained and l keeps its links for the steps that follow.
// The copy belongs to this function, which must delete it.
Items items(const StringList& l) {
    Items r;
    StringList* copy = l.Copy();
    String s;
    while (copy->Pop(s))
        r.push_back(fromZo(s));
    delete copy;
    return r;
}

std::string gather(const Items& v, const std::string& glue) {
    std::string r;
    for (std::size_t i = 0; i < v.size(); ++i)
        r += (i ? glue : "") + v[i];
    return r;
}

// Only the gathered text is subject to String::MaxLength, so the model's text is cut there too.
// The item comparison before it still covers the whole list.
void check(const StringList& l, const Items& m) {
    if (fzDebug())
        std::fprintf(stderr, "model [%s] list [%s]\n", gather(m, "|").c_str(), l.Gather(String("|")).C());
    FZ_CHECK(l.Count() == int32_t(m.size()) && l.Length() == l.Count() && !!l.Empty() == m.empty());
    FZ_CHECK(items(l) == m);
    FZ_CHECK(fromZo(l.Gather(String("|"))) == gather(m, "|").substr(0, String::MaxLength));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // The literal is split because a hex escape takes in every hex digit that follows, and "A"
    // would become part of \xe9.
    const char* alphabet = "ab,, \t;\xe9"
                           "A";
    StringList l[2];
    Items m[2];
    for (int i = 0; i < 2; ++i) {
        const std::string text = in.text(alphabet, 40), delim = in.text(",;a", 2);
        l[i].Parse(toZo(text), toZo(delim));
        if (fzDebug())
            std::fprintf(stderr, "parse [%s] at [%s]\n", text.c_str(), delim.c_str());
        m[i] = parse(text, delim);
        check(l[i], m[i]);
    }
    while (in.more()) {
        // j is the other list, so a step can move links between the two. Both are therefore
        // checked after each step.
        const int i = in.byte() & 1, j = 1 - i;
        switch (in.byte() % 8) {
        case 0: {
            const std::string s = in.text(alphabet, 4);
            l[i].Add(toZo(s));
            m[i].push_back(s);
            break;
        }
        case 1: {
            // The starting text shows that Pop on an empty list clears its argument instead of
            // leaving it alone.
            String s("junk");
            const int r = l[i].Pop(s);
            FZ_CHECK(r == (m[i].empty() ? 0 : 1));
            FZ_CHECK(fromZo(s) == (m[i].empty() ? "" : m[i].front()));
            if (!m[i].empty())
                m[i].erase(m[i].begin());
            break;
        }
        case 2:
            l[i].Sort();
            // std::string orders by unsigned byte value, so "A" comes before "a" and \xe9 after
            // both; Sort must agree.
            std::stable_sort(m[i].begin(), m[i].end());
            break;
        case 3: {
            // Merging needs both inputs in order, so both lists are sorted first. Afterwards l[j]
            // must be empty, since its links have moved to l[i].
            l[0].Sort();
            l[1].Sort();
            std::stable_sort(m[0].begin(), m[0].end());
            std::stable_sort(m[1].begin(), m[1].end());
            l[i].Merge(&l[j]);
            Items merged;
            std::merge(m[i].begin(), m[i].end(), m[j].begin(), m[j].end(), std::back_inserter(merged));
            m[i] = merged;
            m[j].clear();
            break;
        }
        case 4: {
            // The limit runs from -1 to 4: a negative one takes the whole source, and 0 takes
            // nothing.
            const int limit = int(in.byte() % 6) - 1;
            // Appending a list to itself repeats items rather than moving them: "a", "b", "c" with
            // limit 2 becomes "a", "b", "c", "a", "b". The size bound stops repeated doubling from
            // growing without end.
            const bool self = in.byte() % 4 == 0 && m[i].size() < 100;
            StringList& from = self ? l[i] : l[j];
            Items moved(m[self ? i : j]);
            if (limit >= 0 && std::size_t(limit) < moved.size())
                moved.resize(limit);
            l[i].Append(&from, limit);
            if (!self)
                m[j].erase(m[j].begin(), m[j].begin() + moved.size());
            m[i].insert(m[i].end(), moved.begin(), moved.end());
            break;
        }
        case 5: {
            const std::string s = in.text(alphabet, 3);
            FZ_CHECK(!!l[i].Has(toZo(s)) == (std::find(m[i].begin(), m[i].end(), s) != m[i].end()));
            break;
        }
        case 6:
            l[i].Clear();
            m[i].clear();
            break;
        default: {
            StringLink* link = l[i].PopLink();
            FZ_CHECK(!link == m[i].empty());
            if (link) {
                FZ_CHECK(fromZo(link->itsString) == m[i].front());
                // The link must join l[j] alone, with no pointer into the rest of l[i]. From
                // AddLink on it belongs to l[j], so it isn't deleted here.
                link->itsNext = nullptr;
                l[j].AddLink(link);
                m[j].push_back(m[i].front());
                m[i].erase(m[i].begin());
            }
        }
        }
        check(l[0], m[0]);
        check(l[1], m[1]);
    }
    return 0;
}
