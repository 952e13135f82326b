// ZoIniScanner: one pass over an INI text, the headers and entries a ZoIni
// load would read, whole, in file order, from a file, a stream or a text.
#include "zoini.h"

#include "files_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Every header as "[name]" and every entry as "key=value" ("key" alone for
// a line without "="), with its line number.
class Recorder : public ZoIniScanner {
public:
    using ZoIniScanner::ZoIniScanner;
    std::string seen;

protected:
    void header(const char* name, std::size_t n) override {
        seen += std::to_string(lineNumber()) + "[" + std::string(name, n) + "] ";
    }
    void entry(const char* key, std::size_t kn, const char* val, std::size_t vn, bool equals) override {
        seen += std::to_string(lineNumber()) + std::string(key, kn) + (equals ? "=" : "") + std::string(val, vn) + " ";
    }
};

std::string scanned(const std::string& text, unsigned options = 0) {
    Recorder r(options);
    r.scanText(text.data(), text.size());
    return r.seen;
}

class IniScan : public TempDirTest {};

}  // namespace

TEST_F(IniScan, HandsOnWhatALoadReads) {
    const struct {
        std::string text;
        unsigned options;
        std::string seen;
    } cases[] = {
        {"top=1\n[ S ]\n  k = \" v \"  \n; c\nword\n=x\n", 0, "1top=1 2[ S ] 3k= v  5word 6=x "},
        // Line ends LF, CR and CR LF alike; a last line without one.
        {"a=1\rb=2\r\nc=3", 0, "1a=1 2b=2 3c=3 "},
        // The dialects: "#" comments, headers with comments; a byte order mark.
        {"\xEF\xBB\xBF[a] # note\n#k=1\nk=2\n", ZoIniHashComments | ZoIniHeaderComments, "1[a] 3k=2 "},
        {"\xEF\xBB\xBF[a] # note\n#k=1\n", 0, "1[a] # note 2#k=1 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scanned(c.text, c.options), c.seen) << c.text;

    // Pieces come whole, even longer than a String holds.
    const std::string longValue(70000, 'v');
    Recorder r;
    const std::string text = "k=" + longValue + "\n";
    r.scanText(text.data(), text.size());
    EXPECT_EQ(r.seen, "1k=" + longValue + " ");
}

TEST_F(IniScan, ReadsFilesAndStreams) {
    put("a.ini", "[s]\nk=1\n");
    Recorder f;
    ASSERT_TRUE(f.scanFile(host("a.ini").c_str()));
    EXPECT_EQ(f.seen, "1[s] 2k=1 ");

    Recorder missing;
    errno = 0;
    EXPECT_FALSE(missing.scanFile(host("none.ini").c_str()));
    EXPECT_EQ(errno, ENOENT);

    std::FILE* p = popen("printf '[s]\\nk=2\\n'", "r");
    ASSERT_NE(p, nullptr);
    Recorder s;
    EXPECT_TRUE(s.scanStream(p));
    pclose(p);
    EXPECT_EQ(s.seen, "1[s] 2k=2 ");
}
