// Text operations and number conversions of String: sub-strings, searching,
// trimming, case, hex coding, rip, replace, atof/atol/atoi and DoubleToString.
#include "str.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {
// Reads by length, not up to the first zero byte, so the comparisons below see the whole string,
// embedded zeros included.
std::string bytes(const String& s) { return std::string(s.CString(), s.len()); }
String str(const std::string& s) { return String(s.data(), uint16_t(s.size())); }

// Every start position of pat in text, by brute force (1-based).
std::vector<uint16_t> occurrences(const std::string& text, const std::string& pat) {
    std::vector<uint16_t> at;
    // Advancing by one finds overlapping occurrences too: "aa" in "aaaa" gives 1, 2, 3. The sum in
    // the condition avoids the unsigned wrap of text.size() - pat.size() when pat is longer, and
    // an empty pat yields nothing, as contains reports 0 for it.
    for (std::size_t i = 0; pat.size() && i + pat.size() <= text.size(); ++i)
        if (text.compare(i, pat.size(), pat) == 0)
            at.push_back(uint16_t(i + 1));
    return at;
}
}  // namespace

TEST(StringSubstr, Table) {
    // Positions count from 1, and a start of 0 or past the end gives the empty string. substr
    // takes a length, while segment takes an inclusive end: segment(2,4) is "ell". Lengths beyond
    // the text are clipped, except in fix, which pads with blanks up to the requested length.
    const String s("hello");
    struct Case {
        const char* what;
        String got;
        const char* want;
    } cases[] = {
        {"substr(0,5)", s.substr(0, 5), ""},
        {"substr(6,5)", s.substr(6, 5), ""},
        {"substr(2,1000)", s.substr(2, 1000), "ello"},
        {"substr(2,2)", s.substr(2, 2), "el"},
        {"substr(5,1)", s.substr(5, 1), "o"},
        {"substr(1,0)", s.substr(1, 0), ""},
        {"substr(3)", s.substr(3), "llo"},
        {"substr(0)", s.substr(0), ""},
        {"substr(6)", s.substr(6), ""},
        {"segment(3,2)", s.segment(3, 2), ""},
        {"segment(2,2)", s.segment(2, 2), "e"},
        {"segment(2,4)", s.segment(2, 4), "ell"},
        {"segment(4,65535)", s.segment(4, 65535), "lo"},
        {"segment(0,3)", s.segment(0, 3), ""},
        {"left(3)", s.left(3), "hel"},
        {"left(9)", s.left(9), "hello"},
        {"left(0)", s.left(0), ""},
        {"right(2)", s.right(2), "lo"},
        {"right(5)", s.right(5), "hello"},
        {"right(9)", s.right(9), "hello"},
        {"right(0)", s.right(0), ""},
        {"fix(7)", s.fix(7), "hello  "},
        {"fix(2)", s.fix(2), "he"},
        {"fix(5)", s.fix(5), "hello"},
        {"fix(0)", s.fix(0), ""},
        {"ab.fix(5)", String("ab").fix(5), "ab   "},
        {"empty.fix(3)", String().fix(3), "   "},
        {"empty.right(0)", String().right(0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(c.got), c.want) << c.what;
    EXPECT_EQ(bytes(s), "hello");
}

TEST(StringSubstr, KeepsZeroBytesAndCutsAtTheLongestString) {
    String z(std::string("a\0b\0c", 5).c_str(), 5);
    EXPECT_EQ(bytes(z.substr(2, 3)), std::string("\0b\0", 3));
    EXPECT_EQ(String().fix(65535).len(), String::MaxLength);
}

TEST(StringContains, Table) {
    struct Case {
        const char* text;
        const char* pat;
        uint16_t from, first, last;
    } cases[] = {
        {"abcb", "b", 1, 2, 4},    {"abcb", "b", 3, 4, 4},    {"abcb", "b", 5, 0, 0},   {"abcb", "b", 0, 0, 0},
        {"abcb", "", 1, 0, 0},     {"", "a", 1, 0, 0},        {"aaaa", "aa", 1, 1, 3},  {"aaaa", "aa", 3, 3, 3},
        {"aaaa", "aa", 4, 0, 0},   {"abc", "abc", 1, 1, 1},   {"abc", "abcd", 1, 0, 0}, {"abc", "bc", 2, 2, 2},
        {"xabxab", "ab", 1, 2, 5}, {"abcabc", "ca", 1, 3, 3}, {"ab", "b", 2, 2, 2},     {"ABab", "ab", 1, 3, 3},
        {"a.b.c", ".", 1, 2, 4},   {"xyz", "q", 1, 0, 0},
    };
    // contains returns the first start at or after from, containsLast the last one, and
    // occurrences may overlap: "aa" in "aaaa" from 1 gives 1 and 3, from 3 gives 3 twice, from 4
    // gives 0. A start of 0, a start past the end or an empty pattern also gives 0.
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(s.contains(c.pat, c.from), c.first) << c.text << " / " << c.pat << " @" << c.from;
        EXPECT_EQ(s.contains(String(c.pat), c.from), c.first) << c.text << " / " << c.pat;
        EXPECT_EQ(s.containsLast(c.pat, c.from), c.last) << c.text << " / " << c.pat << " @" << c.from;
        EXPECT_EQ(s.containsLast(String(c.pat), c.from), c.last) << c.text << " / " << c.pat;
    }
    String s("abcb");
    // A null pattern is no match, in the counted form as well, where the given length of 1 must
    // not lead to a read.
    EXPECT_EQ(s.contains(nullptr, 1), 0);
    EXPECT_EQ(s.contains(nullptr, 1, 1), 0);
    EXPECT_EQ(s.containsLast(nullptr, 1), 0);
    EXPECT_EQ(s.contains("b"), 2);
    EXPECT_EQ(s.containsLast("b"), 4);
    EXPECT_EQ(s.contains(s), 1);
    // Counted patterns may hold zero bytes; an occurrence never runs past the end.
    String z(std::string("a\0b\0", 4).c_str(), 4);
    EXPECT_EQ(z.contains("\0b", 2, 1), 2);
    // Just one zero byte is left at position 4, so a two-byte match there would need a fifth byte.
    EXPECT_EQ(z.contains("\0\0", 2, 1), 0);
    EXPECT_EQ(z.containsLast("\0", 1, 1), 4);
}

// Texts built to defeat a first-byte scan: the search must still find exactly
// what a brute-force scan finds, forwards and backwards.
TEST(StringContains, AgreesWithBruteForceOnRepetitiveTexts) {
    const std::string texts[] = {
        std::string(3000, 'a') + "b" + std::string(3000, 'a'),
        std::string(5000, 'a') + "b" + std::string(300, 'a'),
        std::string(300, 'a') + "b" + std::string(5000, 'a'),
        std::string(5000, 'a'),
        [] {
            std::string t;
            for (int i = 0; i < 800; ++i)
                t += (i % 7 == 3) ? "abaabab" : "abaab";
            return t;
        }(),
    };
    // Several long patterns differ from a run of a's in a single byte at the end, start or middle,
    // so a naive comparison goes far before failing; the one with "c" occurs nowhere.
    const std::string pats[] = {std::string(300, 'a') + "b",
                                "b" + std::string(300, 'a'),
                                std::string(299, 'a'),
                                "abaababaab",
                                "abaabaab",
                                "ab",
                                "ba",
                                std::string(200, 'a') + "b" + std::string(200, 'a'),
                                std::string(200, 'a') + "c" + std::string(200, 'a')};
    for (const std::string& t : texts) {
        String s = str(t);
        for (const std::string& p : pats) {
            std::vector<uint16_t> at = occurrences(t, p);
            for (uint16_t from : {uint16_t(1), uint16_t(2), uint16_t(777), uint16_t(t.size() / 2)}) {
                uint16_t first = 0, last = 0;
                // The positions in at ascend, so the first hit that passes is the lowest and the
                // last one stored is the highest.
                for (uint16_t a : at)
                    if (a >= from) {
                        if (!first)
                            first = a;
                        last = a;
                    }
                EXPECT_EQ(s.contains(p.data(), uint16_t(p.size()), from), first) << p.size() << " @" << from;
                EXPECT_EQ(s.containsLast(p.data(), uint16_t(p.size()), from), last) << p.size() << " @" << from;
            }
        }
    }
}

// Texts of every length up to 90 over three letters, so that first and last
// bytes of the pattern match often and at every place of the blocks the
// search reads sixteen starts at a time: the first occurrence from each start
// is the one a brute-force scan finds.
TEST(StringContains, AgreesWithBruteForceAtEveryLengthAndStart) {
    uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32; the low bits of such a sequence repeat quickly,
    // so the upper sixteen are used. The fixed seed gives the same texts on each run.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (std::size_t n = 1; n <= 90; ++n) {
        std::string t;
        for (std::size_t i = 0; i < n; ++i)
            t += char('a' + next() % 3);
        const String s = str(t);
        // 17 is one more than a block of sixteen starts, and for short texts it exceeds the text
        // itself, where the expected result is 0.
        for (std::size_t m : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5), std::size_t(17)}) {
            std::string p;
            for (std::size_t i = 0; i < m; ++i)
                p += char('a' + next() % 3);
            std::vector<uint16_t> at = occurrences(t, p);
            for (uint16_t from = 1; from <= n; ++from) {
                uint16_t first = 0;
                for (uint16_t a : at)
                    if (a >= from) {
                        first = a;
                        break;
                    }
                EXPECT_EQ(s.contains(p.data(), uint16_t(m), from), first) << t << " / " << p << " @" << from;
            }
        }
    }
}

// A zero-terminated text longer than the longest string is not cut when it is
// searched for or compared with: it never occurs in a string, nor equals one.
TEST(StringContains, TextsLongerThanAnyStringNeverMatch) {
    const std::string longer(String::MaxLength + 10, 'x');
    const char* p = longer.c_str();
    // The longest possible string of the same letter: if the text were silently cut to MaxLength,
    // it would equal s and be found at position 1.
    String s('x', String::MaxLength);
    EXPECT_EQ(s.contains(p), 0);
    EXPECT_EQ(s.containsLast(p), 0);
    EXPECT_EQ(s.beginsWith(p), 0);
    EXPECT_EQ(s.endsWith(p, 0), 0);
    EXPECT_EQ(s.compare(p, 1), -1);
    EXPECT_FALSE(s == p);
    EXPECT_TRUE(s < p);
    EXPECT_EQ(s.replace(p, "y").len(), String::MaxLength);
    EXPECT_EQ(s.replace(p, "y").get(1), 'x');
    String t = s;
    EXPECT_EQ(t.rip(p).len(), String::MaxLength);  // no delimiter: the whole string
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(String(p), s);  // a text that becomes a string is cut
}

TEST(StringAffixes, Table) {
    struct Case {
        const char* s;
        const char* other;
        int cs, begins, ends;
    } cases[] = {
        {"Hello", "He", 1, 1, 0},
        {"Hello", "lo", 1, 0, 1},
        {"Hello", "", 1, 1, 1},
        {"", "", 1, 1, 1},
        {"", "a", 1, 0, 0},
        {"Hello", "Hello!", 1, 0, 0},
        {"Hello", "hE", 1, 0, 0},
        {"Hello", "hE", 0, 1, 0},
        {"Hello", "LO", 0, 0, 1},
        {"Hello", "Hello", 1, 1, 1},
        {"\xC9t\xE9", "\xE9", 0, 0, 1},
        {"\xC9t", "\xE9", 0, 0, 0},
    };
    // A cs of 0 ignores case, but just for ASCII letters: \xC9 and \xE9 differ by 32, as "A" and
    // "a" do, yet do not match. An affix longer than the text fails, and the empty one matches
    // even an empty string.
    for (const Case& c : cases) {
        String s(c.s);
        EXPECT_EQ(s.beginsWith(c.other, c.cs) != 0, c.begins != 0) << c.s << " / " << c.other;
        EXPECT_EQ(s.beginsWith(String(c.other), c.cs) != 0, c.begins != 0) << c.s << " / " << c.other;
        EXPECT_EQ(s.endsWith(c.other, c.cs) != 0, c.ends != 0) << c.s << " / " << c.other;
        EXPECT_EQ(s.endsWith(String(c.other), c.cs) != 0, c.ends != 0) << c.s << " / " << c.other;
    }
    EXPECT_TRUE(String("abc").beginsWith("ab"));  // case-sensitive by default
    EXPECT_FALSE(String("abc").beginsWith("AB"));
}

TEST(StringTrim, Table) {
    struct Case {
        std::string in, l, r, both;
    } cases[] = {
        {"", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"  abc  ", "abc  ", "  abc", "abc"},
        {"\t\n\v\f\r x \t\n\v\f\r", "x \t\n\v\f\r", "\t\n\v\f\r x", "x"},
        {" \t\r\n ", "", "", ""},
        {"\xA0x\xFF", "\xA0x\xFF", "\xA0x\xFF", "\xA0x\xFF"},      // 160 and 255 are not white space
        {"\x08 a\x0E", "\x08 a\x0E", "\x08 a\x0E", "\x08 a\x0E"},  // nor are 8 and 14
        {std::string(" a\0b ", 5), std::string("a\0b ", 4), std::string(" a\0b", 4), std::string("a\0b", 3)},
    };
    // White space is the blank and bytes 9 to 13; a zero byte inside counts as text. A string of
    // nothing but white space trims to empty from either side.
    for (const Case& c : cases) {
        String s = str(c.in);
        EXPECT_EQ(bytes(s.ltrim()), c.l) << c.in;
        EXPECT_EQ(bytes(s.rtrim()), c.r) << c.in;
        EXPECT_EQ(bytes(s.trim()), c.both) << c.in;
        EXPECT_EQ(bytes(s), c.in);
    }
}

TEST(StringCase, AsciiOnlyWhateverTheLocale) {
    // The locale must not matter; if this one is not installed, setlocale changes nothing and the
    // expected bytes are the same.
    std::setlocale(LC_ALL, "C.UTF-8");
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += char(c);
    std::string lo = all, up = all;
    for (char& c : lo)
        if (c >= 'A' && c <= 'Z')
            c += 32;
    for (char& c : up)
        if (c >= 'a' && c <= 'z')
            c -= 32;
    for (std::size_t shift = 0; shift < 9; ++shift) {  // every byte at every place in a word
        std::string pad(shift, '~');
        String t = str(pad + all);
        EXPECT_EQ(bytes(t.lower()), pad + lo) << shift;
        EXPECT_EQ(bytes(t.upper()), pad + up) << shift;
        EXPECT_EQ(bytes(str(all.substr(shift)).lower()), lo.substr(shift)) << shift;
    }
    String s = str(all);
    s.lowerself();
    EXPECT_EQ(bytes(s), lo);
    s.upperself();
    EXPECT_EQ(bytes(s), up);
    EXPECT_EQ(bytes(String().lower()), "");

    // StringBuf has the same in-place forms; the byte above 127 stays as it is in both directions.
    StringBuf b(3);
    b.buf()[0] = 'a';
    b.buf()[1] = 'B';
    b.buf()[2] = '\xE9';
    b.upperself();
    EXPECT_EQ(bytes(b.s()), "AB\xE9");
    b.lowerself();
    EXPECT_EQ(bytes(b.s()), "ab\xE9");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(StringHex, Table) {
    struct Case {
        std::string text, hex;
    } cases[] = {
        {"", ""},
        {"\x0A\xFF", "0AFF"},
        {std::string("\0\x01\x7F\x80", 4), "00017F80"},
        {"Hi!", "486921"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(str(c.text).hex()), c.hex);
        EXPECT_EQ(bytes(String(c.hex.c_str()).hextostr()), c.text);
    }
    struct Back {
        const char* hex;
        std::string text;
    } backs[] = {
        {"0aff", "\x0A\xFF"}, {"ABC", "\xAB\xC0"}, {"zz", std::string(1, '\0')},
        {"g1", "\x01"},       {"F", "\xF0"},       {"fA9", "\xFA\x90"},
    };
    // Lower-case digits are accepted, other characters count as 0 ("g1" gives 01), and an odd last
    // digit becomes the high half of a byte: "ABC" gives AB C0.
    for (const Back& b : backs)
        EXPECT_EQ(bytes(String(b.hex).hextostr()), b.text) << b.hex;
}

TEST(StringHex, ConvertsAtMostTheFirst32245Bytes) {
    // Of the 40000 bytes 32245 are coded, giving 2 * 32245 = 64490 digits. The last check uses an
    // input of just that size, which loses nothing.
    String big('\xAB', 40000);
    String h = big.hex();
    ASSERT_EQ(h.len(), 64490);
    EXPECT_EQ(bytes(h.right(4)), "ABAB");
    EXPECT_EQ(bytes(h.hextostr()), std::string(32245, '\xAB'));
    EXPECT_EQ(String('x', 32245).hex().len(), 64490);
}

TEST(StringRip, Table) {
    struct Case {
        std::string in, delim;
        std::vector<std::string> fields;  // tokens of successive rips until empty
    } cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},
        {"a,,b,", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"one::two::::x", "::", {"one", "two", "", "x"}},
        {"  one  two", "", {"one", "two"}},
        {"\x01one\x1F\x7Ftwo\t\n", "", {"one", "\x7Ftwo"}},
        {std::string("a\0b", 3), "", {"a", "b"}},
        {"   ", "", {""}},
        {"x\xA0y z", "", {"x\xA0y", "z"}},
    };
    for (const Case& c : cases) {
        String s = str(c.in);
        std::vector<std::string> got;
        // Each rip removes the field and its delimiter, so the loop ends once nothing is left. A
        // delimiter at the very end thus yields no empty field: "a,,b," gives three. With an empty
        // delimiter, runs of bytes up to 32 separate, while \x7F and \xA0 are text.
        while (s.exists())
            got.push_back(bytes(s.rip(str(c.delim))));
        EXPECT_EQ(got, c.fields) << c.in;
    }
    String s("a,b,c");
    EXPECT_EQ(bytes(s.rip(",")), "a");
    EXPECT_EQ(bytes(s), "b,c");
    s = "abc";
    EXPECT_EQ(bytes(s.rip(",")), "abc");
    EXPECT_EQ(bytes(s), "");
    EXPECT_EQ(bytes(s.rip(",")), "");
    s = "  one  two";
    EXPECT_EQ(bytes(s.rip()), "one");
    EXPECT_EQ(bytes(s), "two");
    s = "x-y";
    // The argument refers to the string that rip changes. The match starts at 1 and covers it all,
    // so field and remainder are both empty.
    EXPECT_EQ(bytes(s.rip(s)), "");  // a string is its own first occurrence
    EXPECT_EQ(bytes(s), "");
    s = "k=v";
    EXPECT_EQ(bytes(s.rip(nullptr)), "k=v");
}

TEST(StringReplace, Table) {
    struct Case {
        const char *text, *from, *to, *want;
    } cases[] = {
        {"aaaa", "aa", "a", "aa"},          {"x", "x", "xx", "xx"},
        {"xxx", "x", "xx", "xxxxxx"},       {"abc", "", "z", "abc"},
        {"abc", "d", "z", "abc"},           {"", "a", "b", ""},
        {"a.b.c", ".", "", "abc"},          {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "aa", "b", "ba"},           {"abab", "ab", "ba", "baba"},
        {"abcabc", "abc", "abc", "abcabc"}, {"one two", "two", "three", "one three"},
    };
    // Matches are taken from the left without overlap, and inserted text is not searched again:
    // "aaa" with "aa" to "b" gives "ba", and "x" to "xx" ends after one step. An empty from
    // changes nothing.
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(bytes(s.replace(c.from, c.to)), c.want) << c.text << ": " << c.from << " -> " << c.to;
        EXPECT_EQ(bytes(s.replace(String(c.from), String(c.to))), c.want) << c.text;
        EXPECT_EQ(bytes(s), c.text);
    }
    const char* none = nullptr;  // a null text is the empty text
    EXPECT_EQ(bytes(String("banana").replace("a", none)), "bnn");
    EXPECT_EQ(bytes(String("banana").replace(none, "x")), "banana");
}

TEST(StringReplace, LongResultsAreCut) {
    String s('a', 40000);
    // Doubling each letter would take 80000 bytes, beyond the longest string. The part that fits
    // must consist of replaced text, so no "a" may remain in it.
    String r = s.replace("a", "bb");
    ASSERT_EQ(r.len(), String::MaxLength);
    EXPECT_EQ(r.containsLast("a"), 0);
    // 40000 a's hold 20000 separate pairs, so the shrinking result fits without a cut.
    EXPECT_EQ(s.replace("aa", "b").len(), 20000);
}

TEST(StringReplace, GrowingWithHundredsOfOccurrences) {
    // More occurrences than the replacement keeps positions for on its first pass.
    for (int n : {255, 256, 257, 1000}) {
        std::string text, want;
        for (int i = 0; i < n; ++i) {
            // The changing letter makes a piece copied from the wrong place show up. The input has
            // 2n bytes and the result 3n, up to 3000.
            text += char('a' + i % 26);
            text += '.';
            want += char('a' + i % 26);
            want += "::";
        }
        EXPECT_EQ(bytes(String(text.c_str()).replace(".", "::")), want) << n;
    }
}

TEST(StringNumbers, AtolAtoiIsInteger) {
    struct Case {
        const char* text;
        int32_t l;
        int16_t i;
        int isInt;
    } cases[] = {
        {"", 0, 0, 0},
        {"0", 0, 0, 1},
        {"007", 7, 7, 1},
        {"-1", -1, -1, 0},
        {" 1", 1, 1, 0},
        {"1a", 1, 1, 0},
        {"+42", 42, 42, 0},
        {" \t\n-12x3", -12, -12, 0},
        {"- 5", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"70000", 70000, 4464, 1},
        {"-70000", -70000, -4464, 0},
        {"65535", 65535, -1, 1},
        {"32768", 32768, -32768, 1},
        {"2147483647", 2147483647, -1, 1},
        {"2147483648", 2147483647, -1, 1},
        {"-2147483648", INT32_MIN, 0, 0},
        {"-99999999999999999999", INT32_MIN, 0, 0},
        {"99999999999999999999", INT32_MAX, -1, 1},
        {"\xA0"
         "5",
         0, 0, 0},
    };
    // atol stops at the first non-digit and saturates at the 32-bit limits. atoi is the low 16
    // bits of that as a signed value: 70000 - 65536 = 4464, and 65535 becomes -1. isInteger
    // accepts digits alone, so a sign or blank fails, but it checks no range: twenty nines pass.
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(s.atol(), c.l) << c.text;
        EXPECT_EQ(s.atoi(), c.i) << c.text;
        EXPECT_EQ(s.isInteger(), c.isInt) << c.text;
    }
    // The literal is split because "\03" would read as one octal escape. atol stops at the zero
    // byte, while isInteger looks at all four bytes and rejects the text.
    EXPECT_EQ(String("12\0"
                     "3",
                     4)
                  .atol(),
              12);
    EXPECT_EQ(String("12\0"
                     "3",
                     4)
                  .isInteger(),
              0);
}

namespace {
// Switches to some locale whose decimal point is ",": an installed one, or
// one built for this test with localedef. False when neither is possible.
bool useCommaLocale() {
    // On success the locale just tried stays in force, so a true result leaves it active for the
    // caller to undo.
    auto comma = [](const char* name) {
        return std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',';
    };
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (comma(name))
            return true;
    // mkdtemp overwrites the X's in place, hence an array and not a pointer to a literal.
    char dir[] = "/tmp/zout_locale_XXXXXX";
    if (!mkdtemp(dir))
        return false;
    std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // The order matters: LOCPATH is pointed at the directory only once localedef has filled it,
    // and the final setlocale then searches there.
    bool ok = std::system(cmd.c_str()) == 0 && setenv("LOCPATH", dir, 1) == 0 && comma("de_DE.UTF-8");
    std::filesystem::remove_all(dir);  // a locale in use stays loaded
    return ok;
}
}  // namespace

TEST(StringNumbers, AtofReadsAPoint) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"1.5", 1.5},
        {"  -2.25e2xyz", -225.0},
        {"", 0.0},
        {"abc", 0.0},
        {".5", 0.5},
        {"1,5", 1.0},
        {"+7", 7.0},
        {"3\0"
         "4",
         3.0},
    };
    // Leading blanks are skipped and reading ends at the first byte that fits no number, so "1,5"
    // gives 1. String takes a zero-terminated text here, so the last row holds just "3".
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).atof(), c.want) << c.text;
    // Cleared first, because library functions set errno on failure but do not reset it on
    // success.
    errno = 0;
    EXPECT_EQ(String("1e999").atof(), HUGE_VAL);
    EXPECT_EQ(errno, 0);  // a range error does not leak into the caller's errno

    if (!useCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    EXPECT_EQ(String("1.5").atof(), 1.5);
    EXPECT_EQ(String("1,5").atof(), 1.0);
    EXPECT_EQ(DoubleToString(String("-0.25").atof()), "-0.25");
    std::setlocale(LC_ALL, "C");
}

TEST(DoubleToString, Table) {
    // The neighbours of 1e99 show that the limit is exclusive: 1e99 prints in full, and the next
    // double above gives "1.0E99".
    const double below99 = std::nextafter(1e99, 0.0), above99 = std::nextafter(1e99, 2e99);
    struct Case {
        double r;
        const char* want;
    } cases[] = {
        // the examples
        {0.0, "0.0"},
        {2.0, "2.0"},
        {-2.5, "-2.5"},
        {0.1234567891, "0.1234567"},
        {1e-8, "0.0"},
        {1.234567890123e12, "1234567890123.0"},
        {1e100, "1.0E99"},
        // groups of nine digits, zero-padded after the first
        {999999999.0, "999999999.0"},
        {1e9, "1000000000.0"},
        {1000000001.0, "1000000001.0"},
        {1e18, "1000000000000000000.0"},
        {123000000004.0, "123000000004.0"},
        {4294967296.0, "4294967296.0"},
        {5e15 + 7, "5000000000000007.0"},
        {1e27, "1000000000000000000000000000.0"},
        // the seven-decimal cut: nine decimals rounded, the last two dropped
        {0.12345678, "0.1234567"},
        {0.1234567951, "0.1234567"},
        {0.99999999, "0.9999999"},
        {0.9999999994, "0.9999999"},
        {123.4567, "123.4567"},
        {1e-7, "0.0000001"},
        {9.9e-8, "0.0"},
        // trailing zeros go, one decimal stays
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1.05, "1.05"},
        {1000.0, "1000.0"},
        {0.5000001, "0.5000001"},
        // rounding to a whole unit carries into the integer part
        {0.9999999995, "1.0"},
        {0.9999999996, "1.0"},
        {1.9999999996, "2.0"},
        {999999.9999999996, "1000000.0"},
        {-0.9999999996, "-1.0"},
        // the Epsilon and TooBig bounds
        {1e-11, "0.0"},
        {9e-12, "0.0"},
        {-9e-12, "0.0"},
        {-1e-10, "-0.0"},
        {above99, "1.0E99"},
        {-above99, "-1.0E99"},
        {-1e100, "-1.0E99"},
        {std::numeric_limits<double>::infinity(), "1.0E99"},
        {-std::numeric_limits<double>::infinity(), "-1.0E99"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        // negatives
        {-1.0, "-1.0"},
        {-0.1234567891, "-0.1234567"},
        {-1e18, "-1000000000000000000.0"},
        {-0.0, "0.0"},
    };
    // The fraction is rounded to nine decimals, then cut to seven: 0.9999999994 becomes .999999999
    // and prints 0.9999999, while 0.9999999995 rounds up to 1.0. The sign goes out on its own:
    // -1e-10 prints "-0.0", but -9e-12 is below the smallest size told apart from zero and prints
    // "0.0".
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(DoubleToString(c.r)), c.want) << c.r;
        EXPECT_EQ(bytes(String(c.r)), c.want) << c.r;
    }
    // The largest values print in full, without exponent.
    for (double r : {1e99, below99}) {
        String s = DoubleToString(r);
        // 99 digits and not 100, as the double nearest to 1e99 lies slightly below it; the other
        // two characters are ".0".
        EXPECT_EQ(s.len(), 99 + 2) << r;
        EXPECT_TRUE(s.beginsWith("99999999999999")) << s.CString();
        EXPECT_TRUE(s.endsWith(".0"));
        EXPECT_NEAR(s.atof() / r, 1.0, 1e-15);
    }
    EXPECT_EQ(bytes(DoubleToString(-1e99)), "-" + bytes(DoubleToString(1e99)));
}

TEST(DoubleToString, ReadsBackWithinSevenDecimals) {
    for (double r = -12345.678; r < 12345.678; r += 97.3579) {
        double back = DoubleToString(r).atof();
        // Cutting after seven decimals loses less than 1e-7; the small excess in the tolerance
        // covers the floating-point error of reading back.
        EXPECT_NEAR(back, r, 1.0001e-7) << r;
    }
}
