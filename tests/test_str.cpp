// String core and its buffer storage: construction, numbers, assignment and
// appending with their buffer identity rules, comparison, access, StringBuf.
#include "str.h"

#include "chunkset.h"
#include "zoerr.h"

#include "hostmem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <exception>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Clients put Strings in classes of their own, exception types among them.
struct ClientError : std::exception {
    String why;
};
static_assert(std::is_nothrow_destructible<String>::value && std::is_nothrow_destructible<ClientError>::value);

namespace {
std::string text(const String& s) { return std::string(s.CString(), s.len()); }
}  // namespace

TEST(StringCore, EmptyStringsUseNoBuffer) {
    const char* none = nullptr;
    for (const String& s : {String(), String(none), String(""), String("abc", 0), String('x', 0)}) {
        EXPECT_EQ(s.len(), 0);
        EXPECT_TRUE(s.empty());
        EXPECT_FALSE(s.exists());
        EXPECT_EQ(static_cast<const void*>(s.CString()), ChunkSetType::EmptyBuf);
    }
    EXPECT_EQ(static_cast<const void*>(String::EmptyString.CString()), ChunkSetType::EmptyBuf);
    EXPECT_STREQ(String::EmptyString.C(), "");
}

// Short texts are copied in pieces that overlap, differently below 4, 8 and
// 16 bytes: every length around those steps keeps every byte, and a copy
// ends its text with a zero even where its source has none (StringBuf).
TEST(StringCore, BuildingAndCopyingKeepEveryByteAtEveryLength) {
    char source[41];
    for (int i = 0; i < 40; ++i)
        source[i] = char('A' + i);
    for (uint16_t n = 0; n <= 40; ++n) {
        const std::string want(source, n);
        source[n] = 0;
        const String built(static_cast<const char*>(source)), counted(source, n), copy(built);
        for (const String* s : {&built, &counted, &copy}) {
            EXPECT_EQ(text(*s), want) << n;
            EXPECT_EQ(s->CString()[n], 0) << n;
        }
        source[n] = char('A' + n);
    }
    StringBuf b(10);
    std::memcpy(b.buf(), "abcdefghij", 10);
    b.shrinkTo(7);
    const String copy(b.s());
    EXPECT_STREQ(copy.C(), "abcdefg");
}

TEST(StringCore, KeepsEmbeddedZeros) {
    String s("a\0b", 3);
    EXPECT_EQ(s.len(), 3);
    EXPECT_EQ(s.get(2), 0);
    EXPECT_EQ(s.compare("a", 1), 1);
    EXPECT_EQ(s.CString()[3], 0);
    EXPECT_EQ(text(String('z', 4)), "zzzz");
}

TEST(StringCore, IntegersPrintTheirExactValue) {
    struct Case {
        String s;
        const char* want;
    } cases[] = {
        {String(-5), "-5"},
        {String(short(-32768)), "-32768"},
        {String(0), "0"},
        {String(4294967295UL), "4294967295"},
        {String(-2147483648L), "-2147483648"},
        {String(LLONG_MIN), "-9223372036854775808"},
        {String(ULLONG_MAX), "18446744073709551615"},
        {String((unsigned short)65535), "65535"},
        {String(123456789u), "123456789"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.s), c.want);
}

TEST(StringCore, LongTextsAreCutAtTheLimit) {
    std::string big(70000, 'q');
    String s(big.c_str());
    EXPECT_EQ(s.len(), String::MaxLength);
    String grown('a', 64000);
    grown << String('b', 1000);
    EXPECT_EQ(grown.len(), String::MaxLength);
    EXPECT_EQ(grown.get(String::MaxLength), 'b');
    EXPECT_EQ(grown.CString()[String::MaxLength], 0);
    grown << "more";
    EXPECT_EQ(grown.len(), String::MaxLength);
}

TEST(StringCore, AssignmentKeepsTheBufferWhileItHasRoom) {
    String s('x', 100);
    const char* before = s.CString();
    s = "abc";
    EXPECT_EQ(s.CString(), before);
    EXPECT_EQ(text(s), "abc");
    s = "";
    EXPECT_EQ(s.CString(), before);  // an empty string may keep a real buffer
    EXPECT_EQ(s.len(), 0);
    s = String('y', 127);
    EXPECT_EQ(s.CString(), before);  // still fits the 128-byte slot
    s = String('y', 200);
    EXPECT_NE(s.CString(), before);
    EXPECT_EQ(s.len(), 200);

    String self("same");
    const char* at = self.CString();
    String& same = self;
    self = same;
    EXPECT_EQ(self.CString(), at);
    EXPECT_EQ(text(self), "same");
    self = self.CString() + 1;  // a piece of itself
    EXPECT_EQ(text(self), "ame");
    const char* none = nullptr;
    self = none;
    EXPECT_EQ(self.len(), 0);
}

TEST(StringCore, AppendingGrowsInPlaceUntilTheSlotIsFull) {
    String s("1234567");  // an 8-byte slot
    const char* before = s.CString();
    s << "8";
    EXPECT_NE(s.CString(), before);  // moves to a 16-byte slot
    EXPECT_EQ(text(s), "12345678");
    const char* now = s.CString();
    s << "9abcdef";
    EXPECT_EQ(s.CString(), now);
    EXPECT_EQ(text(s), "123456789abcdef");

    String twice("ab");
    twice << twice;
    twice += twice;
    EXPECT_EQ(text(twice), "abababab");
    const char* none = nullptr;
    twice << none << "" << String();
    EXPECT_EQ(text(twice), "abababab");

    String roomy('x', 100);
    roomy = "ab";  // keeps its 128-byte slot: what follows grows in place
    const char* slot = roomy.CString();
    roomy << roomy;
    roomy << "c";
    roomy << roomy.CString() + 3;  // a piece of itself
    EXPECT_EQ(text(roomy), "ababcbc");
    EXPECT_EQ(roomy.CString(), slot);

    String sum = "x" + String("y") + "z" + String("!");
    EXPECT_EQ(text(sum), "xyz!");
    String base("keep");
    String joined = base + "s";
    EXPECT_EQ(text(base), "keep");
    EXPECT_EQ(text(joined), "keeps");
}

TEST(StringCore, ACharAppendsTheCharacterOtherIntegersTheirDigits) {
    String s("a");
    s << 'b' << "c" << 'd';
    s += 'e';
    s += '\0';
    EXPECT_EQ(text(s), std::string("abcde\0", 6));
    EXPECT_EQ(text(String("x") + 'y'), "xy");
    EXPECT_EQ(text(String("x") + 5), "x5");
    // Every other integer, and String(char) itself, is decimal text.
    String n;
    n << 5 << short(-6) << 7L;
    n += 8u;
    EXPECT_EQ(text(n), "5-678");
    EXPECT_EQ(text(String('x')), "120");
    EXPECT_EQ(text(String('x', 1)), "x");
    EXPECT_EQ(text(String(static_cast<unsigned char>('A'))), "65");

    // Past a full slot the string grows; at the limit the character is cut.
    String grow;
    for (int i = 0; i < 300; ++i)
        grow << char('a' + i % 26);
    ASSERT_EQ(grow.len(), 300);
    EXPECT_EQ(grow.get(300), 'a' + 299 % 26);
    String full('x', String::MaxLength);
    full << 'y';
    full += 'z';
    EXPECT_EQ(full.len(), String::MaxLength);
    EXPECT_EQ(full.get(String::MaxLength), 'x');
}

static_assert(std::is_nothrow_move_constructible<String>::value && std::is_nothrow_move_assignable<String>::value);

TEST(StringCore, AMoveHandsTheBufferOverAndLeavesTheSourceEmpty) {
    struct Case {
        const char* name;
        String source;
    };
    Case cases[] = {
        {"short", String("hello world")}, {"at the length limit", String('x', String::MaxLength)}, {"empty", String()}};
    for (Case& c : cases) {
        const std::string was = text(c.source);
        const char* buffer = c.source.CString();
        String moved(std::move(c.source));
        EXPECT_EQ(moved.CString(), buffer) << c.name;
        EXPECT_EQ(text(moved), was) << c.name;
        EXPECT_TRUE(c.source.empty()) << c.name;
        EXPECT_EQ(c.source.CString()[0], 0) << c.name;

        String target;  // no room: takes the buffer
        target = std::move(moved);
        EXPECT_EQ(target.CString(), buffer) << c.name;
        EXPECT_EQ(text(target), was) << c.name;
        EXPECT_TRUE(moved.empty()) << c.name;

        String& alias = target;
        target = std::move(alias);
        EXPECT_EQ(target.CString(), buffer) << c.name;
        EXPECT_EQ(text(target), was) << c.name;

        // The emptied source is a string like any other.
        c.source << "again";
        moved = c.source;
        EXPECT_EQ(text(moved), "again") << c.name;
        EXPECT_NE(moved.CString(), c.source.CString()) << c.name;
    }
    // A buffer with room keeps the text, as with a copy; the source still
    // ends up empty.
    String roomy('z', 100), small("abc");
    const char* kept = roomy.CString();
    roomy = std::move(small);
    EXPECT_EQ(roomy.CString(), kept);
    EXPECT_EQ(text(roomy), "abc");
    EXPECT_TRUE(small.empty());
    roomy = String('y', 127);
    EXPECT_EQ(roomy.CString(), kept);
    roomy = String();
    EXPECT_EQ(roomy.CString(), kept);
    EXPECT_EQ(roomy.len(), 0);

    String empty, other;
    EXPECT_EQ(empty.CString(), other.CString());  // the one shared empty buffer
    other = std::move(empty);
    EXPECT_EQ(empty.CString(), other.CString());
    EXPECT_TRUE(empty.empty() && other.empty());

    // An empty text that owns a buffer fits a string without one: that
    // string keeps the shared empty buffer and the source's is given back.
    String owner('q', 10);
    owner = "";
    ASSERT_NE(owner.CString(), empty.CString());
    String bare;
    bare = std::move(owner);
    EXPECT_EQ(bare.CString(), empty.CString());
    EXPECT_TRUE(bare.empty() && owner.empty());
}

TEST(StringCore, AVectorOfStringsGrowsByMovingThem) {
    std::vector<String> v;
    v.emplace_back("first");
    const char* first = v[0].CString();
    for (int i = 0; i < 1000; ++i)
        v.emplace_back(String(i));
    EXPECT_EQ(v[0].CString(), first);
    EXPECT_EQ(text(v[0]), "first");
    EXPECT_EQ(text(v[1000]), "999");
    std::vector<String> copies(v);
    EXPECT_NE(copies[0].CString(), first);
    EXPECT_EQ(text(copies[0]), "first");
}

TEST(StringCore, MeetsTheStandardLibrary) {
    const std::string_view withZero("a\0b", 3);
    const String s(withZero);
    EXPECT_EQ(s.len(), 3);
    const std::string_view back = s;
    EXPECT_EQ(back, withZero);
    EXPECT_EQ(static_cast<const void*>(back.data()), static_cast<const void*>(s.CString()));
    EXPECT_TRUE(s == withZero && withZero == s);
    EXPECT_EQ(text(String(std::string("from std::string"))), "from std::string");
    EXPECT_EQ(String(std::string(70000, 'q')).len(), String::MaxLength);
    EXPECT_EQ(String(std::string_view()).len(), 0);

    std::ostringstream out;
    out << s << '|' << std::setw(5) << String("ab") << '|' << std::left << std::setw(4) << String("c") << '|';
    EXPECT_EQ(out.str(), std::string("a\0b|   ab|c   |", 15));

    EXPECT_EQ(std::hash<String>()(s), std::hash<std::string_view>()(withZero));
    std::unordered_map<String, int> counts;
    for (const char* w : {"x", "y", "x"})
        ++counts[String(w)];
    EXPECT_EQ(counts[String("x")], 2);
    EXPECT_EQ(counts.size(), 2u);
}

TEST(StringCore, ComparesInByteOrderWithPrefixesFirst) {
    EXPECT_LT(String("abc"), String("abd"));
    EXPECT_LT(String("ab"), "abc");
    EXPECT_LT(String("B"), "a");
    EXPECT_GT(String("\xe9"), "z");  // bytes compare unsigned
    EXPECT_EQ(String("abc").compare("ABC", 0), 0);
    EXPECT_LT(String("abc").compare("ABD", 0), 0);
    EXPECT_EQ(String("abc").compare("abd", 1), 'c' - 'd');
    EXPECT_EQ(String("abc").compare("ab", 1), 1);
    EXPECT_EQ(String("ab").compare("abc", 1), -1);
    std::string longA(5000, 'k'), longB = longA;
    longB[4321] = 'm';
    EXPECT_EQ(String(longA.c_str()).compare(String(longB.c_str()), 1), 'k' - 'm');
    EXPECT_TRUE(String("x") == "x" && String("x") != "y" && String("x") <= "x" && String("y") >= "x");
}

// The operators between two strings give what compare() gives, within the
// first sixteen bytes and past them, with zeros inside and unsigned bytes.
TEST(StringCore, OperatorsBetweenStringsFollowCompare) {
    const std::string stem(20, 'm');
    const std::string texts[] = {"",
                                 "a",
                                 "ab",
                                 "abc",
                                 "abd",
                                 "\xe9",
                                 "z",
                                 stem,
                                 stem + "a",
                                 stem + "b",
                                 stem + '\0',
                                 stem.substr(0, 16) + "n",
                                 std::string("a\0b", 3),
                                 std::string("a\0c", 3)};
    for (const std::string& x : texts)
        for (const std::string& y : texts) {
            const String a(x), b(y);
            const int c = a.compare(b, 1);
            EXPECT_EQ(a == b, c == 0) << x << " / " << y;
            EXPECT_EQ(a != b, c != 0) << x << " / " << y;
            EXPECT_EQ(a < b, c < 0) << x << " / " << y;
            EXPECT_EQ(a > b, c > 0) << x << " / " << y;
            EXPECT_EQ(a <= b, c <= 0) << x << " / " << y;
            EXPECT_EQ(a >= b, c >= 0) << x << " / " << y;
            EXPECT_EQ(c < 0, x < y) << x << " / " << y;  // the byte order std::string has
        }
}

// Comparison goes through the text in words and blocks of several sizes
// (wider ones from 256 bytes on): a difference at every position of every
// length up to 400 (and near the ends of long texts) must be found, with the
// difference of the two bytes.
TEST(StringCore, CompareFindsTheFirstDifferenceWhereverItIs) {
    for (std::size_t n :
         {std::size_t(1),   std::size_t(7),   std::size_t(8),   std::size_t(9),   std::size_t(15),  std::size_t(16),
          std::size_t(17),  std::size_t(31),  std::size_t(32),  std::size_t(33),  std::size_t(48),  std::size_t(63),
          std::size_t(64),  std::size_t(65),  std::size_t(127), std::size_t(128), std::size_t(129), std::size_t(100),
          std::size_t(150), std::size_t(255), std::size_t(256), std::size_t(257), std::size_t(300), std::size_t(320),
          std::size_t(384), std::size_t(400), std::size_t(5000)}) {
        std::string a(n, 'a');
        for (std::size_t i = 0; i < n; ++i)
            a[i] = char('a' + i % 23);
        const String sa(a.c_str());
        EXPECT_EQ(sa.compare(String(a.c_str()), 1), 0) << n;
        for (std::size_t p = 0; p < n; p = (n > 400 && p > 70 && p < n - 70) ? n - 70 : p + 1) {
            std::string b = a;
            b[p] = char(b[p] + 2);
            b[n - 1] = char(b[n - 1] ^ (p == n - 1 ? 0 : 0x20));  // a later difference must not count
            EXPECT_EQ(sa.compare(String(b.c_str()), 1), -2) << n << " at " << p;
            EXPECT_EQ(String(b.c_str()).compare(sa, 1), 2) << n << " at " << p;
        }
    }
}

// The inline order the containers use agrees with compare for every length
// up to past its inline part, every differing byte and every prefix.
TEST(StringCore, InlineByteOrderAgreesWithCompare) {
    auto sign = [](int x) { return (x > 0) - (x < 0); };
    for (uint16_t n = 0; n <= 40; ++n) {
        std::string a(n, 'k');
        for (uint16_t i = 0; i < n; ++i)
            a[i] = char('a' + i % 19);
        const String sa(a.c_str(), n);
        const unsigned char* pa = reinterpret_cast<const unsigned char*>(sa.CString());
        for (uint16_t p = 0; p < n; ++p) {
            std::string b = a;
            b[p] = char(b[p] - 1);
            b[n - 1] = char(b[n - 1] ^ (p == n - 1 ? 0 : 0x40));  // a later difference must not count
            const String sb(b.c_str(), n);
            const unsigned char* pb = reinterpret_cast<const unsigned char*>(sb.CString());
            EXPECT_EQ(ZoStrImpl::byteOrder(pa, n, pb, n), 1) << n << " at " << p;
            EXPECT_EQ(ZoStrImpl::byteOrder(pb, n, pa, n), -1) << n << " at " << p;
            EXPECT_EQ(ZoStrImpl::byteOrder(pa, n, pb, n), sa.compare(sb, 1)) << n << " at " << p;
        }
        EXPECT_EQ(ZoStrImpl::byteOrder(pa, n, pa, n), 0) << n;
        for (uint16_t k = 0; k < n; ++k) {
            EXPECT_EQ(ZoStrImpl::byteOrder(pa, k, pa, n), -1) << k << " of " << n;
            EXPECT_EQ(sign(sa.left(k).compare(sa, 1)), -1) << k << " of " << n;
        }
    }
}

TEST(StringCore, AccessOutsideTheTextIsIgnored) {
    String s("hey");
    EXPECT_EQ(s.get(0), 0);
    EXPECT_EQ(s.get(4), 0);
    EXPECT_EQ(s.get(1), 'h');
    s.set(0, 'x');
    s.set(4, 'x');
    EXPECT_EQ(text(s), "hey");
    s.set(2, 0);
    EXPECT_EQ(s.len(), 3);
    String empty;
    empty.set(1, 'x');
    EXPECT_EQ(empty.len(), 0);
}

TEST(StringCore, ToCStringCopiesWhatFits) {
    char out[4] = "zzz";
    EXPECT_EQ(String("hello").ToCString(out, 4), 3);
    EXPECT_STREQ(out, "hel");
    EXPECT_EQ(String("hello").ToCString(nullptr, 4), 0);
    EXPECT_EQ(String("hello").ToCString(out, 0), 0);
    EXPECT_STREQ(out, "hel");
}

TEST(StringBuf, FillsAndShrinks) {
    StringBuf b(10);
    std::strcpy(b.buf(), "ok");
    EXPECT_EQ(b.shrinkTo(11), 0);
    EXPECT_EQ(b.shrinkTo(2), 1);
    EXPECT_EQ(text(b.s()), "ok");
    const String& view = b;
    EXPECT_EQ(view.len(), 2);
    StringBuf none(0);
    EXPECT_EQ(none.s().len(), 0);
}

TEST(StringStorage, SlotsAndOwnChunks) {
    struct Case {
        uint16_t len;
        uint16_t room;
    } cases[] = {{1, 1},       {2, 3},       {7, 7},         {8, 15},        {255, 255},     {256, 511},
                 {4095, 4095}, {4096, 8193}, {32243, 64487}, {32244, 64489}, {32245, 64490}, {40000, 64490}};
    for (const Case& c : cases) {
        unsigned char* buf;
        uint16_t offset;
        uint16_t len = c.len;
        ChunkSetType::allocate(len, buf, offset);
        EXPECT_NE(offset, 0);
        EXPECT_EQ(ChunkSetType::maxLen(buf, offset), c.room) << c.len;
        ChunkSetType::deallocate(buf, offset);
    }
    EXPECT_EQ(ChunkSetType::ownChunks(), 0u);
}

TEST(StringStorage, EmptyBufferAndGrowth) {
    unsigned char* buf;
    uint16_t offset = 77;
    uint16_t len = 0;
    ChunkSetType::allocate(len, buf, offset);
    EXPECT_EQ(buf, ChunkSetType::EmptyBuf);
    EXPECT_EQ(offset, 0);
    ChunkSetType::deallocate(buf, offset);  // nothing happens

    ChunkSetType::reallocate(buf, offset, len, 5);  // growing the empty buffer copies its zero
    EXPECT_EQ(len, 5);
    EXPECT_NE(offset, 0);
    EXPECT_EQ(buf[0], 0);
    unsigned char* kept = buf;
    uint16_t keptOffset = offset;
    ChunkSetType::reallocate(buf, offset, 7);
    EXPECT_EQ(buf, kept);
    EXPECT_EQ(offset, keptOffset);
    ChunkSetType::reallocate(buf, offset, len, 70000);
    EXPECT_EQ(len, ChunkSetType::MaxLen);
    ChunkSetType::deallocate(buf, offset);

    uint16_t huge = 65000;
    ChunkSetType::allocate(huge, buf, offset);
    EXPECT_EQ(huge, ChunkSetType::MaxLen);
    ChunkSetType::deallocate(buf, offset);
}

TEST(StringStorage, FreeingAClassReleasesItsChunks) {
    const unsigned k = 6;  // 32..63 characters
    ASSERT_EQ(ChunkSetType::liveChunks(k), 0u);
    {
        String a('a', 40), b('b', 50);
        EXPECT_EQ(ChunkSetType::liveChunks(k), 1u);
        String many[1001];
        for (String& s : many)
            s = a;  // 1000 slots per chunk: the last one opens a second chunk
        EXPECT_EQ(ChunkSetType::liveChunks(k), 2u);
    }
    EXPECT_EQ(ChunkSetType::liveChunks(k), 0u);
    String again('c', 33);
    EXPECT_EQ(ChunkSetType::liveChunks(k), 1u);
}

TEST(StringStorage, ExhaustionRaisesOutOfMemoryAndKeepsTheString) {
    String s("short");
    hostFailNextAllocs(1);
    try {
        s << String('x', 5000);  // needs a chunk of its own
        FAIL() << "no error";
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
        // The set-aside text moves as any other: shown, never freed.
        String shown(e.msg());
        String moved(std::move(shown));
        EXPECT_EQ(moved.CString(), e.msg().CString());
        EXPECT_TRUE(shown.empty());
        moved << "!";
        EXPECT_EQ(text(moved), "Out of memory!");
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
        // Emptied by a move, a string showing it lets it go without writing it.
        String emptied(e.msg());
        emptied = String();
        EXPECT_TRUE(emptied.empty());
        EXPECT_STREQ(emptied.CString(), "");
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
    }
    hostFailNextAllocs(0);
    EXPECT_EQ(text(s), "short");
    s << "er";
    EXPECT_EQ(text(s), "shorter");
}

// In the sanitised build the storage poisons what it has not handed out: the
// room of a slot beyond the string, the next slot, a freed slot (kept in the
// thread's cache) and the span of a long string's chunk (kept for reuse).
#ifdef ZOUT_POISON_SLOTS
TEST(StringStorageDeathTest, TheSanitizerSeesPastTheTextAndIntoAFreedSlot) {
    String s("0123456789");  // 11 bytes of a 16-byte slot
    volatile char* p = s.CString();
    EXPECT_DEATH(p[11] = 'x', "use-after-poison");
    EXPECT_DEATH(p[16] = 'x', "use-after-poison");
    volatile char* gone;
    {
        String t("abcdefghij");
        gone = t.CString();
    }
    EXPECT_DEATH(gone[3] = 'x', "use-after-poison");
    volatile char* longGone;
    {
        String t('l', 5000);
        longGone = t.CString();
    }
    // The span of its chunk is kept for the next long string, or freed when
    // the thread keeps as much as it may.
    EXPECT_DEATH(longGone[100] = 'x', "use-after-poison|heap-use-after-free");
    s << "ab";  // growth in place opens what it takes
    p[11] = 'y';
    EXPECT_EQ(s.get(12), 'y');
}
#endif
