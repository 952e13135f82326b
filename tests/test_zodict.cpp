// Dictionaries: the four key modes, replacement and ownership, the String and
// integer dictionaries, merging, and lookups with keys in and out of their
// adjusted form checked against a model.
#include "zodict.h"

#include "hostmem.h"
#include "zobtree_check.h"
#include "zoerr.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>

namespace {

struct Tracked {
    static inline int live = 0;
    int v;
    Tracked(int value) : v(value) { ++live; }
    Tracked(const Tracked& o) : v(o.v) { ++live; }
    ~Tracked() { --live; }
};

std::string str(const String& s) { return std::string(s.CString(), s.len()); }

template <class D> std::string keys(const D& d) { return d.GlueKeys("|").CString(); }

TEST(ZoDictModes, PaddedAndShoutedKeysInEachMode) {
    struct Case {
        ZoDictionaryMode mode;
        int entries;
        const char* keys;  // stored keys in order
        int secondPut;
    };
    // In CaseInsensitiveTrimmed both " Name " and "NAME" become "name", so the second Put replaces
    // and returns 0; in the other modes they stay distinct and it returns 1. Order is by byte: the
    // space (0x20) sorts before 'N' (0x4E), and "NAME" before "Name" because 'A' (0x41) is below
    // 'a' (0x61).
    const Case cases[] = {
        {CaseInsensitiveTrimmed, 1, "name", 0},
        {CaseSensitive, 2, " Name |NAME", 1},
        {CaseInsensitive, 2, " name |name", 1},
        {CaseSensitiveTrimmed, 2, "NAME|Name", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        {
            ZoDict<Tracked> d(c.mode, 1);
            EXPECT_EQ(d.Put(" Name ", Tracked(1)), 1);
            EXPECT_EQ(d.Put("NAME", Tracked(2)), c.secondPut);
            EXPECT_EQ(d.Count(), c.entries);
            EXPECT_EQ(Tracked::live, c.entries);  // a replaced value is deleted
            EXPECT_EQ(keys(d), c.keys);
            EXPECT_EQ(d.Get("NAME")->v, 2);
            EXPECT_EQ(checkTree(d), "");
        }
        // The inner block has ended by now, so zero shows that the dictionary's destructor
        // released the values still stored in it.
        EXPECT_EQ(Tracked::live, 0);
    }
}

TEST(ZoDictModes, AdjustKeyTrimsThenLowers) {
    ZoDictS d(CaseInsensitiveTrimmed);
    EXPECT_EQ(d.AdjustKey(" \t Mixed Case\r\n"), "mixed case");
    EXPECT_EQ(d.AdjustKey(""), "");
    EXPECT_EQ(d.AdjustKey("  "), "");
    ZoDictS cs(CaseSensitive);
    EXPECT_EQ(cs.AdjustKey(" Key "), " Key ");
    cs.Put("Key", "1");
    cs.Put("key", "2");
    // Both keys survive as separate entries, 'K' (0x4B) ahead of 'k' (0x6B).
    EXPECT_EQ(keys(cs), "Key|key");
    ZoDictS ci(CaseInsensitive);
    EXPECT_EQ(ci.AdjustKey(" Key\xC4 "), " key\xC4 ");  // ASCII letters only
}

TEST(ZoDictModes, LookupsMatchAModelOfAdjustedKeys) {
    // So few characters, differing mainly in case and white space, make distinct raw keys often
    // meet in one adjusted key. The array has no terminator, so sizeof below is the number of
    // letters.
    const char alphabet[] = {'a', 'B', ' ', '\t', 'b', 'A'};
    std::mt19937 rng(5);
    for (ZoDictionaryMode mode : {CaseInsensitive, CaseSensitive, CaseInsensitiveTrimmed, CaseSensitiveTrimmed}) {
        bool shift = mode == CaseInsensitive || mode == CaseInsensitiveTrimmed;
        bool trim = mode == CaseInsensitiveTrimmed || mode == CaseSensitiveTrimmed;
        // A separate statement of the key rules, against which the dictionary is judged. With
        // trimming and lowering on, "\tB a " becomes "b a": the inner space stays. An all-white
        // key is emptied by the first loop, and the second then has nothing to do.
        auto adjust = [&](std::string s) {
            if (trim) {
                auto white = [](char c) { return c == ' ' || c == '\t'; };
                while (!s.empty() && white(s.back()))
                    s.pop_back();
                size_t i = 0;
                while (i < s.size() && white(s[i]))
                    ++i;
                s.erase(0, i);
            }
            if (shift)
                for (char& c : s)
                    if (c >= 'A' && c <= 'Z')
                        c = char(c + 32);
            return s;
        };
        ZoDictS d(mode);
        std::map<std::string, std::string> model;
        // Stems put keys past the eight bytes that nodes keep of a key, and
        // past the longest key that a lookup lower-cases on the stack.
        const std::string stems[] = {"", "", "Shared Stem:", std::string(125, 'Q')};
        // Each stem gets 0 to 4 more characters, so keys are 0 to 4, 12 to 16 or 125 to 129 bytes
        // long. The empty stem is listed twice to make short keys common, which gives
        // replacements, removals and hits as well as misses.
        for (int step = 0; step < 3000; ++step) {
            std::string k = stems[rng() % 4];
            for (unsigned n = rng() % 5; n > 0; --n)
                k += alphabet[rng() % sizeof alphabet];
            std::string v = std::to_string(step);
            switch (rng() % 3) {
            case 0:
                // The expected result must be taken before the model is updated; afterwards the
                // key would be present every time and the answer would be 0.
                ASSERT_EQ(d.Put(k.c_str(), v.c_str()), model.count(adjust(k)) ? 0 : 1);
                model[adjust(k)] = v;
                break;
            case 1:
                ASSERT_EQ(d.Remove(k.c_str()), int(model.erase(adjust(k))));
                break;
            default: {
                auto it = model.find(adjust(k));
                // Stored values are step numbers and so not empty, which lets an empty result
                // stand for a missing key without ambiguity.
                ASSERT_EQ(d[k.c_str()], it == model.end() ? "" : it->second.c_str());
            }
            }
        }
        ASSERT_EQ(d.Count(), int32_t(model.size()));
        int32_t i = 1;
        for (auto& [k, v] : model) {
            const String* sk;
            const String* sv;
            // Positions start at 1. The model iterates in byte order too, so walking both side by
            // side checks order as well as content; as_const picks the overload that yields const
            // pointers.
            std::as_const(d).KeyValAt(i++, sk, sv);
            ASSERT_EQ(*sk, k.c_str());
            ASSERT_EQ(*sv, v.c_str());
        }
        EXPECT_EQ(checkTree(d), "");
    }
}

// Keys already in key form skip the adjustment only while AdjustKey is the
// library's: a derived dictionary's own adjustment rules every key.
TEST(ZoDictModes, ADerivedAdjustKeyIsAppliedToEveryKey) {
    struct Dashless : ZoDictS {
        Dashless() : ZoDictS(CaseInsensitive) {}
        String AdjustKey(const String& Key) const override {
            String k = ZoDictS::AdjustKey(Key);
            // String positions run from 1 to len() inclusive.
            for (uint16_t i = 1; i <= k.len(); ++i)
                if (k.get(i) == '-')
                    k.set(i, '_');
            return k;
        }
    } d;
    EXPECT_EQ(d.Put("a-b", "1"), 1);
    // "A_B" is lowered to "a_b", the form "a-b" was stored under, so this replaces the entry
    // instead of adding one.
    EXPECT_EQ(d.Put("A_B", "2"), 0);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(keys(d), "a_b");
    EXPECT_EQ(d["a-b"], "2");
    // The String overload of Get has to go through the override just as the C string lookup above
    // does.
    ASSERT_NE(d.Get(String("a-b")), nullptr);
    EXPECT_EQ(d.Remove("a-b"), 1);
    EXPECT_EQ(d.Count(), 0);

    // The same key in an unmodified dictionary keeps its dash, so the underscore above came from
    // the override alone.
    ZoDictS plain(CaseInsensitive);
    plain.Put("a-b", "1");
    EXPECT_EQ(keys(plain), "a-b");
    EXPECT_EQ(plain["A-B"], "1");
}

// The dictionaries search in byte order without calling compare; a class
// that replaces compare is searched through it.
TEST(ZoDictModes, ADerivedCompareOrdersEverySearch) {
    struct DescendingS : ZoDictS {
        DescendingS() : ZoDictS(CaseInsensitive) {}
        // Swapping the arguments reverses the order. A search that went by plain byte order would
        // turn the wrong way in this tree and miss keys that are there.
        int compare(void* a, void* b) const override { return ZoDictS::compare(b, a); }
    } s;
    struct DescendingI : ZoDictI<int> {
        DescendingI() : ZoDictI<int>(CaseInsensitive) {}
        int compare(void* a, void* b) const override { return ZoDictI<int>::compare(b, a); }
    } n;
    const char* ks[] = {"m", "c", "x", "a", "q", "f", "z", "b"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s.Put(ks[i], "v"), 1);
        // Each value is its key's index in ks, which explains the later results: "b" gives 7 and
        // "z" gives 6, while "q" (4) is overwritten with 40.
        EXPECT_EQ(n.Put(ks[i], int16_t(i)), 1);
    }
    EXPECT_EQ(s.Put("Q", "replaced"), 0);
    EXPECT_EQ(n.Put("Q", int16_t(40)), 0);
    EXPECT_EQ(keys(s), "z|x|q|m|f|c|b|a");
    EXPECT_EQ(keys(n), "z|x|q|m|f|c|b|a");
    EXPECT_EQ(s["q"], "replaced");
    EXPECT_EQ(n["q"], 40);
    EXPECT_EQ(n.Get("B", -1), 7);
    EXPECT_EQ(s.Get(String("k")), nullptr);
    EXPECT_EQ(s.Remove("a"), 1);
    EXPECT_EQ(n.Remove("a"), 1);
    // Extract removes the entry but hands its value to the caller, who must delete it. The integer
    // dictionary returns the number itself, so there is nothing to free.
    String* z = s.Extract("Z");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(*z, "v");
    delete z;
    EXPECT_EQ(n.Extract("z"), 6);
    EXPECT_EQ(keys(s), "x|q|m|f|c|b");
    EXPECT_EQ(keys(n), "x|q|m|f|c|b");
    EXPECT_EQ(checkTree(s), "");
    EXPECT_EQ(checkTree(n), "");
}

TEST(ZoDictModes, CompareIsStringCompareOfTheKeys) {
    ZoDictS d(CaseSensitive);
    // The pairs differ inside, at the end of and beyond the first eight and sixteen bytes, or are
    // prefixes of each other. "\xe9" against "e" tests bytes above 0x7F: 233 is greater than 101
    // unsigned, but would be less as a signed char.
    struct Case {
        const char *a, *b;
    } cases[] = {{"abc", "abd"},
                 {"abd", "abc"},
                 {"ab", "abc"},
                 {"abc", "ab"},
                 {"", "a"},
                 {"same", "same"},
                 {"0123456789abcdefX", "0123456789abcdefY"},  // past the first sixteen bytes
                 {"0123456789abcdef", "0123456789abcdefg"},
                 {"\xe9", "e"},
                 {"abcdefgh1", "abcdeFgh1"},  // within the first eight bytes
                 {"abcdefgh", "abcdefgi"},
                 {"abcdefg\xff", "abcdefg\x01"}};
    for (const Case& c : cases) {
        String a(c.a), b(c.b);
        // The results must be equal, not merely agree in sign.
        EXPECT_EQ(d.compare(&a, &b), a.compare(b, 1)) << c.a << " / " << c.b;
    }
}

TEST(ZoDictGlue, KeysInOrderWithGlueBetween) {
    ZoDictS d(CaseInsensitive);
    EXPECT_EQ(d.GlueKeys(","), "");
    d.Put("b", "2");
    d.Put("a", "1");
    d.Put("C", "3");
    EXPECT_EQ(d.GlueKeys(","), "a,b,c");
    EXPECT_EQ(d.GlueKeys(""), "abc");
}

TEST(ZoDictS, LookupNeverFails) {
    ZoDictS d(CaseInsensitiveTrimmed);
    // Comparing addresses shows that a miss returns the shared empty String itself, not a
    // temporary that would leave the reference dangling.
    EXPECT_EQ(&d["absent"], &String::EmptyString);
    d.Put(" Key ", "value");
    EXPECT_EQ(d["KEY"], "value");
    EXPECT_EQ(d.Get("key", String("dflt")), "value");
    EXPECT_EQ(d.Get("nokey", String("dflt")), "dflt");
}

TEST(ZoDictS, AppendJoinsWithTheSeparator) {
    ZoDictS d(CaseInsensitive);
    EXPECT_EQ(d.Append("k", "x", ";"), 1);
    EXPECT_EQ(d.Append("K", "y", ";"), 0);
    EXPECT_EQ(d["k"], "x;y");
    // The argument refers to the very String being extended, so Append must cope with its source
    // changing or moving as the target grows.
    EXPECT_EQ(d.Append("k", d["k"], "+"), 0);  // the value appended to itself
    EXPECT_EQ(d["k"], "x;y+x;y");
    EXPECT_EQ(d.Count(), 1);
}

TEST(ZoDictS, PopHandsOutTheSmallestEntry) {
    ZoDictS d(CaseInsensitive);
    // The stale contents prove that Pop clears both outputs when there is nothing to pop.
    String k("stale"), v("stale");
    EXPECT_EQ(d.Pop(&k, &v), 0);
    EXPECT_EQ(k, "");
    EXPECT_EQ(v, "");
    d.Put("B", "2");
    d.Put("a", "1");
    EXPECT_EQ(d.Pop(&k, &v), 1);
    EXPECT_EQ(k, "a");
    EXPECT_EQ(v, "1");
    // Either output may be null; the entry is removed all the same.
    EXPECT_EQ(d.Pop(nullptr, nullptr), 1);
    EXPECT_TRUE(d.IsEmpty());
}

TEST(ZoDictS, MergeWithCopiesInThisDictionarysKeyForm) {
    ZoDictS a(CaseInsensitive), b(CaseSensitive);
    a.Put("one", "a1");
    a.Put("two", "a2");
    b.Put("Two", "b2");
    b.Put("Three", "b3");
    // "Two" is lowered to "two" and overwrites "a2", while "Three" is added as "three", giving
    // three entries rather than four. The source keeps its own keys and order.
    a.MergeWith(b);
    EXPECT_EQ(keys(a), "one|three|two");
    EXPECT_EQ(a["TWO"], "b2");
    EXPECT_EQ(a["three"], "b3");
    EXPECT_EQ(keys(b), "Three|Two");
    EXPECT_EQ(checkTree(a), "");
}

TEST(ZoDictS, PutThatRunsOutOfMemoryLeavesTheDictionary) {
    ZoDictS d(CaseInsensitiveTrimmed);
    d.Put("a", "1");
    d.Put("b", "2");
    {
        NodeSlotHog hog(0);
        // Armed right before Put so that the failure falls inside it.
        hostFailNextAllocs(1);
        try {
            d.Put("c", "3");
            ADD_FAILURE() << "no error";
        } catch (const ZoErr& e) {
            EXPECT_STREQ(e.msg().CString(), "Out of memory");
        }
        // ADD_FAILURE does not leave the function, so this disarms the failure on both paths
        // before the checks below run.
        hostFailNextAllocs(0);
    }
    EXPECT_EQ(keys(d), "a|b");
    EXPECT_EQ(checkTree(d), "");
}

TEST(ZoDictTyped, ValuesOfAClassType) {
    ZoDict<Tracked>* d = new ZoDict<Tracked>(CaseInsensitiveTrimmed, 1);
    Tracked kept(7);
    // Passing a pointer stores that very object, while passing a reference stores a copy. Hence
    // two live objects: kept and the copy under "copied".
    EXPECT_EQ(d->Put("given", &kept), 1);
    EXPECT_EQ(d->Put("copied", kept), 1);
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_EQ(d->Get(" GIVEN "), &kept);
    EXPECT_EQ(d->Get("absent"), nullptr);
    EXPECT_EQ((*d)["Copied"]->v, 7);
    EXPECT_EQ(d->Get("absent", Tracked(1)).v, 1);

    // kept lives on the stack, so it must be taken out before the dictionary is destroyed, or the
    // dictionary would delete an object that was not allocated with new.
    Tracked* out = d->Extract("given");
    EXPECT_EQ(out, &kept);  // the caller owns it again
    EXPECT_EQ(d->Remove("given"), 0);

    String key;
    Tracked* v;
    d->Put("b", Tracked(2));
    EXPECT_EQ(d->Pop(&key, v), 1);
    EXPECT_EQ(key, "b");
    EXPECT_EQ(v->v, 2);
    delete v;

    try {
        ZoDict<Tracked> other(CaseInsensitiveTrimmed, 1);
        // "copied" is still in the source, so the merge has a value to copy and throws, because
        // this class type has no copyVal.
        other.MergeWith(*d);
        ADD_FAILURE() << "no error";
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "copyVal undefined");
    }

    ZoDictBase* base = d;
    // del destroys the dictionary through its base, along with the "copied" value, so d must not
    // be used or deleted afterwards. The one live object left is kept.
    base->del();
    EXPECT_EQ(Tracked::live, 1);
}

TEST(ZoDictTyped, DictionaryOfDictionaries) {
    ZoDict<ZoDictS> sections(CaseInsensitiveTrimmed, 1);  // values that cannot be copied
    sections.Put("Main", new ZoDictS(CaseInsensitiveTrimmed));
    // Each level adjusts its own key: " MAIN " finds the section, then "Key" is stored as "key"
    // inside it.
    sections.Get(" MAIN ")->Put("Key", "value");
    EXPECT_EQ((*sections.Get("main"))["key"], "value");
    EXPECT_EQ(sections.GlueKeys(","), "main");
}

// The lines of an INI section are kept under keys that point into the lines
// themselves: such a dictionary owns its values only.
struct BorrowedKeys : ZoDict<String> {
    BorrowedKeys() : ZoDict<String>(CaseInsensitiveTrimmed, 0, 1) {}
    // The caller's own String becomes the key, so it must already be in adjusted form and must
    // outlive the entry.
    void putBorrowed(String* key, const String& val) { ZoBTreeBase::Put(key, new String(val)); }
};

TEST(ZoDictTyped, PopCopiesAKeyItDoesNotOwn) {
    // Declared before the dictionary and therefore destroyed after it, as a borrowed key requires.
    String line("alpha");
    BorrowedKeys d;
    d.putBorrowed(&line, "1");
    String key;
    String* v;
    EXPECT_EQ(d.Pop(&key, v), 1);
    EXPECT_EQ(key, "alpha");
    // Pop must not move the text out of a borrowed key: the line still belongs to its owner.
    EXPECT_EQ(line, "alpha");
    delete v;
}

TEST(ZoDictI, IntegersInTheValuePointer) {
    ZoDictI<int> d(CaseInsensitiveTrimmed);
    // Zero is a real value here: the entry counts, and Get("x", 7) returns 0 rather than the
    // default. Without a default, a stored 0 and a missing key look alike.
    EXPECT_EQ(d.Put("x", 0), 1);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Get("X"), 0);
    EXPECT_EQ(d.Get("x", 7), 0);
    EXPECT_EQ(d.Get("absent"), 0);
    EXPECT_EQ(d.Get("absent", 7), 7);
    EXPECT_EQ(d.Put(" Y ", -5), 1);
    EXPECT_EQ(d.Put("z", INT16_MAX), 1);
    EXPECT_EQ(d["y"], -5);
    EXPECT_EQ(d.At(3), INT16_MAX);

    const String* k;
    int16_t v;
    d.KeyValAt(2, k, &v);
    EXPECT_EQ(*k, "y");
    EXPECT_EQ(v, -5);

    ZoDictI<int> e(CaseInsensitiveTrimmed);
    e.Put("w", 9);
    // Unlike the class values above, integers can be merged.
    e.MergeWith(d);
    EXPECT_EQ(keys(e), "w|x|y|z");
    EXPECT_EQ(e["z"], INT16_MAX);

    EXPECT_EQ(d.Extract("Y"), -5);
    EXPECT_EQ(d.Extract("y"), 0);
    String pk;
    EXPECT_EQ(d.Pop(&pk, &v), 1);
    EXPECT_EQ(pk, "x");
    EXPECT_EQ(v, 0);
    EXPECT_EQ(d.Count(), 1);
}

// Range-for yields the adjusted keys in byte order with their values.
TEST(ZoDictIterate, EveryKindYieldsKeysInOrderWithTheirValues) {
    std::mt19937 rng(5);
    ZoDict<Tracked> d(CaseInsensitive, 1);
    ZoDictS ds(CaseSensitive);
    ZoDictI<int> di(CaseInsensitiveTrimmed);
    std::map<std::string, int> model;
    for (int i = 0; i < 300; ++i) {
        // One to three letters from 'a' to 'f' allow 6 + 36 + 216 = 258 keys, so 300 rounds are
        // certain to repeat some and exercise replacement.
        std::string k(1 + rng() % 3, 'a');
        for (char& c : k)
            c = char('a' + rng() % 6);
        const int v = int(rng() % 1000) - 500;
        // Each dictionary gets the key in a shape its mode reduces to k: upper case, unchanged or
        // padded. All three can then be compared with one model.
        d.Put(String(k.c_str()).upper(), Tracked(v));
        ds.Put(k.c_str(), String(v));
        di.Put((" " + k + " ").c_str(), int16_t(v));
        model[k] = v;
    }
    for (const auto& [k, v] : model)
        if (v % 3 == 0) {
            d.Remove(k.c_str());
            ds.Remove(k.c_str());
            di.Remove(k.c_str());
        }
    // Erased in a second pass, since erasing during the range-for above would invalidate its
    // iterator.
    for (auto it = model.begin(); it != model.end();)
        it = it->second % 3 == 0 ? model.erase(it) : std::next(it);

    // Maps sort whatever they are given, so these check the pairs alone; the order of iteration is
    // checked through glued below.
    std::map<std::string, int> got, gotS, gotI;
    for (auto [key, value] : d)
        got.emplace(str(key), value->v);
    for (const auto& item : std::as_const(ds))
        gotS.emplace(str(item.key), item.value->atoi());
    for (auto [key, value] : di)
        gotI.emplace(str(key), value);
    EXPECT_EQ(got, model);
    EXPECT_EQ(gotS, model);
    EXPECT_EQ(gotI, model);

    // In the order of the stored keys, as GlueKeys lists them.
    String glued;
    for (auto [key, value] : ds)
        glued << (glued.empty() ? "" : "|") << key;
    EXPECT_EQ(str(glued), keys(ds));

    ZoDictS empty(CaseSensitive);
    EXPECT_TRUE(empty.begin() == empty.end());
}

}  // namespace
