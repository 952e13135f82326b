// INI files: the grammar of the line reader, the model's case and white-space
// rules, and reading files of every line-end kind and size.
#include "files_fixture.h"
#include "zoiniint.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <random>

#include <string>
#include <vector>

namespace {

struct Line {
    bool got;
    std::string key, val, sect;
};

// Every line NextLine reads from text, the final false included.
std::vector<Line> lines(const std::string& text) {
    ZoIniFileStr src(text.data(), text.size());
    std::vector<Line> out;
    for (;;) {
        String k("junk"), v("junk"), s("junk");
        const bool got = NextLine(src, &k, &v, &s);
        out.push_back({got, str(k), str(v), str(s)});
        if (!got)
            return out;
    }
}

class IniTest : public TempDirTest {
protected:
    // A ZoIni read from a file holding bytes.
    ZoIni& load(const std::string& bytes) {
        put("t.ini", bytes);
        ini.load(dos("t.ini"));
        return ini;
    }
    std::string val(const char* sect, const char* key) const { return str(ini[sect][key]); }

    ZoIni ini;
};

}  // namespace

TEST(IniGrammar, EachLineKind) {
    struct Case {
        const char* text;
        const char* key;
        const char* val;
        const char* sect;
    } cases[] = {
        {"", nullptr, nullptr, nullptr},  // nothing at all: no line
        {"   \t", "", "", ""},            // blank
        {"  ; a comment = x", "", "", ""},
        {"[Main]", "", "", "Main"},
        {"  [ Two Words ]  ", "", "", " Two Words "},
        {"[Main] ; note", "[Main] ; note", "", ""},  // text after "]": an entry without "="
        {"[]", "", "", ""},
        {"=", "", "", ""},
        {"[", "[", "", ""},
        {"key", "key", "", ""},
        {"  key  =  value  ", "key", "value", ""},
        {"a=b=c", "a", "b=c", ""},
        {"k=v ; not a comment", "k", "v ; not a comment", ""},
        {"=value", "", "value", ""},
        {"k=\"  padded  \"", "k", "  padded  ", ""},
        {"k=\"", "k", "", ""},
        {"k=\"\"", "k", "", ""},
        {"k=\"open", "k", "\"open", ""},
        {"k=#hash", "k", "#hash", ""},
    };
    for (const Case& c : cases) {
        std::vector<Line> got = lines(c.text);
        if (!c.key) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_FALSE(got[0].got);
            continue;
        }
        ASSERT_EQ(got.size(), 2u) << c.text;
        EXPECT_TRUE(got[0].got) << c.text;
        EXPECT_EQ(got[0].key, c.key) << c.text;
        EXPECT_EQ(got[0].val, c.val) << c.text;
        EXPECT_EQ(got[0].sect, c.sect) << c.text;
        EXPECT_FALSE(got[1].got);
        EXPECT_EQ(got[1].key + got[1].val + got[1].sect, "");
    }
}

TEST(IniGrammar, LineEndsOfEveryKindAndNul) {
    // LF, CR LF and CR each end one line; CR CR LF is a line and a blank one.
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string text = std::string("[s]") + eol + "a=1" + eol + eol + "b=2";
        std::vector<Line> got = lines(text);
        ASSERT_EQ(got.size(), 5u) << int(eol[0]);
        EXPECT_EQ(got[0].sect, "s");
        EXPECT_EQ(got[1].key + got[1].val, "a1");
        EXPECT_EQ(got[2].key + got[2].val + got[2].sect, "");
        EXPECT_EQ(got[3].key + got[3].val, "b2");
        EXPECT_FALSE(got[4].got);
    }
    EXPECT_EQ(lines("a\r\r\nb").size(), 4u);
    // A NUL byte is an ordinary character of the value.
    std::vector<Line> got = lines(std::string("k=a\0b\n", 6));
    EXPECT_EQ(got[0].val, std::string("a\0b", 3));
}

TEST(IniGrammar, CanonicalLineQuotesOuterWhiteSpace) {
    struct Case {
        const char* key;
        const char* val;
        const char* line;
    } cases[] = {
        {"Key", "value", "Key=value\n"},
        {"k", "", "k=\n"},
        {"k", " lead", "k=\" lead\"\n"},
        {"k", "trail\t", "k=\"trail\t\"\n"},
        {"k", "in side", "k=in side\n"},
        // A value in double quotes gets one pair more, which reading takes away.
        {"k", "\"q\"", "k=\"\"q\"\"\n"},
        {"k", "\"", "k=\"\"\"\n"},
        {"k", "\"\"", "k=\"\"\"\"\n"},
        {"k", "\"q", "k=\"q\n"},
        {"k", "q\"", "k=q\"\n"},
    };
    for (const Case& c : cases) {
        ZoIniLinePtr line(c.key, c.val);
        EXPECT_EQ(str(MakeEntry(line)), c.line);
        EXPECT_EQ(lines(c.line)[0].val, c.val);
    }
    EXPECT_TRUE(hasNL("a\rb"));
    EXPECT_TRUE(hasNL("a\nb"));
    EXPECT_FALSE(hasNL("a b"));
}

TEST_F(IniTest, ModelCaseAndWhiteSpaceRules) {
    load("top=1\n"
         "[ Display ]\n"
         "width=640\n"
         "Height = 480\n"
         "; a comment\n"
         "\n"
         "[other]\n"
         "dup=1\n"
         "[DISPLAY]\n"
         "depth=8\n"
         "[other]\n"
         "DUP=2\n");
    EXPECT_EQ(ini.count(), 3);  // "", "display", "other"
    EXPECT_EQ(str(ini.GlueSections(",")), ",display,other");
    EXPECT_EQ(val("", "top"), "1");
    EXPECT_EQ(val("  display ", "WIDTH"), "640");
    EXPECT_EQ(val("Display", "height"), "480");
    EXPECT_EQ(val("display", "width "), "");  // keys are not trimmed on lookup
    EXPECT_EQ(val("display", "depth"), "8");  // the second block continues the section
    const ZoIniSection& d = ini["display"];
    EXPECT_EQ(d.count(), 3);
    EXPECT_EQ(str(d.nthKey(2)), "Height");
    EXPECT_EQ(str(d.nthKey(0)), "");
    EXPECT_EQ(str(d.nthKey(4)), "");
    EXPECT_EQ(str(d.GlueKeys("|")), "width|Height|depth");
    // A repeated key: the lookup gives the last, the order list keeps both.
    const ZoIniSection& o = ini["other"];
    EXPECT_EQ(val("other", "dup"), "2");
    EXPECT_EQ(str(o.nthVal(1)), "1");
    EXPECT_EQ(str(o.nthVal(2)), "2");
    EXPECT_EQ(str(o.nthKey(2)), "DUP");
    EXPECT_EQ(o.count(), 2);
    EXPECT_EQ(o.ini.Count(), 1);

    const String dflt("none");
    EXPECT_EQ(&ini["missing"], &ZoIni::EmptySection);
    EXPECT_EQ(&ini["missing"]["x"], &String::EmptyString);
    EXPECT_EQ(&ini["missing"].Get("x", dflt), &dflt);
    EXPECT_EQ(ini["missing"].GetPtr("x"), nullptr);
    EXPECT_EQ(ini.GetPtr("missing"), nullptr);
    EXPECT_EQ(ini.GetPtr(" OTHER"), &o);

    const String* name = nullptr;
    const ZoIniSection* sect = nullptr;
    ini.nth(2, name, sect);
    EXPECT_EQ(str(*name), "display");
    EXPECT_EQ(sect, &d);
    ini.nth(4, name, sect);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(sect, nullptr);
    EXPECT_EQ(ini.nthSect(0), nullptr);
    EXPECT_EQ(str(*ini.nthName(3)), "other");

    // A capital anywhere in a long key folds, in the file and in a lookup;
    // the bytes beside A-Z and those above 127 do not.
    load("[s]\nthe_longer_key_nAme=1\n@[\xc1@[\xc1@[\xc1=2\n");
    for (const char* k : {"The_longer_key_name", "the_lonGer_key_name", "the_longer_key_Name", "the_longer_key_namE"})
        EXPECT_EQ(val("s", k), "1") << k;
    EXPECT_EQ(val("s", "@[\xc1@[\xc1@[\xc1"), "2");
    EXPECT_EQ(val("s", "`{\xe1`{\xe1`{\xe1"), "");
}

// A section's lookups against a model, through the table's growth from a
// few keys to thousands, repeated keys, keys that differ only in the case of
// A-Z or in bytes beside them, and removals, which find the lines anew.
TEST_F(IniTest, LookupsFollowAModelThroughGrowthRepeatsAndRemovals) {
    std::mt19937 rng(27);
    const char alphabet[] = "aAzZmM09@`[{_ \xc1\xe1.";
    auto randomKey = [&] {
        std::string k(1 + rng() % 17, 'x');
        for (char& c : k)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        k.front() = 'k';  // neither white space nor a comment
        k.back() = 'k';
        return k;
    };
    auto low = [](std::string k) {
        for (char& c : k)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return k;
    };
    auto caseOf = [&](std::string k) {
        for (char& c : k)
            if (rng() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                c = char(c ^ 0x20);
        return k;
    };
    std::map<std::string, std::string> model;  // by lower-case key
    std::vector<std::string> written;
    std::string text = "[s]\n";
    for (int i = 0; i < 3000; ++i) {
        // Now and then a key that stood before, in another spelling.
        const std::string k =
            !written.empty() && rng() % 4 == 0 ? caseOf(written[rng() % written.size()]) : randomKey();
        const std::string v = std::to_string(i);
        text += k + "=" + v + "\n";
        written.push_back(k);
        model[low(k)] = v;  // the last line of a key answers
    }
    load(text);
    const ZoIniSection& s = ini["s"];
    auto expectModel = [&](const char* when) {
        EXPECT_EQ(s.ini.Count(), int32_t(model.size())) << when;
        for (const std::string& k : written) {
            const std::string asked = caseOf(k);
            const auto m = model.find(low(k));
            const String* got = s.GetPtr(String(asked.data(), uint16_t(asked.size())));
            ASSERT_EQ(got != nullptr, m != model.end()) << when << " " << asked;
            if (got) {
                EXPECT_EQ(str(*got), m->second) << when << " " << asked;
            }
        }
        for (int i = 0; i < 500; ++i) {
            const std::string k = randomKey();
            EXPECT_EQ(s.GetPtr(String(k.data(), uint16_t(k.size()))) != nullptr, model.count(low(k)) > 0) << k;
        }
    };
    expectModel("after the load");

    ini.startBunch();  // memory alone changes
    for (int i = 0; i < 400; ++i) {
        const std::string k = caseOf(written[rng() % written.size()]);
        const String key(k.data(), uint16_t(k.size()));
        if (i % 3 == 0) {
            ASSERT_TRUE(ini.put("s", key, "put"));
            model[low(k)] = "put";
        } else {
            ASSERT_TRUE(ini.remove("s", key));
            model.erase(low(k));
        }
    }
    expectModel("after the changes");
    long lines = 0;
    for (long i = 1; i <= s.count(); ++i)
        lines += model.count(low(str(s.nthKey(i)))) > 0;
    EXPECT_EQ(lines, s.count());  // removals took every line of their keys
}

// The order list is a public member: a change made to it behind the
// table's back makes lookups miss, never answer with another key's line.
TEST_F(IniTest, LookupsAfterTheOrderListChangedBehindTheTable) {
    load("[s]\na=1\nb=2\nc=3\nd=4\n");
    ZoIniSection& s = *ini.getNewSection("s");
    s.order.remove(0, 2);  // a and b go; c and d move up
    s.order.push(ZoIniLinePtr(String("e"), String("5")));
    for (const char* k : {"a", "b", "c", "d", "e"}) {
        const String* v = s.GetPtr(k);
        if (v) {
            const ZoIniLinePtr* line = s.ini.Get(k);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(str((*line)->key), k);
        }
    }
    s.ini.rebuild();
    EXPECT_EQ(s.ini.Count(), 3);
    EXPECT_EQ(val("s", "a"), "");
    EXPECT_EQ(val("s", "d"), "4");
    EXPECT_EQ(val("s", "E"), "5");
}

TEST_F(IniTest, SkippedLinesAndUnnamedSection) {
    load("; only comments before\n[]\n=\n[ ]\nlone=1\n[s] ; c\n[s]\n  ;x=1\nk=v\n");
    // "[ ]" continues the unnamed section; "[s] ; c" is an entry of it.
    EXPECT_EQ(str(ini.GlueSections(",")), ",s");
    EXPECT_EQ(str(ini[""].GlueKeys(",")), "lone,[s] ; c");
    EXPECT_EQ(str(ini["s"].GlueKeys(",")), "k");

    load("[a]\nx=1\n");
    EXPECT_EQ(ini.GetPtr(""), nullptr);  // no entries before the first header
}

TEST_F(IniTest, FileLineEndsReadTheSame) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string text = std::string("[s]") + eol + "a=1" + eol + "b = \" 2 \"" + eol + "c";
        load(text);
        EXPECT_EQ(str(ini["s"].GlueKeys(",")), "a,b,c") << int(eol[0]);
        EXPECT_EQ(val("s", "b"), " 2 ");
    }
}

TEST_F(IniTest, LinesAcrossReadBlocks) {
    // A file much larger than a read block, with a CR LF pair, a long line
    // and a header straddling block edges: it reads as the same text held in
    // memory reads.
    const std::size_t block = 32768;
    std::string text = "a=" + std::string(block - 3, 'p') + "\r\n";  // the CR ends the first block
    text += "b=" + std::string(block - 10, 'q') + "\r";              // a lone CR ends the second
    text += "[edge]\r\nc=1\r\n";                                     // the header straddles it
    for (int i = 0; text.size() < 200000; ++i) {
        text += i % 50 == 0 ? "[sect" + std::to_string(i) + "]\r\n" : "key" + std::to_string(i) + "=value\r\n";
        if (i == 3000)
            text += "long=" + std::string(70000, 'x') + "\r\n";
    }
    ASSERT_EQ(text[block - 1], '\r');
    load(text);
    ZoIniFileStr src(text.data(), text.size());
    String k, v, s;
    String section;
    long entries = 0;
    while (NextLine(src, &k, &v, &s)) {
        if (s.exists())
            section = s;
        else if (k.exists()) {
            ++entries;
            ASSERT_EQ(str(ini[section][k]), str(v)) << str(k);
        }
    }
    long total = 0;
    for (long i = 1; i <= ini.count(); ++i)
        total += ini.nthSect(i)->count();
    EXPECT_EQ(total, entries);
    EXPECT_EQ(ini["sect3000"]["long"].len(), String::MaxLength);  // cut in memory only
    EXPECT_EQ(ini[""]["a"].len(), block - 3);
    EXPECT_EQ(val("edge", "c"), "1");
}

TEST_F(IniTest, MissingFileAndReload) {
    ZoIni none(dos("none.ini"));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(str(none.fileName()), str(dos("none.ini")));
    EXPECT_FALSE(exists("none.ini"));

    load("[a]\nk=1\n");
    put("t.ini", "[b]\nk=2\n");
    ini.refresh();
    EXPECT_EQ(str(ini.GlueSections(",")), "b");
    EXPECT_EQ(str(ini.fileName()), str(dos("t.ini")));
    ini.load(ini.fileName());  // reloading from its own name is safe
    EXPECT_EQ(val("b", "k"), "2");
}

TEST(IniModel, SectionsAreMadeOnceAndStaticsAreEmpty) {
    ZoIni ini;
    ZoIniSection* a = ini.getNewSection("Main");
    EXPECT_EQ(ini.getNewSection(" main"), a);
    EXPECT_EQ(ini.count(), 1);
    EXPECT_TRUE(ZoIni::EmptyIni.isEmpty());
    EXPECT_TRUE(ZoIni::EmptyIni.fileName().empty());
    EXPECT_TRUE(ZoIni::EmptySection.isEmpty());
}

TEST(IniModel, ChangesInABatchKeepMemoryAndRefuseBadArguments) {
    ZoIni ini;
    ini.startBunch();
    EXPECT_FALSE(ini.changesPending());
    EXPECT_FALSE(ini.put("s", "", "v"));      // empty key
    EXPECT_FALSE(ini.put("s", "k", "a\nb"));  // line break in the value
    EXPECT_FALSE(ini.put("s\rt", "k", "v"));  // ... in the section name
    errno = 0;
    EXPECT_FALSE(ini.remove(""));  // the unnamed section cannot be named
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_FALSE(ini.put("s", "a=b", "v"));  // would read back as the key "a"
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(ini.changesPending());  // refused calls leave it alone
    EXPECT_TRUE(ini.remove("", "k"));    // an entry before the first header can go
    ASSERT_TRUE(ini.put(" Main ", " Key ", " v"));
    ASSERT_TRUE(ini.put("main", "other", "2"));
    ASSERT_TRUE(ini.put("main", "KEY", "new"));  // the key keeps its place and form
    EXPECT_TRUE(ini.changesPending());
    const ZoIniSection& m = ini["main"];
    EXPECT_EQ(str(m.GlueKeys(",")), "Key,other");
    EXPECT_EQ(str(m["key"]), "new");
    EXPECT_EQ(str(m.nthVal(1)), "new");
    EXPECT_TRUE(ini.remove("MAIN", "key"));
    EXPECT_EQ(str(m.GlueKeys(",")), "other");
    EXPECT_EQ(m.GetPtr("key"), nullptr);
    EXPECT_TRUE(ini.remove("main"));
    EXPECT_TRUE(ini.isEmpty());
}
