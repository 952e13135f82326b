// StringList: parsing and gathering, the queue, moving and merging runs of
// links, and the stable relinking sort.
#include "strlist.h"

#include "zoerr.h"

#include "fail_nothrow_new.h"
#include "hostmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
using Items = std::vector<std::string>;

// Returns the contents from head to tail. Pop consumes what it reads, so the loop drains a private
// copy, owned by the unique_ptr, and l stays intact. Taking each string with its length keeps zero
// bytes that a plain C string would lose.
Items items(const StringList& l) {
    Items out;
    std::unique_ptr<StringList> copy(l.Copy());
    String s;
    while (copy->Pop(s))
        out.push_back(std::string(s.CString(), s.len()));
    return out;
}

// Appends through the virtual Add, so a subclass's override is used, and hands back l so that a
// call such as Gather, Merge or Sort can follow in the same expression. Items already in l stay.
StringList& fill(StringList& l, const Items& from) {
    for (const std::string& s : from)
        l.Add(String(s.data(), uint16_t(s.size())));
    return l;
}

// A list whose links the tests can walk: checks count, tail and termination.
struct Probe : StringList {
    void expectSound() const {
        int32_t n = 0;
        const StringLink* last = nullptr;
        for (const StringLink* k = itsNose; k; k = k->itsNext, ++n)
            last = k;
        EXPECT_EQ(n, itsCount);
        EXPECT_EQ(last, itsTail);
        EXPECT_EQ(itsNose == nullptr, itsCount == 0);
    }
};
void expectSound(const Probe& l) { l.expectSound(); }
}  // namespace

TEST(StringListParse, Table) {
    struct Case {
        std::string text, delim;
        Items want;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b"}},
        {",a", ",", {"", "a"}},
        {",", ",", {""}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {" a , b ", ",", {" a ", " b "}},
        {"k=>v=>=>w", "=>", {"k", "v", "", "w"}},
        {" x  y ", "", {"x", "y"}},
        {"\tone\r\ntwo\x01three", "", {"one", "two", "three"}},
        {"   ", "", {}},
        {"", "", {}},
        {std::string("a\0b", 3), "", {"a", "b"}},
        {std::string("a\0b", 3), std::string("\0", 1), {"a", "b"}},
    };
    // A trailing delimiter opens no further field, so "a,b," gives two items, but a leading or
    // doubled one yields an empty item. With an empty delimiter, runs of blanks and control bytes,
    // zero included, separate the words and yield no empty items.
    for (const Case& c : cases) {
        Probe l;
        // This item must be gone afterwards: Parse replaces the contents and does not append to
        // them.
        l.Add("stale");
        l.Parse(String(c.text.data(), uint16_t(c.text.size())), String(c.delim.data(), uint16_t(c.delim.size())));
        EXPECT_EQ(items(l), c.want) << "[" << c.text << "] by [" << c.delim << "]";
        expectSound(l);
    }
}

TEST(StringListParse, TextMayBeOneOfItsOwnItems) {
    Probe m;
    m.Add("x;y").Add(";");
    StringLink* first = m.PopLink();
    StringLink* delim = m.PopLink();
    m.AddLink(first);
    m.AddLink(delim);
    // Both arguments refer to strings that the first step destroys.
    m.Parse(first->itsString, delim->itsString);
    EXPECT_EQ(items(m), (Items{"x", "y"}));
}

TEST(StringListGather, Table) {
    struct Case {
        Items in;
        const char* delim;
        const char* want;
    } cases[] = {
        {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"a"}, ", ", "a"},
        {{}, ", ", ""},
        {{"", ""}, "-", "-"},
        {{"a", "b"}, "", "ab"},
    };
    for (const Case& c : cases) {
        Probe l;
        EXPECT_EQ(fill(l, c.in).Gather(c.delim), c.want);
    }
    // 700 items of 100 bytes and 699 commas come to 70699 bytes, more than a 16-bit length can
    // express, so Gather has to cut. Position 101 counts from 1 and is the first comma.
    Probe big;
    for (int i = 0; i < 700; ++i)
        big.Add(String('x', 100));
    String g = big.Gather(",");
    EXPECT_EQ(g.len(), String::MaxLength);
    EXPECT_EQ(g.get(101), ',');
}

TEST(StringListQueue, AddPopHasClear) {
    Probe l;
    String s("unchanged");
    // Pop on an empty list returns 0 and also empties its target, so the old text cannot pass for
    // an item.
    EXPECT_EQ(l.Pop(s), 0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(l.PopLink(), nullptr);
    EXPECT_TRUE(l.Empty());
    EXPECT_TRUE(l.IsEmpty());

    l.Add("x").Add("y").Add("Abc");
    EXPECT_EQ(l.Length(), 3);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Has("Abc"), 1);
    EXPECT_EQ(l.Has("abc"), 0);
    EXPECT_EQ(l.Pop(s), 1);
    EXPECT_EQ(s, "x");
    EXPECT_EQ(items(l), (Items{"y", "Abc"}));
    expectSound(l);

    // PopLink hands over the link with itsNext cleared. AddLink takes it back at the tail, which
    // is why "y" ends up behind "Abc"; a null link changes nothing.
    StringLink* head = l.PopLink();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->itsString, "y");
    EXPECT_EQ(head->itsNext, nullptr);
    l.AddLink(head);
    l.AddLink(nullptr);
    EXPECT_EQ(items(l), (Items{"Abc", "y"}));
    expectSound(l);

    EXPECT_EQ(&l.Clear(), &l);
    EXPECT_TRUE(l.Empty());
    expectSound(l);
    l.Add("again");
    EXPECT_EQ(items(l), (Items{"again"}));
}

TEST(StringListAppend, Table) {
    struct Case {
        Items mine, other;
        int32_t limit;
        Items wantMine, wantOther;
    } cases[] = {
        {{"a"}, {"b", "c", "d"}, 2, {"a", "b", "c"}, {"d"}},
        {{"a"}, {"b", "c", "d"}, -1, {"a", "b", "c", "d"}, {}},
        {{"a"}, {"b", "c"}, 5, {"a", "b", "c"}, {}},
        {{"a"}, {"b"}, 0, {"a"}, {"b"}},
        {{}, {"b", "c"}, -1, {"b", "c"}, {}},
        {{}, {"b", "c"}, 1, {"b"}, {"c"}},
        {{"a"}, {}, -1, {"a"}, {}},
    };
    // limit caps how many links move from the head of other: with 2, "b" and "c" move and "d"
    // stays. A limit of -1 moves the whole list, 0 moves nothing, and one beyond the length, such
    // as 5 for two items, moves what there is.
    for (const Case& c : cases) {
        Probe mine, other;
        fill(mine, c.mine);
        fill(other, c.other);
        mine.Append(&other, c.limit);
        EXPECT_EQ(items(mine), c.wantMine) << c.limit;
        EXPECT_EQ(items(other), c.wantOther) << c.limit;
        expectSound(mine);
        expectSound(other);
        mine.Add("z");  // the tail is still right after a splice
        EXPECT_EQ(items(mine).back(), "z");
    }
}

TEST(StringListAppend, ItselfAndNull) {
    Probe l;
    fill(l, {"a", "b", "c"});
    l.Append(nullptr);
    EXPECT_EQ(l.Length(), 3);
    // A list cannot give its links to itself, so self-append adds copies of the items it had at
    // the start: three become six here, and a limit of 2 adds just "a" and "b".
    l.Append(&l, -1);
    EXPECT_EQ(items(l), (Items{"a", "b", "c", "a", "b", "c"}));
    expectSound(l);
    Probe m;
    fill(m, {"a", "b", "c"});
    m.Append(&m, 2);
    EXPECT_EQ(items(m), (Items{"a", "b", "c", "a", "b"}));
    expectSound(m);
}

TEST(StringListMerge, Table) {
    struct Case {
        Items mine, other, want;
    } cases[] = {
        {{"a", "c"}, {"b", "d"}, {"a", "b", "c", "d"}},
        {{}, {"b", "d"}, {"b", "d"}},
        {{"a", "c"}, {}, {"a", "c"}},
        {{"x", "y"}, {"a", "b"}, {"a", "b", "x", "y"}},
        {{"B", "b"}, {"a", "c"}, {"B", "a", "b", "c"}},
    };
    // Both inputs are sorted by byte value, upper case before lower, so "B" precedes "a". The
    // links move rather than being copied, which leaves other empty.
    for (const Case& c : cases) {
        Probe mine, other;
        fill(mine, c.mine);
        fill(other, c.other);
        mine.Merge(&other);
        EXPECT_EQ(items(mine), c.want);
        EXPECT_TRUE(other.Empty());
        expectSound(mine);
        expectSound(other);
    }
}

TEST(StringListMerge, ThisListsItemsComeFirstAmongEquals) {
    Probe mine, other;
    mine.Add("k").Add("m");
    other.Add("k").Add("m");
    // Tell the equal items apart by the links they live in.
    std::vector<const StringLink*> mineLinks, otherLinks;
    {
        // Popped in order and added back in the same order, so both lists are unchanged while the
        // four addresses are now known.
        StringLink* a = mine.PopLink();
        StringLink* b = mine.PopLink();
        mineLinks = {a, b};
        mine.AddLink(a);
        mine.AddLink(b);
        StringLink* c = other.PopLink();
        StringLink* d = other.PopLink();
        otherLinks = {c, d};
        other.AddLink(c);
        other.AddLink(d);
    }
    mine.Merge(&other);
    std::vector<const StringLink*> order;
    while (StringLink* k = mine.PopLink()) {
        order.push_back(k);
        delete k;
    }
    EXPECT_EQ(order, (std::vector<const StringLink*>{mineLinks[0], otherLinks[0], mineLinks[1], otherLinks[1]}));
    Probe self;
    // Merging a list with itself doubles each item in place, and the result is still sorted.
    fill(self, {"a", "b"}).Merge(&self);
    EXPECT_EQ(items(self), (Items{"a", "a", "b", "b"}));
}

TEST(StringListSort, Table) {
    struct Case {
        Items in, want;
    } cases[] = {
        {{}, {}},
        {{"x"}, {"x"}},
        {{"b", "a"}, {"a", "b"}},
        {{"b", "B", "a", "b"}, {"B", "a", "b", "b"}},
        {{"abc", "ab", "abd", "", "a"}, {"", "a", "ab", "abc", "abd"}},
        {{"\xFF", "\x01", "z"}, {"\x01", "z", "\xFF"}},
    };
    // Bytes compare as unsigned values, so "\xFF" comes after "z", and a prefix comes before the
    // longer text: "ab", "abc", "abd".
    for (const Case& c : cases) {
        Probe l;
        fill(l, c.in).Sort();
        EXPECT_EQ(items(l), c.want);
        expectSound(l);
    }
}

// Against std::stable_sort on many lengths: the same links in the same order,
// so equal items keep their order and no string was copied.
TEST(StringListSort, StableRelinkingAgainstStdStableSort) {
    std::mt19937 rng(7);
    for (int n : {2, 3, 5, 8, 13, 64, 100, 257, 1000, 4097}) {
        Probe l;
        std::vector<std::pair<std::string, const StringLink*>> ref;
        for (int i = 0; i < n; ++i) {
            // One to three letters out of four allow just 4 + 16 + 64 = 84 different strings, so
            // the lengths from 100 upwards must contain equal items.
            std::string s(1 + rng() % 3, 'a');
            for (char& ch : s)
                ch = char('a' + rng() % 4);
            StringLink* link = new StringLink(String(s.c_str()));
            ref.push_back({s, link});
            l.AddLink(link);
        }
        // The comparison ignores the link address; comparing whole pairs would order equal strings
        // by address and hide their insertion order.
        std::stable_sort(ref.begin(), ref.end(), [](auto& a, auto& b) { return a.first < b.first; });
        l.Sort();
        expectSound(l);
        // Fatal on a mismatch, because the loop below indexes ref once per popped link.
        ASSERT_EQ(l.Length(), n);
        std::size_t i = 0;
        while (StringLink* k = l.PopLink()) {
            EXPECT_EQ(k, ref[i].second) << "n=" << n << " at " << i;
            ++i;
            delete k;
        }
    }
}

TEST(StringListIterate, RangeForReadsHeadToTail) {
    StringList l;
    EXPECT_TRUE(l.begin() == l.end());
    fill(l, {"c", "", "a"});
    Items seen;
    for (const String& s : l)
        seen.push_back(std::string(s.CString(), s.len()));
    EXPECT_EQ(seen, (Items{"c", "", "a"}));
    l.Sort();
    auto it = l.begin();
    EXPECT_EQ(it->len(), 0);
    EXPECT_STREQ((*++it).CString(), "a");
    EXPECT_EQ(std::distance(l.begin(), l.end()), 3);
}

TEST(StringListCopy, IndependentCopies) {
    Probe l;
    fill(l, {"a", "b"});
    std::unique_ptr<StringList> c(l.Copy());
    l.Clear();
    EXPECT_EQ(items(*c), (Items{"a", "b"}));
    EXPECT_EQ(c->Length(), 2);
}

// A client's list class sees its own Add called for every parsed field.
TEST(StringListVirtual, ParseAndCopyGoThroughAdd) {
    struct Upper : StringList {
        int adds = 0;
        StringList& Add(const String& S) override {
            ++adds;
            // Calls the base version by name; a plain Add would recurse.
            return StringList::Add(S.upper());
        }
        ~Upper() override { Clear(); }
    } u;
    u.Parse("a,b,c", ",");
    EXPECT_EQ(u.adds, 3);
    EXPECT_EQ(items(u), (Items{"A", "B", "C"}));
    // Add is virtual, so a call through the base pointer stores "D", not "d".
    StringList* base = &u;
    base->Add("d");
    EXPECT_EQ(u.Has("D"), 1);
}

// Running out of memory surfaces as "Out of memory" and loses no item.
TEST(StringListMemory, ExhaustionRaisesOutOfMemoryAndKeepsTheItems) {
    auto expectOutOfMemory = [](auto&& action) {
        try {
            action();
            ADD_FAILURE() << "no error";
        } catch (const ZoErr& e) {
            EXPECT_STREQ(e.msg().CString(), "Out of memory");
        }
    };
    Probe l;
    l.Add(String('x', 5000)).Add("b");  // the first item has a chunk of its own
    String s;
    hostFailNextAllocs(1);
    expectOutOfMemory([&] { l.Pop(s); });  // no room for the head item in s
    // Turned off before the checks, since items() has to copy the list.
    hostFailNextAllocs(0);
    EXPECT_EQ(l.Length(), 2);
    expectSound(l);
    EXPECT_TRUE(items(l).front() == std::string(5000, 'x'));

    // The flag is raised separately before each action. Add and Copy report the failed allocation
    // by throwing; since Copy throws, the delete around it is not reached.
    failNextNothrowNew = true;
    expectOutOfMemory([&] { l.Add("c"); });
    failNextNothrowNew = true;
    expectOutOfMemory([&] { delete l.Copy(); });
    EXPECT_EQ(l.Length(), 2);
    expectSound(l);

    // Without its work lists Sort leaves the list as it is.
    Probe unsorted;
    fill(unsorted, {"c", "a", "b"});
    failNextNothrowNew = true;
    // Unlike Add and Copy, Sort does not throw when its allocation fails; the order simply stays
    // c, a, b.
    unsorted.Sort();
    EXPECT_EQ(items(unsorted), (Items{"c", "a", "b"}));
}
