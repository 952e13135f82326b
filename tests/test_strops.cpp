// Text operations and number conversions of String: sub-strings, searching,
// trimming, case, hex coding, rip, replace, atof/atol/atoi and DoubleToString.
#include "str.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string bytes(const String& s) { return std::string(s.CString(), s.len()); }
String str(const std::string& s) { return String(s.data(), uint16_t(s.size())); }
}  // namespace

TEST(StringTrim, Table) {
    struct Case {
        std::string in, l, r, both;
    } cases[] = {
        {"", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"  abc  ", "abc  ", "  abc", "abc"},
        {"\t\n\v\f\r x \t\n\v\f\r", "x \t\n\v\f\r", "\t\n\v\f\r x", "x"},
        {" \t\r\n ", "", "", ""},
        {"\xA0x\xFF", "\xA0x\xFF", "\xA0x\xFF", "\xA0x\xFF"},  // 160 and 255 are not white space
        {std::string("\x08 a\x0E", 4), std::string("\x08 a\x0E", 4), std::string("\x08 a\x0E", 4),
         std::string("\x08 a\x0E", 4)},  // 8 and 14 are not either
        {std::string(" a\0b ", 5), std::string("a\0b ", 4), std::string(" a\0b", 4),
         std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        String s = str(c.in);
        EXPECT_EQ(bytes(s.ltrim()), c.l) << c.in;
        EXPECT_EQ(bytes(s.rtrim()), c.r) << c.in;
        EXPECT_EQ(bytes(s.trim()), c.both) << c.in;
        EXPECT_EQ(bytes(s), c.in);
    }
}

TEST(StringCase, AsciiOnly) {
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
    String s = str(all);
    EXPECT_EQ(bytes(s.lower()), lo);
    EXPECT_EQ(bytes(s.upper()), up);
    EXPECT_EQ(bytes(s), all);
    s.lowerself();
    EXPECT_EQ(bytes(s), lo);
    s.upperself();
    EXPECT_EQ(bytes(s), up);
    EXPECT_EQ(bytes(String().lower()), "");

    StringBuf b(3);
    b.buf()[0] = 'a';
    b.buf()[1] = 'B';
    b.buf()[2] = '\xE9';
    b.upperself();
    EXPECT_EQ(bytes(b.s()), "AB\xE9");
    b.lowerself();
    EXPECT_EQ(bytes(b.s()), "ab\xE9");
}
